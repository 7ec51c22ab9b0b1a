// Events as rows and as the days they show on. Day arithmetic runs on day keys only, so a
// daylight-saving change never moves a repetition to another day.

import { bool, num, type Row, type SqlValue } from '../../shared/db';
import { addDays, daysBetween, weekday } from '../store/days';
import { nextDeadline } from '../store/recurrence';
import { normalTime } from '../store/times';
import type { RecurrenceRule } from '../store/types';
import { DEFAULT_COLOR, type CalEvent, type Occurrence, type Repeat } from './types';

/** The `events` columns in the order every insert writes them. */
export const EVENT_COLUMNS = [
  'id',
  'title',
  'date',
  'all_day',
  'start_time',
  'end_time',
  'location',
  'description',
  'color',
  'reminders',
  'task_id',
  'note_id',
  'repeat',
  'series_id',
  'occ_date',
  'cancelled',
  'created_at',
  'updated_at',
] as const;

/** How many days one series may step through in a single listing. */
export const MAX_STEPS = 5_000;

const REPEATS: readonly string[] = ['daily', 'weekly', 'monthly'];
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

const text = (v: unknown) => (v == null ? '' : String(v));
const textOrNull = (v: unknown) => (v == null || v === '' ? null : String(v));

/** Whether `key` is a real calendar day written "AAAA-MM-DD". */
export function isDayKey(key: unknown): key is string {
  if (typeof key !== 'string' || !DAY.test(key)) return false;
  return addDays(key, 0) === key;
}

export function readRepeat(v: unknown): Repeat | null {
  return typeof v === 'string' && REPEATS.includes(v) ? (v as Repeat) : null;
}

/** Minutes before the start, numbers not below zero; anything else is left out. */
export function cleanOffsets(list: readonly unknown[]): number[] {
  return list.filter((n): n is number => typeof n === 'number' && Number.isFinite(n) && n >= 0);
}

/** NULL and unreadable JSON mean "the user's default offsets". */
function readReminders(v: unknown): number[] | null {
  if (v == null || v === '') return null;
  try {
    const parsed: unknown = JSON.parse(String(v));
    return Array.isArray(parsed) ? cleanOffsets(parsed) : null;
  } catch {
    return null;
  }
}

export function eventFromRow(r: Row): CalEvent {
  const allDay = bool(r.all_day);
  return {
    id: text(r.id),
    title: text(r.title),
    date: text(r.date),
    allDay,
    start: allDay ? null : normalTime(r.start_time),
    end: allDay ? null : normalTime(r.end_time),
    location: text(r.location),
    description: text(r.description),
    color: text(r.color) || DEFAULT_COLOR,
    reminders: readReminders(r.reminders),
    taskId: textOrNull(r.task_id),
    noteId: textOrNull(r.note_id),
    repeat: readRepeat(r.repeat),
    seriesId: textOrNull(r.series_id),
    occDate: textOrNull(r.occ_date),
    cancelled: bool(r.cancelled),
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
  };
}

/** The values of an event's row, in EVENT_COLUMNS order. */
export function eventRow(e: CalEvent): SqlValue[] {
  return [
    e.id,
    e.title,
    e.date,
    e.allDay ? 1 : 0,
    e.allDay ? null : e.start,
    e.allDay ? null : e.end,
    e.location || null,
    e.description || null,
    e.color || DEFAULT_COLOR,
    e.reminders === null ? null : JSON.stringify(e.reminders),
    e.taskId,
    e.noteId,
    e.repeat,
    e.seriesId,
    e.occDate,
    e.cancelled ? 1 : 0,
    e.createdAt,
    e.updatedAt,
  ];
}

/** The id of the row that replaces (or cancels) a series' occurrence planned for `day`. */
export const exceptionId = (seriesId: string, day: string) => `${seriesId}:${day}`;

function ruleOf(series: CalEvent): RecurrenceRule {
  switch (series.repeat) {
    case 'weekly':
      return { kind: 'weekly', days: [weekday(series.date)], every: 1, anchor: series.date };
    case 'monthly':
      return { kind: 'monthly', day: Number(series.date.slice(8, 10)) };
    default:
      return { kind: 'interval', every: 1 };
  }
}

