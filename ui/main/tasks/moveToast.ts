// The toast every view shows once a task changed column, with "Desfazer" (and Ctrl+Z).

import type { MainStore, MoveUndo } from '../store/types';
import { movedText, UNDO } from './texts';

export function showMoveToast(get: () => MainStore, title: string, undo: MoveUndo): void {
  const s = get();
  const task = s.tasks.find((t) => t.id === undo.taskId);
  const status = s.statuses.find((x) => x.id === task?.statusId);
  s.showToast(movedText(title, status?.name ?? ''), 'info', {
    label: UNDO,
    run: () => get().undoMove(undo),
    undo: true,
  });
}
