// The main store's public surface: the document's store, its start, the task panel's content,
// task facts, recurring-task helpers and the quit preparation.

import { dataLayer } from '../../shared/db';
import { onStartupLoad } from '../startup/startup';
import type { FocusDerivation, StoreHooks, TaskFilesRemoval } from './context';
import { createDetailsStore } from './details';
import { prepareQuitWith, wireMainStore } from './start';
import { createMainStore } from './store';

const hooks: StoreHooks = { deriveFocus: () => undefined, removeTaskFiles: () => undefined };

/** The main window's store. */
export const useMainStore = createMainStore(dataLayer, hooks);

/** The content of the task open in the panel. */
export const useTaskDetails = createDetailsStore(dataLayer, useMainStore);

/**
 * Sets what `load` runs when the settings have no `focus.apps` array: it derives and writes
 * `focus.categories` and `focus.apps`. It receives the loaded settings; until set, nothing runs.
 */
export function setFocusDerivation(fn: FocusDerivation | null): void {
  hooks.deriveFocus = fn ?? (() => undefined);
}

/**
 * Sets what deleting a task runs last in its write job: removing the attachment folder
 * "tasks/{id}" and its file records. A failure there is printed and ignored.
 */
export function setTaskFilesRemoval(fn: TaskFilesRemoval | null): void {
  hooks.removeTaskFiles = fn ?? (() => undefined);
}

let started = false;

/**
 * Joins the main store to the window once: its load runs in the start-up, write failures
 * show "Não foi possível salvar. Tente de novo.", recurring tasks are generated after the
 * load, and the task panel's content follows `openTaskId`.
 */
export function startMainStore(): void {
  if (started) return;
  started = true;
  wireMainStore({
    store: useMainStore,
    details: useTaskDetails,
    data: dataLayer,
    onLoad: (load) => onStartupLoad(() => load()),
    focusTarget: typeof window === 'undefined' ? undefined : window,
  });
}

/**
 * Before the application quits: runs the registered quit steps, writes the pending note
 * edit and waits for every queued write. The caller then asks the core to quit.
 */
export function prepareQuit(): Promise<void> {
  return prepareQuitWith(useTaskDetails, dataLayer);
}

export { onPrepareQuit, SAVE_FAILED_TEXT } from './start';
export { createMainStore, SETTINGS_TABS, type MainStoreApi } from './store';
export { bindDetailsToPanel, createDetailsStore, NOTE_SAVE_DELAY_MS } from './details';
export type { DetailsActions, DetailsState, DetailsStore, DetailsStoreApi, NoteSaveState } from './details';
export type { FocusDerivation, TaskFilesRemoval } from './context';
export { compareNames, foldName, sortByName } from './names';
export { moveToStatus, statusOfKind, topPosition } from './rules';
export {
  changesByTask,
  createFactsSelector,
  deadlineInstant,
  deadlineKey,
  dueClock,
  endOfDay,
  taskFacts,
  validClock,
  type TaskFacts,
} from './facts';
export {
  clampLeadDays,
  createdCountText,
  DEFAULT_LEAD_DAYS,
  leadDaysText,
  MAX_LEAD_DAYS,
  nextDeadline,
  nextOccurrenceText,
  occurrenceId,
  recurrenceLabel,
  ruleLabel,
} from './recurrence';
export * from './types';
export { COUNT_MODES, PRIORITIES, STATUS_KINDS } from './vocab';
