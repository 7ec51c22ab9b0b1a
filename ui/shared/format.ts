// Formatting and parsing helpers shared by every screen: local time, Brazilian Portuguese.

import { now } from './clock';

const DAY_MS = 86_400_000;
// Short names without their dot, fixed here so that every engine writes the same text.
const WEEKDAYS = ['dom', 'seg', 'ter', 'qua', 'qui', 'sex', 'sáb'] as const;
const MONTHS = ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'] as const;

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Monday first. */
export const WEEKDAY_NAMES = [
  'segunda-feira',
  'terça-feira',
  'quarta-feira',
  'quinta-feira',
  'sexta-feira',
  'sábado',
  'domingo',
] as const;
const MONTH_NAMES = [
  'janeiro',
  'fevereiro',
  'março',
  'abril',
  'maio',
  'junho',
  'julho',
  'agosto',
  'setembro',
  'outubro',
  'novembro',
  'dezembro',
] as const;

/** "terça-feira, 15 de dezembro", with " de 2026" when asked for the year. */
export function longDate(ms: number, withYear = false): string {
  const d = new Date(ms);
  const text = `${WEEKDAY_NAMES[(d.getDay() + 6) % 7]}, ${d.getDate()} de ${MONTH_NAMES[d.getMonth()]}`;
  return withYear ? `${text} de ${d.getFullYear()}` : text;
}

/** "AAAA-MM-DD" of a date in local time. */
export function dayKey(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** The key of the current day. */
export function today(): string {
  return dayKey(new Date(now()));
}

/** Local midnight of an "AAAA-MM-DD" key. */
export function parseDay(key: string): Date {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1);
}

/** Whole days from today to the day of `key` (negative in the past). */
export function daysFromToday(key: string): number {
  // Rounded: a day across a daylight-saving change is 23 or 25 hours long.
  return Math.round((parseDay(key).getTime() - parseDay(today()).getTime()) / DAY_MS);
}

/** "05 mar", with the year when it is not the current one ("20 dez 2024"): long histories span years. */
function dayMonth(date: Date): string {
  const text = `${pad2(date.getDate())} ${MONTHS[date.getMonth()]}`;
  return date.getFullYear() === new Date(now()).getFullYear() ? text : `${text} ${date.getFullYear()}`;
}

/** "Hoje", "Amanhã", "Ontem", a weekday within the week ahead, else day and month. */
export function dueLabel(key: string): string {
  const days = daysFromToday(key);
  if (days === 0) return 'Hoje';
  if (days === 1) return 'Amanhã';
  if (days === -1) return 'Ontem';
  const date = parseDay(key);
  if (days >= 2 && days <= 6) return WEEKDAYS[date.getDay()]!;
  return dayMonth(date);
}

/** "2h 30min", "2h", "45min"; empty text for no value. */
export function minutesLabel(minutes: number | null | undefined): string {
  if (minutes == null || !Number.isFinite(minutes)) return '';
  const total = Math.round(minutes);
  const h = Math.floor(total / 60);
  const m = total - h * 60;
  if (h === 0) return `${m}min`;
  return m === 0 ? `${h}h` : `${h}h ${m}min`;
}

