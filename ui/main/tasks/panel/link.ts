// Opening a task from a link ("tarefa" target): the router of links calls this.

import { invoke } from '../../../shared/bridge';
import { useMainStore } from '../../store';
import type { MainStoreApi } from '../../store/store';

export const UNKNOWN_TASK_TEXT = 'Essa tarefa não existe mais.';

export interface LinkOptions {
  /** Brings the main window forward (the desktop shell's `show_main`). */
  showWindow?: () => void;
}

const showMainWindow = () => void invoke('show_main').catch(() => undefined);

/**
 * Shows the main window and opens the task's panel, on the "Tarefas" page unless "Tarefas"
 * or the home page is already shown (both list tasks). An unknown id only says so.
 */
export function openTaskIn(
  store: MainStoreApi,
  id: string,
  { showWindow = showMainWindow }: LinkOptions = {},
): boolean {
  showWindow();
  const state = store.getState();
  if (!state.tasks.some((t) => t.id === id)) {
    state.showToast(UNKNOWN_TASK_TEXT, 'error');
    return false;
  }
  if (state.page !== 'tasks' && state.page !== 'home') state.setPage('tasks');
  state.openTask(id);
  return true;
}

/** `openTaskIn` on the window's own store: what the link router calls for "tarefa". */
export function openTaskFromLink(id: string, options?: LinkOptions): boolean {
  return openTaskIn(useMainStore, id, options);
}

/**
 * Puts the link opening on the window as `__nuvraOpenTask(id)`: the end-to-end suites reach a
 * task through it while no page lists tasks, and the link router will call the same thing.
 */
export function exposeTaskLink(): void {
  (window as unknown as { __nuvraOpenTask: (id: string) => boolean }).__nuvraOpenTask = (id) => openTaskFromLink(id);
}
