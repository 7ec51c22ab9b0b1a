// What the calendar views draw for a range of days: event occurrences, task deadlines and dated
// to-dos, in one list and one order.

import { deadlineInstant } from '../store/facts';
import { minutesOf } from '../store/times';
import type { Client, Task } from '../store/types';
import type { Todo } from '../todos/types';
import { TITLE_ORDER } from './occurrences';
import { UNTITLED, type CalendarItem, type Occurrence } from './types';

/** Tasks without a client and to-dos have no colour of their own. */
export const NEUTRAL_COLOR = '#8b8d98';
/** Timed tasks and to-dos take this much room in the grid. */
export const POINT_LENGTH_MIN = 30;
export const MIN_EVENT_LENGTH_MIN = 15;

export interface ShowFlags {
  event: boolean;
  task: boolean;
  todo: boolean;
}

/** `calendar.show`: each kind is shown unless set to false. */
export function showFlags(settings: Record<string, unknown>): ShowFlags {
  const value = settings['calendar.show'];
  const flags = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return { event: flags.event !== false, task: flags.task !== false, todo: flags.todo !== false };
}

export interface CalendarItemsInput {
  occurrences: readonly Occurrence[];
  tasks: readonly Task[];
  /** Columns whose kind is `done`. */
  doneStatusIds: ReadonlySet<string>;
  clients: readonly Pick<Client, 'id' | 'color'>[];
  todos: readonly Todo[];
  show: ShowFlags;
  from: string;
  to: string;
  now: number;
  /** `tasks.endOfDay`, the deadline of days without a time. */
  endOfDay: string;
}

const KIND_ORDER: Record<CalendarItem['kind'], number> = { event: 0, task: 1, todo: 2 };

function byShowing(a: CalendarItem, b: CalendarItem): number {
  if (a.day !== b.day) return a.day < b.day ? -1 : 1;
  if (a.allDay !== b.allDay) return a.allDay ? -1 : 1;
  if (!a.allDay && a.start !== b.start) return a.start - b.start;
  if (a.done !== b.done) return a.done ? 1 : -1;
  if (a.kind !== b.kind) return KIND_ORDER[a.kind] - KIND_ORDER[b.kind];
  return TITLE_ORDER.compare(a.title, b.title);
}

/** A day and an optional time as a grid item's place: timed ones last `length` minutes. */
function placed(time: string | null, length: number) {
  const start = minutesOf(time);
  return start === null ? { allDay: true, start: 0, end: 0 } : { allDay: false, start, end: start + length };
}

export function calendarItems(input: CalendarItemsInput): CalendarItem[] {
  const { from, to, now, endOfDay, show } = input;
  const inRange = (day: string | null): day is string => !!day && day >= from && day <= to;
  const items: CalendarItem[] = [];

  if (show.event)
    for (const o of input.occurrences) {
      if (!inRange(o.date)) continue;
      const start = o.allDay ? 0 : (minutesOf(o.start) ?? 0);
      const end = o.allDay ? 0 : Math.max(minutesOf(o.end) ?? start, start + MIN_EVENT_LENGTH_MIN);
      items.push({
        kind: 'event',
        id: o.occId,
        day: o.date,
        allDay: o.allDay,
        start,
        end,
        title: o.title.trim() || UNTITLED,
        color: o.color,
        done: false,
        overdue: false,
        location: o.location,
        repeating: o.series !== null,
      });
    }

  if (show.task) {
    const colors = new Map(input.clients.map((c) => [c.id, c.color]));
    for (const t of input.tasks) {
      if (t.archivedAt !== null || !inRange(t.dueDate)) continue;
      const done = input.doneStatusIds.has(t.statusId);
      items.push({
        kind: 'task',
        id: t.id,
        day: t.dueDate,
        ...placed(t.dueTime, POINT_LENGTH_MIN),
        title: t.title,
        color: (t.clientId && colors.get(t.clientId)) || NEUTRAL_COLOR,
        done,
        overdue: !done && now >= deadlineInstant(t.dueDate, t.dueTime, endOfDay),
      });
    }
  }

  if (show.todo)
    for (const t of input.todos) {
      if (!inRange(t.due)) continue;
      const done = t.doneAt !== null;
      items.push({
        kind: 'todo',
        id: t.id,
        day: t.due,
        ...placed(t.time, POINT_LENGTH_MIN),
        title: t.text,
        color: NEUTRAL_COLOR,
        done,
        overdue: !done && now >= deadlineInstant(t.due, t.time, endOfDay),
      });
    }

  return items.sort(byShowing);
}
