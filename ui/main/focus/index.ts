// Activity classification: what a foreground window is for the user (label, focus app,
// category), the focus configuration and its editing, suggestions, the piece's program,
// and the Settings › "Cronômetro" sections that edit it.
//
// Wiring into the main store:
//   const focusHost = focusHostFrom(useMain.getState, dataLayer);
//   - in load, once the settings are in memory:
//       if (!Array.isArray(settings['focus.apps'])) void deriveFocusSettings(focusHost);
//   - after load (once):
//       startPieceProgramWatcher(focusHost, (listener) =>
//         useMain.subscribe((s, prev) => { if (s.tasks !== prev.tasks) listener(s.tasks, prev.tasks); }));
//   - every tick: classify(task, sample, focusConfig(state.settings, state.programs));
//   - the settings page: <TimerFocusSettings host={focusHost} settings={settings} waylandOnly={…} />

export {
  BUILTIN_APPS,
  BUILTIN_CATEGORIES,
  DESIGN,
  DISTRACTION,
  GOOGLE_MEET_HOST,
  ICON_NAMES,
  KNOWN_BROWSERS,
  KNOWN_SITES,
  MAIN,
  MAIN_CATEGORY,
  SUPPORT,
  X_DOMAIN,
  ZOOM_DOMAIN,
  browserName,
  defaultIcon,
} from './builtins';
export {
  buildConfig,
  classify,
  effectiveMode,
  findApp,
  focusConfig,
  inTaskProgram,
  nameKey,
  normalizeName,
  programDisplayName,
  rawLabel,
  readAliases,
  readApps,
  readCategories,
  resolveAlias,
  resolveEntry,
  titleParts,
  type FocusConfig,
} from './classify';
export {
  addCategory,
  applyCategoryToPast,
  categoryLock,
  deleteCategory,
  deriveFocusSettings,
  draftFromEntry,
  editCategory,
  emptyDraft,
  removeAlias,
  removeApp,
  renameEntry,
  saveApp,
  setAlias,
} from './config';
export { flowRowsOfTask, flowRowsSince } from './flow-rows';
export { focusHostFrom } from './host';
export { pieceProgram, startPieceProgramWatcher, type TasksSubscription } from './piece';
export { suggestions, type Suggestion } from './suggestions';
export { focusTexts } from './texts';
export type {
  ActivitySample,
  AppDraft,
  Classification,
  FlowEntry,
  FlowRow,
  FocusAliases,
  FocusApp,
  FocusCategory,
  FocusDb,
  FocusHost,
  FocusTask,
  ProgramRef,
} from './types';
export { AppEditor, type AppEditorProps } from './AppEditor';
export { FocusIcon } from './icons';
export { TimerFocusSettings, type TimerFocusSettingsProps } from './TimerFocusSettings';
