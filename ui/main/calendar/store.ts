// The calendar store: events and day notes in memory, changed at once so the views follow the
// user, with the SQL that makes the database agree queued behind. Every change of events is a
// list of rows before and after, so undoing one writes the earlier rows back as they were.

import { create } from 'zustand';

import { now } from '../../shared/clock';
import { newId, type DataLayer, type Row } from '../../shared/db';
import { today } from '../../shared/format';
import { addDays, daysBetween } from '../store/days';
import type { ToastAction } from '../store/types';
import { minutesOf, normalTime, timeOf } from '../store/times';
import { UNDO } from '../tasks/texts';
import {
  cleanOffsets,
  EVENT_COLUMNS,
  eventFromRow,
  eventRow,
  exceptionId,
  isDayKey,
  isEmptyDayNote,
  readRepeat,
} from './occurrences';
import {
  DEFAULT_COLOR,
  PALETTE,
  UNTITLED,
  type CalEvent,
  type CalendarState,
  type CalendarStore,
  type EventFields,
  type Occurrence,
  type Scope,
} from './types';

export const DAY_NOTE_SAVE_DELAY_MS = 700;
export const DEFAULT_START = '09:00';
export const DEFAULT_LENGTH_MIN = 60;
export const EVENT_MISSING_TEXT = 'Esse evento não existe mais';

export type CalendarData = Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;

export interface CalendarDeps {
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  /** Brings the calendar page to the front when another page is shown. */
  showCalendarPage(): void;
}

/** One row's change: null before for an insert, null after for a deletion. */
interface RowChange {
  before: CalEvent | null;
  after: CalEvent | null;
}

const UPSERT_EVENT = `INSERT INTO events (${EVENT_COLUMNS.join(', ')})
  VALUES (${EVENT_COLUMNS.map((_, i) => `$${i + 1}`).join(', ')})
  ON CONFLICT(id) DO UPDATE SET ${EVENT_COLUMNS.slice(1)
    .map((c) => `${c} = excluded.${c}`)
    .join(', ')}`;
const UPSERT_NOTE = `INSERT INTO day_notes (date, html, updated_at) VALUES ($1, $2, $3)
  ON CONFLICT(date) DO UPDATE SET html = excluded.html, updated_at = excluded.updated_at`;

const DEFINING: ReadonlyArray<keyof EventFields> = ['date', 'allDay', 'start', 'end', 'repeat'];
const DESCRIBING: ReadonlyArray<keyof EventFields> = [
  'title',
  'location',
  'description',
  'color',
  'reminders',
  'taskId',
  'noteId',
];
const FIELDS: ReadonlyArray<keyof EventFields> = [...DEFINING, ...DESCRIBING];

const PALETTE_COLORS = new Set(PALETTE.map((p) => p.color));

export const displayTitle = (title: string) => title.trim() || UNTITLED;
export const deletedText = (title: string) => `“${displayTitle(title)}” foi excluído`;
export const seriesDeletedText = (title: string) => `“${displayTitle(title)}” e as repetições foram excluídos`;

/**
 * The fields as a row may hold them, or the Portuguese reason why not. Absent fields stay
 * absent; present ones are normalised (times "HH:MM", trimmed title, offsets largest first).
 */
