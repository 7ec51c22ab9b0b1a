// The week and day views' arithmetic: where overlapping items sit side by side, and what a
// drag, a resize or a press on the time grid means in minutes of the day.

import type { CalendarItem } from './types';

export const SNAP_MIN = 15;
export const DAY_END = 24 * 60;
/** The latest end a stored time can say: 23:59. */
export const LAST_MINUTE = DAY_END - 1;
/** The latest start of anything moved on the grid: 23:45. */
export const LAST_START = DAY_END - SNAP_MIN;
export const MIN_LENGTH = 15;

export const snap = (minutes: number) => Math.round(minutes / SNAP_MIN) * SNAP_MIN;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export interface Placed<T> {
  item: T;
  /** Sub-column of the item, from 0. */
  col: number;
  /** Sub-columns of its group of overlapping items. */
  cols: number;
}

/**
 * Timed items of one day placed in sub-columns: sorted by start (longer first on ties), each in
 * the first sub-column free at its start. A group ends when an item starts at or after the
 * latest end so far; every item of a group shares its number of sub-columns.
 */
export function layoutColumns<T extends Pick<CalendarItem, 'start' | 'end'>>(items: readonly T[]): Placed<T>[] {
  const sorted = [...items].sort((a, b) => a.start - b.start || b.end - a.end);
  const out: Placed<T>[] = [];
  let group: Placed<T>[] = [];
  let colEnds: number[] = [];
  let groupEnd = -Infinity;
  const closeGroup = () => {
    for (const p of group) p.cols = colEnds.length;
    group = [];
    colEnds = [];
  };
  for (const item of sorted) {
    if (item.start >= groupEnd) {
      closeGroup();
      groupEnd = -Infinity;
    }
    let col = colEnds.findIndex((end) => end <= item.start);
    if (col < 0) {
      col = colEnds.length;
      colEnds.push(item.end);
    } else colEnds[col] = item.end;
    const placed = { item, col, cols: 1 };
    group.push(placed);
    out.push(placed);
    groupEnd = Math.max(groupEnd, item.end);
  }
  closeGroup();
  return out;
}

/** How long a moved item is on the grid: events keep their length, whole-day events take an hour. */
export function movedLength(item: Pick<CalendarItem, 'kind' | 'allDay' | 'start' | 'end'>): number {
  if (item.kind !== 'event') return 30;
  if (item.allDay) return 60;
  return Math.max(MIN_LENGTH, item.end - item.start);
}

/**
 * The new start of an item dragged on the grid: the pointer's minute less where it was pressed
 * inside the item, snapped, and never so late that it would run past midnight.
 */
export function movedStart(pointer: number, pressOffset: number, length: number): number {
  const latest = Math.min(DAY_END - length, LAST_START);
  return clamp(snap(pointer - pressOffset), 0, Math.max(0, latest));
}

/** The end of an event whose bottom edge is dragged: snapped, at least 15 minutes, at most 23:59. */
export function resizedEnd(pointer: number, start: number): number {
  return clamp(snap(pointer), start + MIN_LENGTH, LAST_MINUTE);
}

/** A new event drawn from the press to the pointer: snapped, at least 15 minutes long. */
export function drawnRange(press: number, pointer: number): { start: number; end: number } {
  let start = clamp(snap(Math.min(press, pointer)), 0, LAST_START);
  let end = clamp(snap(Math.max(press, pointer)), 0, DAY_END);
  if (end - start < MIN_LENGTH) end = start + MIN_LENGTH;
  if (end > LAST_MINUTE) {
    end = LAST_MINUTE;
    start = Math.min(start, end - MIN_LENGTH);
  }
  return { start, end };
}

/** A press on an empty slot: the enclosing half hour, one hour long, starting by 23:00. */
export function clickedSlot(minute: number): { start: number; end: number } {
  const start = Math.min(Math.floor(clamp(minute, 0, LAST_MINUTE) / 30) * 30, 23 * 60);
  return { start, end: start + 60 };
}

/** The end of a moved event: its start plus its length, capped at 23:59. */
export const movedEnd = (start: number, length: number) => Math.min(start + length, LAST_MINUTE);

/** Where the grid first scrolls: two hours before now when today is shown, else 07:00. */
export function initialScrollMinute(todayShown: boolean, nowMinute: number): number {
  return todayShown ? Math.max(0, nowMinute - 120) : 7 * 60;
}
