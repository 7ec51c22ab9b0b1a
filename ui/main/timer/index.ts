// Time tracking: the engine that measures where a task's working time goes, second by
// second, and the pure helpers the views, the tray and the island read it with.
//
// The running timer is the main store's `timer` field (a `TimerState`, null when nothing
// runs): views select it from `useMainStore` like any other record, and the engine is the
// only writer.
//
// Wiring (ui/main/wiring.tsx, ui/main/App.tsx):
//   - in `startMainWindow()`, before the start-up runs:      startTimerEngine();
//     (registers the recovery of interrupted sessions with the start-up, the quit step,
//     and once the store is ready: the "focus-tick" samples, the store reactions, the
//     tray state sender and the page-hide stop)
//   - the frame's tray ids:   <Frame … tray={{ timer: timerFeatures }} />
//   - other live values (the home page): `liveClock`, the ticker the timer views follow
//   - what is on screen:      `timerViews` (play buttons, the sidebar card, the panel's
//     block and history lists, Settings › "Contagem", the task menu entry, live task times)
//   - the island coordinator: timerEngine.restoreIdle(), dismissIdle(), lastTask()
//   - other callers that end the app's life (restore, update): timerEngine.stop('app_closed')

import { invoke, isDesktop, listen } from '../../shared/bridge';
import { dataLayer } from '../../shared/db';
import { onStartupCleanup } from '../startup/startup';
import { onPrepareQuit, useMainStore } from '../store';
import { timerFeaturesFor } from './actions';
import { createTimerEngine, type TimerEngine } from './engine';
import { recoverInterrupted } from './recovery';
import { createTraySender, trayStateFor } from './tray';
import { createLiveClock } from './live';
import { createTimerViews } from './views';

export {
  createTimerEngine,
  NO_SAMPLE,
  toSample,
  type TickSource,
  type TimerEngine,
  type TimerEngineDeps,
  type TimerStore,
} from './engine';
export { moveRunningTask, timerFeaturesFor, type TimerFeatures } from './actions';
export { segmentKind, type KindContext } from './kind';
export { recoverInterrupted } from './recovery';
export {
  isCounting,
  label,
  MODE_NAMES,
  modeHint,
  modeLabel,
  playTooltip,
  programNameOf,
  SEGMENT_COLORS,
  shortDuration,
  timerTexts,
} from './texts';
export {
  appendTrail,
  idleThresholdMs,
  liveTotals,
  mergeTrail,
  SEG_KINDS,
  sessionMs,
  taskTimeMs,
  zeroTotals,
} from './totals';
export { createTraySender, trayStateFor, type TrayState } from './tray';
export { createLiveClock, useLive, type LiveClock } from './live';
export { createTimerViews, type TimerViews } from './views';
export type { BeforeIdle, EndReason, IdleNotice, SegKind, Totals, TimerState, TrailEntry } from './types';

/** The main window's engine. */
export const timerEngine: TimerEngine = createTimerEngine({
  store: useMainStore,
  data: dataLayer,
  sampleNow: () => invoke('focus_now'),
});

/** The window's one live clock: every live figure on screen moves on the same second. */
export const liveClock = createLiveClock(useMainStore);

/** The timer's pieces on screen, bound to the main window's store and engine. */
export const timerViews = createTimerViews({
  store: useMainStore,
  engine: timerEngine,
  data: dataLayer,
  clock: liveClock,
});

/** The tray's timer items (`TrayFeatures['timer']` of the frame). */
export const timerFeatures = timerFeaturesFor(timerEngine, useMainStore);

/** Ends the running timer as the application quits; registered as the first quit step. */
export function stopForQuit(): void {
  timerEngine.stop('app_closed');
}

let started = false;

/** Joins the engine to the window once; call before the start-up runs. */
export function startTimerEngine(): void {
  if (started) return;
  started = true;
  onStartupCleanup(async (db) => {
    await recoverInterrupted(db);
  });
  onPrepareQuit(stopForQuit);
  const whenReady = () => {
    timerEngine.startTicking((handler) => listen('focus-tick', handler));
    if (isDesktop()) {
      const sendTray = createTraySender(invoke);
      // Read from the store rather than the listener's argument: a reaction that changes the
      // store inside this notification would otherwise be overwritten by the older state.
      const updateTray = () => sendTray(trayStateFor(useMainStore.getState(), timerEngine.lastTask()));
      useMainStore.subscribe(updateTray);
      updateTray();
    }
    window.addEventListener('pagehide', () => timerEngine.stop('app_closed'));
  };
  if (useMainStore.getState().ready) whenReady();
  else {
    const stopWaiting = useMainStore.subscribe((s) => {
      if (!s.ready) return;
      stopWaiting();
      whenReady();
    });
  }
}