export function checkFields(fields: EventFields): { ok: true; fields: EventFields } | { ok: false; error: string } {
  const out: EventFields = {};
  if (fields.title !== undefined) out.title = String(fields.title).trim();
  if (fields.date !== undefined) {
    if (!isDayKey(fields.date)) return { ok: false, error: 'Data inválida.' };
    out.date = fields.date;
  }
  if (fields.allDay !== undefined) out.allDay = !!fields.allDay;
  for (const key of ['start', 'end'] as const) {
    const value = fields[key];
    if (value === undefined) continue;
    if (value === null) out[key] = null;
    else {
      const time = normalTime(value);
      if (!time) return { ok: false, error: 'Horário inválido: use HH:MM, de 00:00 a 23:59.' };
      out[key] = time;
    }
  }
  if (fields.location !== undefined) out.location = fields.location ?? '';
  if (fields.description !== undefined) out.description = fields.description ?? '';
  if (fields.color !== undefined) {
    if (!PALETTE_COLORS.has(fields.color)) return { ok: false, error: 'Cor fora da paleta do calendário.' };
    out.color = fields.color;
  }
  if (fields.reminders !== undefined) {
    if (fields.reminders !== null && !Array.isArray(fields.reminders))
      return { ok: false, error: 'Lembretes inválidos.' };
    out.reminders =
      fields.reminders === null ? null : [...new Set(cleanOffsets(fields.reminders))].sort((a, b) => b - a);
  }
  if (fields.taskId !== undefined) out.taskId = fields.taskId || null;
  if (fields.noteId !== undefined) out.noteId = fields.noteId || null;
  if (fields.repeat !== undefined) {
    if (fields.repeat !== null && !readRepeat(fields.repeat)) return { ok: false, error: 'Repetição inválida.' };
    out.repeat = fields.repeat;
  }
  return { ok: true, fields: out };
}

