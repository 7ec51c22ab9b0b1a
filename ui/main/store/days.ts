// Calendar-day arithmetic on "AAAA-MM-DD" keys. Computed on UTC dates so that a daylight-saving
// change can never make a day 23 or 25 hours long and shift a deadline.

const DAY_MS = 86_400_000;

function utc(key: string): number {
  const [y, m, d] = key.split('-').map(Number);
  return Date.UTC(y ?? 0, (m ?? 1) - 1, d ?? 1);
}

function keyOf(ms: number): string {
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

export function addDays(key: string, days: number): string {
  return keyOf(utc(key) + days * DAY_MS);
}

/** 0 = Sunday … 6 = Saturday. */
export function weekday(key: string): number {
  return new Date(utc(key)).getUTCDay();
}

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return Math.round((utc(to) - utc(from)) / DAY_MS);
}

/** The key of day `day` of a month (month 0-based, may run past 11), clamped to its last day. */
export function clampedDay(year: number, month: number, day: number): string {
  const last = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  return keyOf(Date.UTC(year, month, Math.min(Math.max(1, day), last)));
}

export function yearMonth(key: string): { year: number; month: number } {
  const date = new Date(utc(key));
  return { year: date.getUTCFullYear(), month: date.getUTCMonth() };
}
