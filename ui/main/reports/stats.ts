// The figures every report reads: statistics of a sample, a task's time totals in both
// variants, deadlines and the type statistics the island shows next to the running timer.

import type { Session, Status, Task } from '../store/types';

/** How long a kind of work usually takes: the middle, the value 80% stay under, the mean, the count. */
export interface SampleStats {
  median: number;
  p80: number;
  avg: number;
  n: number;
}

/** The value at `p` (0–1) of an ascending list, interpolated linearly between neighbours. */
export function percentile(sorted: readonly number[], p: number): number {
  const pos = (sorted.length - 1) * p;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo]! + (sorted[hi]! - sorted[lo]!) * (pos - lo);
}

/** Statistics of the values above zero; null when there are none. */
export function sampleStats(values: readonly number[]): SampleStats | null {
  const sorted = values.filter((v) => v > 0).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  let sum = 0;
  for (const v of sorted) sum += v;
  return { median: percentile(sorted, 0.5), p80: percentile(sorted, 0.8), avg: sum / sorted.length, n: sorted.length };
}

export const mean = (values: readonly number[]): number =>
  values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length;

/** `sla.manual`: manual time counts in the statistics unless turned off. */
export const slaCountsManual = (settings: Readonly<Record<string, unknown>>): boolean =>
  settings['sla.manual'] !== false;

export const isManual = (s: Pick<Session, 'source'>): boolean => s.source === 'manual';

/** A task's time: every session, and the variant that follows `sla.manual`. */
export interface TaskTime {
  /** In the task's own program, manual time included. */
  activeMs: number;
  /** Program plus support, manual time included. */
  totalMs: number;
  /** As `activeMs`, manual time counted only when `sla.manual` is on. */
  slaActiveMs: number;
  slaTotalMs: number;
  manualMs: number;
  manualCount: number;
  sessions: number;
}

const NO_TIME: TaskTime = {
  activeMs: 0,
  totalMs: 0,
  slaActiveMs: 0,
  slaTotalMs: 0,
  manualMs: 0,
  manualCount: 0,
  sessions: 0,
};

export const timeOf = (times: ReadonlyMap<string, TaskTime>, taskId: string): TaskTime => times.get(taskId) ?? NO_TIME;

/** Every task's time from its finished sessions (the running one is not among them). */
export function taskTimes(sessions: readonly Session[], countManual: boolean): Map<string, TaskTime> {
  const times = new Map<string, TaskTime>();
  for (const s of sessions) {
    let t = times.get(s.taskId);
    if (!t) times.set(s.taskId, (t = { ...NO_TIME }));
    const work = s.activeMs + s.supportMs;
    t.activeMs += s.activeMs;
    t.totalMs += work;
    t.sessions++;
    if (isManual(s)) {
      t.manualMs += work;
      t.manualCount++;
      if (!countManual) continue;
    }
    t.slaActiveMs += s.activeMs;
    t.slaTotalMs += work;
  }
  return times;
}

/**
 * Per task type, the statistics of the total times of its finished tasks (the `sla.manual`
 * variant); tasks without time are left out. What the island shows beside the timer.
 */
export function typeSla(
  tasks: readonly Pick<Task, 'id' | 'typeId' | 'statusId'>[],
  statuses: readonly Pick<Status, 'id' | 'kind'>[],
  times: ReadonlyMap<string, TaskTime>,
): Map<string, SampleStats> {
  const done = new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  const byType = new Map<string, number[]>();
  for (const t of tasks) {
    if (!t.typeId || !done.has(t.statusId)) continue;
    const ms = timeOf(times, t.id).slaTotalMs;
    if (ms <= 0) continue;
    const list = byType.get(t.typeId);
    if (list) list.push(ms);
    else byType.set(t.typeId, [ms]);
  }
  const out = new Map<string, SampleStats>();
  for (const [typeId, values] of byType) out.set(typeId, sampleStats(values)!);
  return out;
}
