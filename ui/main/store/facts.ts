// What the views, the island and the reports read about each task, derived from its history.

import type { Status, StatusChange, Task } from './types';

export interface TaskFacts {
  /** Times the task came back from review or the client to development. */
  reworks: number;
  /** Time spent waiting in a client column, up to now while it is still there. */
  clientMs: number;
  /** In development right after a rework: the task needs the adjustment. */
  needsAdjust: boolean;
  overdue: boolean;
}

export const DEFAULT_END_OF_DAY = '18:00';
const CLOCK_TIME = /^(\d{1,2}):(\d{2})$/;

/** Hours and minutes of a valid "H:MM" or "HH:MM" (hours 0–23, minutes 0–59), else null. */
export function validClock(text: unknown): { h: number; m: number } | null {
  const match = typeof text === 'string' ? CLOCK_TIME.exec(text) : null;
  if (!match) return null;
  const h = Number(match[1]);
  const m = Number(match[2]);
  return h < 24 && m < 60 ? { h, m } : null;
}

/** The `tasks.endOfDay` setting when it is a valid "H:MM" or "HH:MM", else "18:00". */
export function endOfDay(settings: Record<string, unknown>): string {
  const value = settings['tasks.endOfDay'];
  return validClock(value) ? (value as string) : DEFAULT_END_OF_DAY;
}

/** "HH:MM" of a valid due time ("9:05" → "09:05"), else null. */
export function dueClock(time: string | null): string | null {
  const clock = validClock(time);
  return clock ? `${String(clock.h).padStart(2, '0')}:${String(clock.m).padStart(2, '0')}` : null;
}

/** The text open tasks are ordered by: "2025-03-10 18:00"; "9999" without a deadline. */
export function deadlineKey(task: Pick<Task, 'dueDate' | 'dueTime'>, endOfDay: string): string {
  if (!task.dueDate) return '9999';
  return `${task.dueDate} ${dueClock(task.dueTime) ?? dueClock(endOfDay) ?? '18:00'}`;
}

/** The local instant a deadline falls due: its day at its time, or at the end of the working day. */
export function deadlineInstant(dueDate: string, dueTime: string | null, endOfDayTime: string): number {
  const [y, mo, d] = dueDate.split('-').map(Number);
  const time = validClock(dueTime) ?? validClock(endOfDayTime) ?? { h: 18, m: 0 };
  return new Date(y ?? 0, (mo ?? 1) - 1, d ?? 1, time.h, time.m).getTime();
}

/** Status changes per task, each list in time order. */
export function changesByTask(changes: readonly StatusChange[]): Map<string, StatusChange[]> {
  const byTask = new Map<string, StatusChange[]>();
  for (const c of changes) {
    const list = byTask.get(c.taskId);
    if (list) list.push(c);
    else byTask.set(c.taskId, [c]);
  }
  // Stable: rows of the same instant keep the order they were made in.
  for (const list of byTask.values()) list.sort((a, b) => a.changedAt - b.changedAt);
  return byTask;
}

export function taskFacts(
  task: Task,
  history: readonly StatusChange[],
  statuses: readonly Status[],
  endOfDayTime: string,
  at: number,
): TaskFacts {
  let reworks = 0;
  let clientMs = 0;
  let openSince: number | null = null;
  for (const row of history) {
    if (row.isRework) reworks++;
    if (openSince !== null) {
      clientMs += row.changedAt - openSince;
      openSince = null;
    }
    if (row.toKind === 'client') openSince = row.changedAt;
  }
  if (openSince !== null) clientMs += at - openSince;

  const kind = statuses.find((s) => s.id === task.statusId)?.kind;
  const last = history[history.length - 1];
  return {
    reworks,
    clientMs,
    needsAdjust: kind === 'doing' && !!last?.isRework,
    overdue: kind !== 'done' && !!task.dueDate && at >= deadlineInstant(task.dueDate, task.dueTime, endOfDayTime),
  };
}

export interface FactsSource {
  tasks: readonly Task[];
  statuses: readonly Status[];
  statusChanges: readonly StatusChange[];
  settings: Record<string, unknown>;
}

/**
 * A selector of the facts of every task, recomputed only when the tasks, columns, history,
 * settings or the instant change (the store replaces those arrays on every change).
 */
export function createFactsSelector() {
  let last: { source: FactsSource; at: number; facts: Map<string, TaskFacts> } | null = null;
  let grouped: { changes: readonly StatusChange[]; byTask: Map<string, StatusChange[]> } | null = null;
  return (source: FactsSource, at: number): Map<string, TaskFacts> => {
    if (
      last &&
      last.at === at &&
      last.source.tasks === source.tasks &&
      last.source.statuses === source.statuses &&
      last.source.statusChanges === source.statusChanges &&
      last.source.settings === source.settings
    )
      return last.facts;
    if (grouped?.changes !== source.statusChanges)
      grouped = { changes: source.statusChanges, byTask: changesByTask(source.statusChanges) };
    const eod = endOfDay(source.settings);
    const facts = new Map<string, TaskFacts>();
    for (const task of source.tasks)
      facts.set(task.id, taskFacts(task, grouped.byTask.get(task.id) ?? [], source.statuses, eod, at));
    last = { source: { ...source }, at, facts };
    return facts;
  };
}
