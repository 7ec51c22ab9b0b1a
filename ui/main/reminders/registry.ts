// What other parts of the window hand to the reminders: sources of things that fall due, and
// handlers for the in-app links that name their screens.

export interface ReminderItem {
  /** Unique per thing: "task:" + id, "todo:" + id, "event:" + occurrence id. */
  key: string;
  title: string;
  /** A second line, when there is one. */
  detail?: string;
  /** The due instant, ms since the epoch. */
  dueAt: number;
  allDay: boolean;
  /** Minutes before `dueAt`; replaces the user's list for this item. */
  offsets?: number[];
  kind?: 'event';
  /** An in-app link path, such as "abrir/evento/…". */
  link: string;
}

/** Called on every pass with the current instant and the largest offset in use (minutes). */
export type ReminderSource = (now: number, maxOffset: number) => ReminderItem[];
export type LinkHandler = (id: string) => void;

const sources: ReminderSource[] = [];
const linkHandlers = new Map<string, LinkHandler>();

export function registerReminderSource(source: ReminderSource): () => void {
  sources.push(source);
  return () => {
    const i = sources.indexOf(source);
    if (i >= 0) sources.splice(i, 1);
  };
}

export function reminderSources(): readonly ReminderSource[] {
  return sources;
}

/** Binds a link target word ("evento" in "abrir/evento/…") to what opens it. */
export function registerLinkHandler(target: string, handler: LinkHandler): void {
  linkHandlers.set(target, handler);
}

export function linkHandler(target: string): LinkHandler | undefined {
  return linkHandlers.get(target);
}

export const DEFAULT_OFFSETS: readonly number[] = [1440, 180];

/**
 * The user's offsets (`reminders.offsets`): numbers, finite and not negative, without
 * duplicates, largest first; the default when the setting is absent.
 */
export function readOffsets(settings: Record<string, unknown>): number[] {
  const value = settings['reminders.offsets'];
  if (!Array.isArray(value)) return [...DEFAULT_OFFSETS];
  const numbers = value.map(Number).filter((n) => Number.isFinite(n) && n >= 0);
  return [...new Set(numbers)].sort((a, b) => b - a);
}

const unit = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "1 dia e 3 horas", "30 minutos"; "0 minutos" for zero. */
export function durationWords(minutes: number): string {
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  const mins = minutes % 60;
  const parts = [
    days ? unit(days, 'dia', 'dias') : '',
    hours ? unit(hours, 'hora', 'horas') : '',
    mins ? unit(mins, 'minuto', 'minutos') : '',
  ].filter(Boolean);
  if (!parts.length) return '0 minutos';
  return parts.length === 1 ? parts[0]! : `${parts.slice(0, -1).join(', ')} e ${parts[parts.length - 1]}`;
}

/** "Na hora do prazo", or "1 dia e 3 horas antes". */
export function offsetLabel(minutes: number): string {
  return minutes === 0 ? 'Na hora do prazo' : `${durationWords(minutes)} antes`;
}
