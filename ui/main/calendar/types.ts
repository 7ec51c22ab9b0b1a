// The calendar's own events, their computed occurrences and the store that keeps them.

export type Repeat = 'daily' | 'weekly' | 'monthly';

export interface CalEvent {
  /** A UUID, or "{series id}:{planned day}" for an exception row. */
  id: string;
  /** May be empty (shown as "Evento sem título"). */
  title: string;
  /** "AAAA-MM-DD"; for a series, its first day. */
  date: string;
  allDay: boolean;
  /** "HH:MM"; null for whole-day events. */
  start: string | null;
  end: string | null;
  /** Empty text when there is none (stored as NULL). */
  location: string;
  description: string;
  /** One of the palette's colours. */
  color: string;
  /** Minutes before the start; null = the user's default offsets, [] = no reminder. */
  reminders: number[] | null;
  taskId: string | null;
  noteId: string | null;
  repeat: Repeat | null;
  /** Set on an exception row: the series it belongs to and the planned day it replaces. */
  seriesId: string | null;
  occDate: string | null;
  /** On an exception row: that occurrence is deleted. */
  cancelled: boolean;
  createdAt: number;
  updatedAt: number;
}

/** One appearance of an event on a day; computed, never stored. `date` is the day it shows on. */
export interface Occurrence extends CalEvent {
  /** The event id for a single event or an exception row; "{series id}:{day}" when generated. */
  occId: string;
  /** The series id, or null for a single event. */
  series: string | null;
  /** The day the series planned it on (its own day for a single event). */
  origDate: string;
}

/** The fields a user edits. */
export type EventFields = Partial<
  Pick<
    CalEvent,
    | 'title'
    | 'date'
    | 'allDay'
    | 'start'
    | 'end'
    | 'location'
    | 'description'
    | 'color'
    | 'reminders'
    | 'taskId'
    | 'noteId'
    | 'repeat'
  >
>;

export type Scope = 'one' | 'all';

export type EventEditor = null | { occId: string } | { draft: EventFields };

export interface CalendarState {
  loaded: boolean;
  events: CalEvent[];
  /** Day → HTML of its day note. */
  dayNotes: Record<string, string>;
  /** The day the view shows. */
  cursor: string;
  /** Day of the side panel, or null. */
  selectedDay: string | null;
  editor: EventEditor;
}

export interface CalendarActions {
  load(): Promise<void>;
  setCursor(day: string): void;
  selectDay(day: string | null): void;
  openEvent(occId: string): void;
  newEvent(draft: EventFields): void;
  closeEditor(): void;
  create(fields: EventFields): string;
  /** Applies the changes; returns what puts the previous rows back ("Desfazer"). */
  saveOccurrence(occurrence: Occurrence, changes: EventFields, scope: Scope): () => void;
  /** Deletes with the toast that offers "Desfazer". */
  deleteOccurrence(occurrence: Occurrence, scope: Scope): void;
  /** A single-event copy, opened in the editor. */
  duplicate(occurrence: Occurrence): string;
  setDayNote(day: string, html: string): void;
  /** Writes the pending day notes now. */
  flush(): void;
}

export type CalendarStore = CalendarState & CalendarActions;

/** Something the calendar views draw: an event occurrence, a task deadline or a dated to-do. */
export interface CalendarItem {
  kind: 'event' | 'task' | 'todo';
  /** The occurrence id, task id or to-do id. */
  id: string;
  day: string;
  allDay: boolean;
  /** Minutes since midnight; 0 for whole-day items. */
  start: number;
  end: number;
  /** The title, "Evento sem título" for an untitled event, or the to-do's text. */
  title: string;
  color: string;
  done: boolean;
  overdue: boolean;
  /** Events only. */
  location?: string;
  /** Events only: part of a repeating series. */
  repeating?: boolean;
}

export const PALETTE: ReadonlyArray<{ color: string; name: string }> = [
  { color: '#e5484d', name: 'Vermelho' },
  { color: '#f2684a', name: 'Laranja' },
  { color: '#f5b83d', name: 'Amarelo' },
  { color: '#4cb877', name: 'Verde' },
  { color: '#12a594', name: 'Verde-água' },
  { color: '#3b9eff', name: 'Azul' },
  { color: '#6e6ade', name: 'Índigo' },
  { color: '#a374e0', name: 'Roxo' },
  { color: '#d6409f', name: 'Rosa' },
  { color: '#8b8d98', name: 'Cinza' },
];

export const DEFAULT_COLOR = '#3b9eff';
export const UNTITLED = 'Evento sem título';
