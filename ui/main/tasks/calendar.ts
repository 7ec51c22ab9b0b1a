// The month grid of Calendário and the order of a day's chips.

import { addDays, weekday } from '../store/days';
import type { Task } from '../store/types';

export const WEEKDAY_HEADERS = ['Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sáb', 'Dom'] as const;
export const DAY_CHIP_LIMIT = 4;

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The days shown for a month (0-based), whole weeks from Monday. */
export function monthGrid(year: number, month: number): string[][] {
  const first = `${year}-${pad2(month + 1)}-01`;
  const daysInMonth = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  const lead = (weekday(first) + 6) % 7;
  const weeks = Math.ceil((lead + daysInMonth) / 7);
  const start = addDays(first, -lead);
  return Array.from({ length: weeks }, (_, w) => Array.from({ length: 7 }, (_, d) => addDays(start, w * 7 + d)));
}

// Made once (building a formatter costs about a millisecond, and every month switch asks for
// one), on UTC dates so that the zone it was made in never matters.
const MONTH_YEAR = new Intl.DateTimeFormat('pt-BR', { month: 'long', year: 'numeric', timeZone: 'UTC' });

/** "Março de 2025". */
export function monthTitle(year: number, month: number): string {
  const text = MONTH_YEAR.format(new Date(Date.UTC(year, month, 1)));
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export { shortTime } from '../store/times';

/** A day's chips: open first, then by time (untimed after timed), then priority. */
export function dayOrder(tasks: readonly Task[], doneIds: ReadonlySet<string>): Task[] {
  const sorted = [...tasks];
  sorted.sort((a, b) => {
    const done = Number(doneIds.has(a.statusId)) - Number(doneIds.has(b.statusId));
    if (done) return done;
    if (a.dueTime !== b.dueTime) {
      if (!a.dueTime) return 1;
      if (!b.dueTime) return -1;
      return a.dueTime.padStart(5, '0') < b.dueTime.padStart(5, '0') ? -1 : 1;
    }
    return b.priority - a.priority;
  });
  return sorted;
}

/** Tasks by deadline day. */
export function tasksByDay(tasks: readonly Task[]): Map<string, Task[]> {
  const map = new Map<string, Task[]>();
  for (const t of tasks) {
    if (!t.dueDate) continue;
    const list = map.get(t.dueDate);
    if (list) list.push(t);
    else map.set(t.dueDate, [t]);
  }
  return map;
}

/**
 * How many of a day's chips its cell shows: all of them when they fit within the height
 * `room` and the day limit, else as many as leave room for the "+N" line under them.
 * `step` is one chip's height with the gap after it.
 */
export function chipsShown(
  count: number,
  room: number,
  step: number,
  moreHeight: number,
  limit = DAY_CHIP_LIMIT,
): number {
  if (count <= limit && count * step <= room) return count;
  return Math.max(0, Math.min(count, limit, Math.floor((room - moreHeight) / step)));
}

/** "+1 tarefa", "+3 tarefas". */
export function moreLabel(n: number): string {
  return `+${n} ${n === 1 ? 'tarefa' : 'tarefas'}`;
}