/** The days from `from` on, by their distance from it, each made once when first asked for. */
function daysFrom(from: string): (offset: number) => string {
  const days: string[] = [];
  return (offset) => {
    while (days.length <= offset) days.push(addDays(from, days.length));
    return days[offset]!;
  };
}

const EPOCH = '1970-01-01';
const dayNumber = (day: string) => daysBetween(EPOCH, day);

/**
 * What a series' row gives every listing, worked out once per row: its first day as a day
 * number (null when that is not a real day), and the days a monthly series planned so far.
 */
interface SeriesPlan {
  date: string;
  first: number | null;
  walked: string[];
}

// The store replaces a row when it is edited; the plan is still made again should a row's
// first day change in place.
const plans = new WeakMap<CalEvent, SeriesPlan>();

function planOf(series: CalEvent): SeriesPlan {
  let plan = plans.get(series);
  if (!plan || plan.date !== series.date) {
    const date = series.date;
    plan = { date, first: isDayKey(date) ? dayNumber(date) : null, walked: [date] };
    plans.set(series, plan);
  }
  return plan;
}

/** A listing's range: its bounds as day numbers, and its days made as they are asked for. */
interface Range {
  first: number;
  last: number;
  dayAt: (offset: number) => string;
}

function rangeOf(from: string, to: string): Range | null {
  if (!isDayKey(from) || !isDayKey(to) || to >= '9999') return null;
  const first = dayNumber(from);
  return { first, last: dayNumber(to) - first, dayAt: daysFrom(from) };
}

/** The days `series` plans inside [from, to], exceptions not applied. */
function plannedDays(series: CalEvent, from: string, to: string, range: Range | null = null): string[] {
  const days: string[] = [];
  if (range && series.repeat !== null) {
    const plan = planOf(series);
    if ((series.repeat === 'daily' || series.repeat === 'weekly') && plan.first !== null) {
      // A fixed stride walks the range's own days by offset: the same days as stepping a
      // deadline at a time, without the date arithmetic for each of them.
      const stride = series.repeat === 'daily' ? 1 : 7;
      let at = plan.first - range.first;
      // Before the range, the first step lands on `from` (daily) or on the last planned day
      // not after it (weekly); it counts as a step as it does below.
      if (at < 0) at = stride === 1 ? 0 : at + Math.floor(-at / 7) * 7;
      for (let step = 0; step < MAX_STEPS && at <= range.last; step++, at += stride)
        if (at >= 0) days.push(range.dayAt(at));
      return days;
    }
    if (series.repeat === 'monthly') {
      // A monthly series walks from its first day; the walk is kept, so each month is
      // stepped into once per row instead of once per listing.
      const { walked } = plan;
      const rule = ruleOf(series);
      for (let step = 0; step < MAX_STEPS; step++) {
        if (step === walked.length) walked.push(nextDeadline(rule, walked[step - 1]!));
        const day = walked[step]!;
        if (day > to) break;
        if (day >= from) days.push(day);
      }
      return days;
    }
  }
  const rule = ruleOf(series);
  let day = series.date;
  if (day < from) {
    // Daily and weekly series skip the days before the range in one jump; a monthly one has
    // at most twelve steps a year to walk.
    if (series.repeat === 'daily') day = from;
    else if (series.repeat === 'weekly') day = addDays(day, Math.floor(daysBetween(day, from) / 7) * 7);
  }
  for (let step = 0; step < MAX_STEPS && day <= to; step++) {
    if (day >= from) days.push(day);
    day = nextDeadline(rule, day);
  }
  return days;
}

// Written out field by field: a spread that then sets `date` again was some 60 times slower,
// and a month of daily series makes thousands of these. The keys keep the row's order.
function occurrence(
  e: CalEvent,
  date: string,
  occId: string,
  series: string | null,
  origDate: string,
  repeat = e.repeat,
): Occurrence {
  return {
    id: e.id,
    title: e.title,
    date,
    allDay: e.allDay,
    start: e.start,
    end: e.end,
    location: e.location,
    description: e.description,
    color: e.color,
    reminders: e.reminders,
    taskId: e.taskId,
    noteId: e.noteId,
    repeat,
    seriesId: e.seriesId,
    occDate: e.occDate,
    cancelled: e.cancelled,
    createdAt: e.createdAt,
    updatedAt: e.updatedAt,
    occId,
    series,
    origDate,
  };
}