/** A running clock: "H:MM:SS" with hours, else "M:SS". */
export function clock(ms: number): string {
  const s = Math.floor(Math.max(0, ms) / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = pad2(s % 60);
  return h > 0 ? `${h}:${pad2(m)}:${sec}` : `${m}:${sec}`;
}

/** A timer's clock with its hours always shown: "0:05:12", "12:00:00". */
export function hoursClock(ms: number): string {
  const s = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(s / 3600)}:${pad2(Math.floor((s % 3600) / 60))}:${pad2(s % 60)}`;
}

function shortUnderAMinute(ms: number): string {
  return ms <= 0 ? '0min' : `${Math.floor(ms / 1000)}s`;
}

/** A duration with seconds under a minute and days from one day up: "45s", "2h 5min", "3d 4h". */
export function durationLong(ms: number): string {
  if (ms < 60_000) return shortUnderAMinute(ms);
  if (ms >= DAY_MS) {
    const d = Math.floor(ms / DAY_MS);
    const h = Math.floor((ms % DAY_MS) / 3_600_000);
    return h === 0 ? `${d}d` : `${d}d ${h}h`;
  }
  return minutesLabel(Math.floor(ms / 60_000));
}

/** As durationLong, in hours and minutes however long it is. */
export function durationShort(ms: number): string {
  if (ms < 60_000) return shortUnderAMinute(ms);
  return minutesLabel(Math.floor(ms / 60_000));
}

/**
 * Durations drawn side by side, a whole beside its parts ("1min · <1min no prog."): one
 * precision for all of them, chosen by the largest. Under a minute every figure is in
 * seconds; otherwise every figure is in whole minutes, rounded down so that no part reads
 * larger than its whole, and a few seconds read "<1min" rather than nothing.
 */
export function durationsAlike<T extends readonly number[]>(values: readonly [...T]): { [K in keyof T]: string } {
  const largest = Math.max(0, ...values);
  const seconds = largest > 0 && largest < 60_000;
  return values.map((ms) => {
    if (seconds) return `${Math.floor(Math.max(0, ms) / 1000)}s`;
    return ms >= 1000 && ms < 60_000 ? '<1min' : minutesLabel(Math.floor(Math.max(0, ms) / 60_000));
  }) as { [K in keyof T]: string };
}

/** "Hoje" for an instant of today, else its day and month (and year, outside the current one). */
export function dayOrToday(ms: number): string {
  const date = new Date(ms);
  return dayKey(date) === today() ? 'Hoje' : dayMonth(date);
}

/** "HH:MM". */
export function timeLabel(ms: number): string {
  const date = new Date(ms);
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

/** "05 mar 14:30", "20 dez 2024 13:48". */
export function dateTimeLabel(ms: number): string {
  return `${dayMonth(new Date(ms))} ${timeLabel(ms)}`;
}

/** "agora", "há 5 min", "há 3 h", "ontem", "há 4 dias", else day and month (and year, outside the current one). */
export function relativeTime(ms: number): string {
  const diff = now() - ms;
  if (diff < 60_000) return 'agora';
  if (diff < 3_600_000) return `há ${Math.floor(diff / 60_000)} min`;
  if (diff < DAY_MS) return `há ${Math.floor(diff / 3_600_000)} h`;
  const days = Math.floor(diff / DAY_MS);
  if (days < 7) return days === 1 ? 'ontem' : `há ${days} dias`;
  return dayMonth(new Date(ms));
}

/** The greeting for the hour of now. */
export function greeting(): string {
  const hour = new Date(now()).getHours();
  if (hour < 5) return 'Boa noite';
  if (hour < 12) return 'Bom dia';
  if (hour < 18) return 'Boa tarde';
  return 'Boa noite';
}

/** Minutes from what a person types: "90", "1h30", "1,5h", "2h 15min", "45m"; null when none. */
export function parseMinutes(text: string): number | null {
  const t = text.trim().toLowerCase().replace(',', '.');
  if (!t) return null;
  if (/^\d+(?:\.\d+)?$|^\.\d+$/.test(t)) return Math.round(Number(t));
  const hours = t.match(/(\d+(?:\.\d+)?|\.\d+)\s*h/);
  const minutes = t.match(/(\d+)\s*m/) ?? (hours ? t.match(/h\s*(\d+)$/) : null);
  if (!hours && !minutes) return null;
  return Math.round(Number(hours?.[1] ?? 0) * 60 + Number(minutes?.[1] ?? 0));
}

export const MINUTES_HINT = 'Use minutos ou horas, como 90, 45min, 1h30 ou 1,5h.';

/** A minutes field as typed: empty is no value, text that reads as no time is refused with what is accepted. */
export function readMinutes(text: string): { ok: true; minutes: number | null } | { ok: false; error: string } {
  if (!text.trim()) return { ok: true, minutes: null };
  const minutes = parseMinutes(text);
  if (minutes === null) return { ok: false, error: `“${text.trim()}” não é um tempo. ${MINUTES_HINT}` };
  return { ok: true, minutes };
}

const NUMBER_ONE_DECIMAL = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 1 });
const NUMBER_WHOLE = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 0 });

/** "512 B", "1,5 KB", "12 MB", "3,2 GB". */
export function fileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'] as const;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value < 10 ? NUMBER_ONE_DECIMAL.format(value) : NUMBER_WHOLE.format(value);
  return `${shown} ${units[unit]}`;
}

/** Island and tray durations: "{}min" below an hour, "{}h{mm}" from one hour on. */
export function shortDuration(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 60) return `${minutes}min`;
  return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, '0')}`;
}
