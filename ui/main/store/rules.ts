// The rules every change of a task's column follows: where it lands, what happens to its
// completion instant, and the history row that reworks and time with the client come from.

import type { Status, StatusChange, StatusKind, Task } from './types';

/** The first seed column of a kind in board order, else the first column of that kind. */
export function statusOfKind(statuses: readonly Status[], kind: StatusKind): Status | undefined {
  const ofKind = [...statuses].filter((s) => s.kind === kind).sort((a, b) => a.position - b.position);
  return ofKind.find((s) => !s.custom) ?? ofKind[0];
}

/** The position that puts a task above every other task of the column. */
export function topPosition(tasks: readonly Task[], statusId: string, exceptId?: string): number {
  let min = 0;
  for (const t of tasks) if (t.statusId === statusId && t.id !== exceptId && t.position < min) min = t.position;
  return min - 1;
}

export interface StatusMove {
  task: Task;
  change: StatusChange;
}

/**
 * The task moved to the top of `targetId` and the history row of the move; null when the
 * target does not exist or is where the task already is. `updatedAt` is the caller's.
 */
export function moveToStatus(
  task: Task,
  targetId: string,
  statuses: readonly Status[],
  tasks: readonly Task[],
  at: number,
  changeId: string,
): StatusMove | null {
  const target = statuses.find((s) => s.id === targetId);
  if (!target || target.id === task.statusId) return null;
  const fromKind = statuses.find((s) => s.id === task.statusId)?.kind ?? null;
  const done = target.kind === 'done';
  return {
    task: {
      ...task,
      statusId: target.id,
      position: topPosition(tasks, target.id, task.id),
      completedAt: done ? (task.completedAt ?? at) : null,
    },
    change: {
      id: changeId,
      taskId: task.id,
      fromStatusId: task.statusId,
      toStatusId: target.id,
      fromKind,
      toKind: target.kind,
      isRework: (fromKind === 'review' || fromKind === 'client') && target.kind === 'doing',
      changedAt: at,
    },
  };
}

/** Positions 0 … n−1 in the given order. */
export function renumber<T extends { position: number }>(list: readonly T[]): T[] {
  return list.map((item, position) => (item.position === position ? item : { ...item, position }));
}
