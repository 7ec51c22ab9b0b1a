// Local-time arithmetic the reports need: where a period starts, the weeks of the bars, and
// the stretches of constant UTC offset that let SQL place time on the hours of a wall clock.

export type PeriodId = '30' | '90' | 'all';

export const PERIODS: ReadonlyArray<{ id: PeriodId; label: string; days: number | null; weeks: number }> = [
  { id: '30', label: '30 dias', days: 30, weeks: 5 },
  { id: '90', label: '90 dias', days: 90, weeks: 13 },
  { id: 'all', label: 'Tudo', days: null, weeks: 26 },
];

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;

export const periodOf = (id: PeriodId) => PERIODS.find((p) => p.id === id) ?? PERIODS[0]!;

/** The first instant a period covers: now minus its days, 0 for all time. */
export function periodStart(id: PeriodId, at: number): number {
  const days = periodOf(id).days;
  return days === null ? 0 : at - days * DAY_MS;
}

/** Local midnight of the Monday of the week `t` falls in. */
export function weekStart(t: number): number {
  const d = new Date(t);
  const back = (d.getDay() + 6) % 7;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - back).getTime();
}

/** Local midnight of the day `t` falls in. */
export function dayStart(t: number): number {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** The starts of `count` weeks ending with the current one, oldest first, plus the end of the last. */
export function weekBounds(count: number, at: number): number[] {
  const current = new Date(weekStart(at));
  const bounds: number[] = [];
  for (let i = count - 1; i >= -1; i--)
    bounds.push(new Date(current.getFullYear(), current.getMonth(), current.getDate() - 7 * i).getTime());
  return bounds;
}

/** Monday first: 0 for Monday … 6 for Sunday. */
export const weekdayIndex = (t: number): number => (new Date(t).getDay() + 6) % 7;

/** Milliseconds the local clock is ahead of UTC at `t`. */
export const utcOffsetMs = (t: number): number => -new Date(t).getTimezoneOffset() * 60_000;

/** A stretch [from, to) of UTC time during which the local clock's offset stays `offset`. */
export interface OffsetSpan {
  from: number;
  to: number;
  offset: number;
}

/**
 * The stretches of constant offset that cover [from, to). Offsets are probed every 12 hours
 * (no zone changes twice within that) and each change is narrowed to the minute.
 */
export function offsetSpans(from: number, to: number): OffsetSpan[] {
  const spans: OffsetSpan[] = [];
  let start = from;
  let offset = utcOffsetMs(from);
  const step = 12 * HOUR_MS;
  for (let probe = from + step; ; probe += step) {
    const end = Math.min(probe, to);
    if (utcOffsetMs(end) !== offset) {
      // The change lies in (end − step, end]: find its first minute.
      let lo = end - step;
      let hi = end;
      while (hi - lo > 60_000) {
        const mid = lo + Math.floor((hi - lo) / 2 / 60_000) * 60_000 || lo + 60_000;
        if (utcOffsetMs(mid) === offset) lo = mid;
        else hi = mid;
      }
      spans.push({ from: start, to: hi, offset });
      start = hi;
      offset = utcOffsetMs(hi);
    }
    if (end >= to) break;
  }
  spans.push({ from: start, to, offset });
  return spans.filter((s) => s.to > s.from);
}

const LATEST = Number.MAX_SAFE_INTEGER;

/**
 * Spans for every instant from `start` on: probed from `earliest` (the first time anything was
 * recorded) to `at`; before that the first offset applies, after it the last.
 */
export function offsetSpansFrom(start: number, earliest: number, at: number): OffsetSpan[] {
  const from = Math.max(start, Math.min(earliest, at));
  const spans = offsetSpans(from, at + 1);
  spans[0]!.from = Math.min(start, from);
  spans[spans.length - 1]!.to = LATEST;
  return spans;
}
