// Times of day as the planning tools read and write them: "HH:MM" text on a wall clock, and the
// labels that put a day and a time together.

import { dueLabel } from '../../shared/format';
import { addDays, weekday } from './days';
import { dueClock, validClock } from './facts';

/** "HH:MM" of a valid "H:MM" or "HH:MM", else null. */
export const normalTime = (text: unknown): string | null => (typeof text === 'string' ? dueClock(text) : null);

const LOOSE = /^(\d{1,2})(?:h(\d{2})?|:(\d{2}))?$/;

/**
 * A time typed loosely: "15h", "15h30", "15:30", "15", "1530" (also "1530h"), case and spaces
 * ignored; null for anything else.
 */
export function looseTime(text: string): string | null {
  const t = text.toLowerCase().replace(/\s+/g, '');
  const compact = /^(\d{3,4})h?$/.exec(t);
  if (compact) {
    const digits = compact[1]!.padStart(4, '0');
    return normalTime(`${digits.slice(0, 2)}:${digits.slice(2)}`);
  }
  const m = LOOSE.exec(t);
  if (!m) return null;
  return normalTime(`${m[1]}:${m[2] ?? m[3] ?? '00'}`);
}

/** "9h", "15h30": the hour without a leading zero, the minutes unless they are "00". */
export function shortTime(time: string): string {
  const [h, m] = time.split(':');
  return `${Number(h)}h${m && m !== '00' ? m : ''}`;
}

/** Minutes since midnight of a valid time, else null. */
export function minutesOf(time: string | null | undefined): number | null {
  const clock = validClock(time);
  return clock ? clock.h * 60 + clock.m : null;
}

/** "HH:MM" of minutes since midnight, clamped to the day (0 … 23:59). */
export function timeOf(minutes: number): string {
  const m = Math.max(0, Math.min(24 * 60 - 1, Math.round(minutes)));
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/** The day's due label, then the time when there is one: "Amanhã 15:30". */
export function dayTimeLabel(day: string, time: string | null): string {
  return time ? `${dueLabel(day)} ${time}` : dueLabel(day);
}

/** The next Monday after `day`, never `day` itself. */
export function nextMonday(day: string): string {
  return addDays(day, (8 - weekday(day)) % 7 || 7);
}
