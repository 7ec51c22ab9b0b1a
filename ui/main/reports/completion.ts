// Noticing that a task was just completed, whatever completed it (a drag on the board, the
// list's checkbox, the status chip, a menu): the store records every move to another
// column as a new history row, so a new row into a `done` column is the completion. Undoing
// a move removes its row and adds none, so an undo never counts as a completion.

import type { StoreApi } from 'zustand';

import type { MainStore, StatusChange } from '../store/types';

/** `popups.report`: the report pops up on completion unless turned off. */
export const completionReportOn = (settings: Readonly<Record<string, unknown>>): boolean =>
  settings['popups.report'] !== false;

function addedChanges(now: readonly StatusChange[], before: readonly StatusChange[]): StatusChange[] {
  const n = before.length;
  // The usual case: rows appended to the same list.
  if (now.length > n && (n === 0 || now[n - 1] === before[n - 1])) return now.slice(n);
  const known = new Set(before.map((c) => c.id));
  return now.filter((c) => !known.has(c.id));
}

/**
 * Calls `onComplete` with the id of a task that moved into a `done` column from one of
 * another kind. A task created there, or moved between two `done` columns, was not just
 * completed; a column deleted with its tasks sent into a `done` one completes many at once,
 * which is no single task's moment and shows nothing. Answers the unsubscribe function.
 */
export function watchCompletions(
  store: Pick<StoreApi<MainStore>, 'subscribe'>,
  onComplete: (taskId: string) => void,
): () => void {
  return store.subscribe((s, prev) => {
    if (s.statusChanges === prev.statusChanges || !s.ready || !prev.ready) return;
    const done = new Set(s.statuses.filter((x) => x.kind === 'done').map((x) => x.id));
    const completed = new Set<string>();
    for (const c of addedChanges(s.statusChanges, prev.statusChanges))
      if (c.toKind === 'done' && c.fromStatusId !== null && c.fromKind !== 'done') completed.add(c.taskId);
    if (completed.size !== 1) return;
    const taskId = [...completed][0]!;
    if (!s.tasks.some((t) => t.id === taskId && done.has(t.statusId))) return;
    if (completionReportOn(s.settings)) onComplete(taskId);
  });
}