/** Titles in the user's language; one collator instead of one looked up per comparison. */
export const TITLE_ORDER = new Intl.Collator('pt-BR');

function byShowing(a: Occurrence, b: Occurrence): number {
  if (a.date !== b.date) return a.date < b.date ? -1 : 1;
  if (a.allDay !== b.allDay) return a.allDay ? -1 : 1;
  const sa = a.start ?? '';
  const sb = b.start ?? '';
  if (sa !== sb) return sa < sb ? -1 : 1;
  return TITLE_ORDER.compare(a.title, b.title) || (a.occId < b.occId ? -1 : a.occId > b.occId ? 1 : 0);
}

const isSeries = (e: CalEvent | undefined): e is CalEvent => !!e && e.repeat !== null && e.seriesId === null;

/** Every occurrence shown on the days from `from` to `to` (both included), in display order. */
export function occurrencesIn(events: readonly CalEvent[], from: string, to: string): Occurrence[] {
  const byId = new Map(events.map((e) => [e.id, e]));
  // The ids some row could take the place of: "{series id}:{day}" names only its series.
  const named = new Set<string>();
  for (const e of events) {
    const cut = e.id.lastIndexOf(':');
    if (cut >= 0) named.add(e.id.slice(0, cut));
  }
  const range = rangeOf(from, to);
  const out: Occurrence[] = [];
  for (const e of events) {
    if (e.seriesId !== null) {
      const series = byId.get(e.seriesId);
      if (!isSeries(series) || e.cancelled || e.date < from || e.date > to) continue;
      out.push(occurrence(e, e.date, e.id, series.id, e.occDate ?? e.date, series.repeat));
    } else if (e.repeat === null) {
      if (!e.cancelled && e.date >= from && e.date <= to) out.push(occurrence(e, e.date, e.id, null, e.date));
    } else {
      const replaced = named.has(e.id);
      for (const day of plannedDays(e, from, to, range)) {
        const id = exceptionId(e.id, day);
        if (!replaced || !byId.has(id)) out.push(occurrence(e, day, id, e.id, day));
      }
    }
  }
  return out.sort(byShowing);
}

/**
 * The occurrence an id names: a row of that id (a single event, an exception, or a series,
 * which names its first occurrence), else a day its series plans. Null when it is gone.
 */
export function resolveOccurrence(events: readonly CalEvent[], occId: string): Occurrence | null {
  const row = events.find((e) => e.id === occId);
  if (row) {
    if (row.cancelled) return null;
    if (row.seriesId !== null) {
      const series = events.find((e) => e.id === row.seriesId);
      if (!isSeries(series)) return null;
      return occurrence(row, row.date, row.id, series.id, row.occDate ?? row.date, series.repeat);
    }
    if (row.repeat === null) return occurrence(row, row.date, row.id, null, row.date);
    return resolveOccurrence(events, exceptionId(row.id, row.date));
  }
  const cut = occId.lastIndexOf(':');
  if (cut < 0) return null;
  const series = events.find((e) => e.id === occId.slice(0, cut));
  const day = occId.slice(cut + 1);
  if (!isSeries(series) || series.cancelled || !isDayKey(day)) return null;
  if (!plannedDays(series, day, day).length) return null;
  return occurrence(series, day, occId, series.id, day);
}

/**
 * Whether a day note holds nothing worth keeping: no image, no link, and only white space
 * once the tags are gone.
 */
export function isEmptyDayNote(html: string): boolean {
  if (/<img/i.test(html) || /<a\s/i.test(html)) return false;
  return (
    html
      .replace(/<[^>]*>/g, '')
      .replace(/&nbsp;/gi, ' ')
      .trim() === ''
  );
}
