// Pure arithmetic over a running timer: live totals, the session time, the focus trail and
// the task times the views show.

import type { Session } from '../store/types';
import type { SegKind, Totals, TimerState, TrailEntry } from './types';

export const SEG_KINDS: readonly SegKind[] = ['active', 'support', 'away', 'idle'];

export const TICK_GAP_MS = 15_000;
export const HEARTBEAT_MS = 5_000;
// Samples come once a second but never exactly: a tick 2 ms early must not push the beat to
// the sixth second, or a crash could lose more than the heartbeat.
export const HEARTBEAT_SLACK_MS = 500;
export const LONGEST_RESTORE_MS = 900_000;
export const NOTICE_LIFE_MS = 10_000;
export const TRAIL_LENGTH = 60;
export const FLOW_TITLE_CHARS = 200;
export const FLOW_EXTEND_MS = 5_000;

const DEFAULT_IDLE_MINUTES = 5;

export const zeroTotals = (): Totals => ({ active: 0, support: 0, away: 0, idle: 0 });

/** `timer.idleMinutes` in milliseconds: 5 minutes unless set, never below one minute. */
export function idleThresholdMs(settings: Readonly<Record<string, unknown>>): number {
  const value = settings['timer.idleMinutes'];
  const raw = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  const minutes = Number.isFinite(raw) ? raw : DEFAULT_IDLE_MINUTES;
  return Math.max(1, minutes) * 60_000;
}

/** The closed segments plus the open one up to `t` (default: the last tick). */
export function liveTotals(timer: TimerState, t: number = timer.lastTick): Totals {
  const totals = { ...timer.closed };
  totals[timer.segKind] += Math.max(0, t - timer.segStart);
  return totals;
}

/** The session time shown everywhere: only work counts. */
export function sessionMs(timer: TimerState, t: number = timer.lastTick): number {
  const totals = liveTotals(timer, t);
  return totals.active + totals.support;
}

/** The trail with one more run, merged into the last when the kind is the same. */
export function appendTrail(trail: readonly TrailEntry[], kind: SegKind, ms: number): TrailEntry[] {
  const last = trail[trail.length - 1];
  const next =
    last && last.kind === kind ? [...trail.slice(0, -1), { kind, ms: last.ms + ms }] : [...trail, { kind, ms }];
  return next.length > TRAIL_LENGTH ? next.slice(next.length - TRAIL_LENGTH) : next;
}

/** Equal neighbours merged again (after a run changed its kind). */
export function mergeTrail(trail: readonly TrailEntry[]): TrailEntry[] {
  return trail.reduce<TrailEntry[]>((out, e) => appendTrail(out, e.kind, e.ms), []);
}

/**
 * A task's time: its finished sessions plus, when its timer runs, the live session.
 * `programOnly` gives the figure "No programa" (time in the task's own program).
 */
export function taskTimeMs(
  taskId: string,
  sessions: readonly Session[],
  timer: TimerState | null,
  options: { at?: number; programOnly?: boolean } = {},
): number {
  let ms = 0;
  for (const s of sessions) if (s.taskId === taskId) ms += options.programOnly ? s.activeMs : s.activeMs + s.supportMs;
  if (timer && timer.taskId === taskId) {
    const live = liveTotals(timer, options.at);
    ms += options.programOnly ? live.active : live.active + live.support;
  }
  return ms;
}