/** Whole-day events have no times; timed ones always have both (a missing end: an hour on). */
function withTimes(e: CalEvent): CalEvent {
  if (e.allDay) return e.start === null && e.end === null ? e : { ...e, start: null, end: null };
  const start = e.start ?? DEFAULT_START;
  const end = e.end ?? timeOf((minutesOf(start) ?? 0) + DEFAULT_LENGTH_MIN);
  return start === e.start && end === e.end ? e : { ...e, start, end };
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The fields of `changes` that differ from `base`. */
function changedFields(base: CalEvent, changes: EventFields, keys = FIELDS): EventFields {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (key in changes && !sameValue(changes[key], base[key])) out[key] = changes[key];
  return out as EventFields;
}

function pick(fields: EventFields, keys: ReadonlyArray<keyof EventFields>): EventFields {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (key in fields) out[key] = fields[key];
  return out as EventFields;
}

/** The stored event part of an occurrence, as the row of its planned day would hold it. */
function eventOf(o: Occurrence): CalEvent {
  const { occId: _occId, series: _series, origDate: _origDate, ...event } = o;
  return event;
}

const initialState = (): CalendarState => ({
  loaded: false,
  events: [],
  dayNotes: {},
  cursor: today(),
  selectedDay: null,
  editor: null,
});

export function createCalendarStore(data: CalendarData, deps: CalendarDeps) {
  const { exec, query } = data;

  return create<CalendarStore>()((set, get) => {
    // Day-note HTML not written yet, and the timer that will write it.
    const pendingNotes = new Map<string, string>();
    const noteTimers = new Map<string, ReturnType<typeof setTimeout>>();
    let writesQueued = 0;
    let loadSeq = 0;

    const write = (job: () => Promise<unknown>) => {
      writesQueued++;
      return data.queueWrite(job);
    };

    const eventOfId = (id: string) => get().events.find((e) => e.id === id);

    /** Puts the rows after the change in memory and queues the same on the database. */
    const apply = (changes: readonly RowChange[]) => {
      if (!changes.length) return;
      const removed = new Set<string>();
      const replaced = new Map<string, CalEvent>();
      for (const c of changes) {
        const id = (c.after ?? c.before)!.id;
        if (c.after) replaced.set(id, c.after);
        else removed.add(id);
      }
      set((s) => {
        const events: CalEvent[] = [];
        for (const e of s.events) {
          if (removed.has(e.id)) continue;
          const next = replaced.get(e.id);
          replaced.delete(e.id);
          events.push(next ?? e);
        }
        return { events: [...events, ...replaced.values()] };
      });
      void write(async () => {
        for (const c of changes) {
          if (c.after) await exec(UPSERT_EVENT, eventRow(c.after));
          else await exec('DELETE FROM events WHERE id = $1', [c.before!.id]);
        }
      });
    };

    /** Applies the changes and returns what writes the earlier rows back. */
    const change = (changes: readonly RowChange[]): (() => void) => {
      apply(changes);
      let undone = !changes.length;
      return () => {
        if (undone) return;
        undone = true;
        apply(changes.map((c) => ({ before: c.after, after: c.before })).reverse());
      };
    };

    const fail = (error: string) => {
      deps.showToast(error, 'error');
      return () => {};
    };

    const writeNotes = (days: readonly string[]) => {
      const notes: Array<{ day: string; html: string }> = [];
      for (const day of days) {
        clearTimeout(noteTimers.get(day));
        noteTimers.delete(day);
        const html = pendingNotes.get(day);
        pendingNotes.delete(day);
        if (html !== undefined) notes.push({ day, html });
      }
      if (!notes.length) return;
      const at = now();
      void write(async () => {
        for (const n of notes)
          if (isEmptyDayNote(n.html)) await exec('DELETE FROM day_notes WHERE date = $1', [n.day]);
          else await exec(UPSERT_NOTE, [n.day, n.html, at]);
      });
    };

    /** A series' row changes for a scope-"all" save. */
    const seriesChanges = (o: Occurrence, changes: EventFields, at: number): RowChange[] => {
      const series = eventOfId(o.series!);
      if (!series) return [];
      const exceptions = get().events.filter((e) => e.seriesId === series.id);
      const diff = changedFields(o, changes);
      if (DEFINING.some((k) => k in diff)) {
        const next: CalEvent = { ...series, ...diff, updatedAt: at };
        // New times are read against the times shown: an edited day may differ from the series.
        if ('allDay' in diff || 'start' in diff || 'end' in diff)
          Object.assign(next, { allDay: o.allDay, start: o.start, end: o.end }, pick(diff, ['allDay', 'start', 'end']));
        if (diff.repeat === null) next.date = diff.date ?? o.date;
        else if (diff.date !== undefined) next.date = addDays(series.date, daysBetween(o.date, diff.date));
        return [{ before: series, after: withTimes(next) }, ...exceptions.map((e) => ({ before: e, after: null }))];
      }
      const described = changedFields(o, changes, DESCRIBING);
      if (!Object.keys(described).length) return [];
      const rows: RowChange[] = [];
      for (const row of [series, ...exceptions.filter((e) => !e.cancelled)]) {
        const own = changedFields(row, described, DESCRIBING);
        if (Object.keys(own).length) rows.push({ before: row, after: { ...row, ...own, updatedAt: at } });
      }
      return rows;
    };

    /** The exception row that takes the place of one occurrence of a series. */
    const exceptionChange = (o: Occurrence, fields: EventFields, cancelled: boolean, at: number): RowChange => {
      const id = exceptionId(o.series!, o.origDate);
      const existing = eventOfId(id) ?? null;
      const base = existing ?? eventOf(o);
      const after = withTimes({
        ...base,
        ...fields,
        id,
        repeat: null,
        seriesId: o.series,
        occDate: o.origDate,
        cancelled,
        createdAt: existing?.createdAt ?? at,
        updatedAt: at,
      });
      return { before: existing, after };
    };

    return {
      ...initialState(),

      async load() {
        const seq = ++loadSeq;
        let rows: [Row[], Row[]];
        // Reads that ran beside a write of this store may miss it: read again after it.
        for (;;) {
          const queuedBefore = writesQueued;
          await data.whenWritesDone();
          rows = await Promise.all([
            query('SELECT * FROM events ORDER BY date, id'),
            query('SELECT date, html FROM day_notes'),
          ]);
          if (queuedBefore === writesQueued) break;
        }
        if (seq !== loadSeq) return;
        const [eventRows, noteRows] = rows;
        const dayNotes: Record<string, string> = {};
        for (const r of noteRows) dayNotes[String(r.date)] = r.html == null ? '' : String(r.html);
        // Text typed and not yet written wins over the stored one.
        for (const [day, html] of pendingNotes) dayNotes[day] = html;
        set({ events: eventRows.map(eventFromRow), dayNotes, loaded: true });
      },

      setCursor(day) {
        if (isDayKey(day) && day !== get().cursor) set({ cursor: day });
      },

      selectDay(day) {
        if (day === null || isDayKey(day)) set({ selectedDay: day });
      },

      openEvent(occId) {
        deps.showCalendarPage();
        set({ editor: { occId } });
      },

      newEvent(draft) {
        deps.showCalendarPage();
        set({ editor: { draft: { ...draft } } });
      },

      closeEditor() {
        set({ editor: null });
      },

      create(fields) {
        const checked = checkFields(fields);
        if (!checked.ok) {
          fail(checked.error);
          return '';
        }
        const f = checked.fields;
        const at = now();
        const event = withTimes({
          id: newId(),
          title: f.title ?? '',
          date: f.date ?? today(),
          allDay: f.allDay ?? false,
          start: f.start ?? null,
          end: f.end ?? null,
          location: f.location ?? '',
          description: f.description ?? '',
          color: f.color ?? DEFAULT_COLOR,
          reminders: f.reminders ?? null,
          taskId: f.taskId ?? null,
          noteId: f.noteId ?? null,
          repeat: f.repeat ?? null,
          seriesId: null,
          occDate: null,
          cancelled: false,
          createdAt: at,
          updatedAt: at,
        });
        apply([{ before: null, after: event }]);
        return event.id;
      },

      saveOccurrence(o, changes, scope: Scope) {
        const checked = checkFields(changes);
        if (!checked.ok) return fail(checked.error);
        const fields = checked.fields;
        const at = now();
        if (o.series === null) {
          const row = eventOfId(o.id);
          if (!row) return fail(EVENT_MISSING_TEXT);
          const diff = changedFields(row, fields);
          if (!Object.keys(diff).length) return () => {};
          return change([{ before: row, after: withTimes({ ...row, ...diff, updatedAt: at }) }]);
        }
        if (!eventOfId(o.series)) return fail(EVENT_MISSING_TEXT);
        if (scope === 'all') return change(seriesChanges(o, fields, at));
        const { repeat: _repeat, ...own } = changedFields(o, fields);
        if (!Object.keys(own).length) return () => {};
        return change([exceptionChange(o, own, false, at)]);
      },

      deleteOccurrence(o, scope) {
        let rows: RowChange[];
        let text: string;
        if (o.series === null) {
          const row = eventOfId(o.id);
          if (!row) return;
          rows = [{ before: row, after: null }];
          text = deletedText(o.title);
        } else if (scope === 'all') {
          rows = get()
            .events.filter((e) => e.id === o.series || e.seriesId === o.series)
            .map((e) => ({ before: e, after: null }));
          if (!rows.length) return;
          // The series is named as its own row names it, not as an edited day does.
          text = seriesDeletedText(eventOfId(o.series)?.title ?? o.title);
        } else {
          if (!eventOfId(o.series)) return;
          rows = [exceptionChange(o, {}, true, now())];
          text = deletedText(o.title);
        }
        const undo = change(rows);
        deps.showToast(text, 'info', { label: UNDO, run: undo, undo: true });
      },

      duplicate(o) {
        const copy: EventFields = {};
        for (const key of FIELDS) if (key !== 'repeat') (copy as Record<string, unknown>)[key] = o[key];
        const id = get().create(copy);
        if (id) get().openEvent(id);
        return id;
      },

      setDayNote(day, html) {
        if (!isDayKey(day)) return;
        if (get().dayNotes[day] !== html) set((s) => ({ dayNotes: { ...s.dayNotes, [day]: html } }));
        pendingNotes.set(day, html);
        clearTimeout(noteTimers.get(day));
        noteTimers.set(
          day,
          setTimeout(() => writeNotes([day]), DAY_NOTE_SAVE_DELAY_MS),
        );
      },

      flush() {
        writeNotes([...pendingNotes.keys()]);
      },
    };
  });
}

export type CalendarStoreApi = ReturnType<typeof createCalendarStore>;
