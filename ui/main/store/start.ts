// How the main store joins the window's life: its load at start-up, the save-failure toast,
// the recurring-task generator, the task panel's content, and the preparation for quitting.

import type { DataLayer } from '../../shared/db';
import { bindDetailsToPanel, type DetailsStoreApi } from './details';
import type { MainStoreApi } from './store';

export const SAVE_FAILED_TEXT = 'Não foi possível salvar. Tente de novo.';
export const GENERATION_INTERVAL_MS = 3_600_000;

type FocusTarget = Pick<Window, 'addEventListener' | 'removeEventListener'>;

/** Creates due recurring tasks now, every hour, and whenever the window gains focus. */
export function startRecurrenceGenerator(store: MainStoreApi, focusTarget?: FocusTarget) {
  const run = () => {
    try {
      store.getState().generateRecurring();
    } catch (e) {
      console.error('Ao criar tarefas recorrentes:', e);
    }
  };
  run();
  const timer = setInterval(run, GENERATION_INTERVAL_MS);
  focusTarget?.addEventListener('focus', run);
  return () => {
    clearInterval(timer);
    focusTarget?.removeEventListener('focus', run);
  };
}

export interface MainStoreWiring {
  store: MainStoreApi;
  details: DetailsStoreApi;
  data: Pick<DataLayer, 'onWriteError'>;
  onLoad: (load: () => Promise<void>) => void;
  focusTarget?: FocusTarget;
}

/** Connects a store to its window; returns what undoes it (tests). */
export function wireMainStore({ store, details, data, onLoad, focusTarget }: MainStoreWiring): () => void {
  data.onWriteError(() => store.getState().showToast(SAVE_FAILED_TEXT, 'error'));
  const unbind = bindDetailsToPanel(store, details);
  let stopGenerator: () => void = () => undefined;
  let stopped = false;
  onLoad(async () => {
    await store.getState().load();
    if (!stopped) stopGenerator = startRecurrenceGenerator(store, focusTarget);
  });
  return () => {
    stopped = true;
    unbind();
    stopGenerator();
  };
}

const quitSteps: Array<() => Promise<void> | void> = [];

/**
 * Registers a step of the quit preparation (ending the running timer, flushing another
 * store's pending saves); steps run in registration order, before the write queue is awaited.
 */
export function onPrepareQuit(step: () => Promise<void> | void): void {
  quitSteps.push(step);
}

/** Everything the user did reaches the database: run before asking the core to quit. */
export async function prepareQuitWith(
  details: DetailsStoreApi,
  data: Pick<DataLayer, 'whenWritesDone'>,
  steps: ReadonlyArray<() => Promise<void> | void> = quitSteps,
): Promise<void> {
  for (const step of steps) {
    try {
      await step();
    } catch (e) {
      // Quitting goes on: what could be saved still is.
      console.error('Ao preparar a saída:', e);
    }
  }
  details.getState().flushNote();
  await data.whenWritesDone();
}
