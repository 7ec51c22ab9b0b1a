// What dropping, resizing or recolouring an item on the calendar does to the thing behind it,
// with the toast that offers to put it back.

import { UNDO } from '../tasks/texts';
import { timeOf } from '../store/times';
import type { CalendarPageDeps } from './context';
import { movedEnd, movedLength } from './grid';
import { resolveOccurrence } from './occurrences';
import { askScope } from './ScopeDialog';
import { colourText, eventMovedText, resizedText, SCOPE_MOVE, taskMovedText, todoMovedText } from './texts';
import { UNTITLED, type CalendarItem, type EventFields, type Occurrence } from './types';

/** Where an item lands: its day keeping its time (month view), the whole-day row, or a time. */
export type Drop =
  { day: string; at: 'keep' } | { day: string; at: 'allDay' } | { day: string; at: 'time'; start: number };

const undoAction = (run: () => void) => ({ label: UNDO, run, undo: true });

/** The changes that actually differ from the occurrence. */
function realChanges(occ: Occurrence, changes: EventFields): EventFields {
  const out: EventFields = {};
  for (const [key, value] of Object.entries(changes) as [keyof EventFields, unknown][])
    if (JSON.stringify(occ[key]) !== JSON.stringify(value)) (out as Record<string, unknown>)[key] = value;
  return out;
}

/** Saves changes of an occurrence, asking the scope first for a repeating one; the undo, or null. */
async function changeEvent(
  deps: CalendarPageDeps,
  occ: Occurrence,
  changes: EventFields,
): Promise<(() => void) | null> {
  const real = realChanges(occ, changes);
  if (!Object.keys(real).length) return null;
  let scope: 'one' | 'all' = 'one';
  if (occ.series) {
    const asked = await askScope(SCOPE_MOVE);
    if (!asked) return null;
    scope = asked;
  }
  return deps.calendar.getState().saveOccurrence(occ, real, scope);
}

export async function moveItem(deps: CalendarPageDeps, item: CalendarItem, drop: Drop): Promise<void> {
  const time = drop.at === 'time' ? timeOf(drop.start) : null;
  const toast = deps.main.getState().showToast;
  if (item.kind === 'event') {
    const occ = resolveOccurrence(deps.calendar.getState().events, item.id);
    if (!occ) return;
    const changes: EventFields =
      drop.at === 'keep'
        ? { date: drop.day }
        : drop.at === 'allDay'
          ? { date: drop.day, allDay: true, start: null, end: null }
          : { date: drop.day, allDay: false, start: time, end: timeOf(movedEnd(drop.start, movedLength(item))) };
    const undo = await changeEvent(deps, occ, changes);
    if (undo) toast(eventMovedText(occ.title || UNTITLED, drop.day, time), 'info', undoAction(undo));
    return;
  }
  if (item.kind === 'task') {
    const main = deps.main.getState();
    const task = main.tasks.find((t) => t.id === item.id);
    if (!task) return;
    const patch = {
      dueDate: drop.day,
      dueTime: drop.at === 'keep' ? task.dueTime : time,
    };
    if (patch.dueDate === task.dueDate && patch.dueTime === task.dueTime) return;
    const before = { dueDate: task.dueDate, dueTime: task.dueTime };
    main.patchTask(task.id, patch);
    toast(
      taskMovedText(task.title, drop.day, time),
      'info',
      undoAction(() => deps.main.getState().patchTask(task.id, before)),
    );
    return;
  }
  const todos = deps.todos.getState();
  const todo = todos.todos.find((t) => t.id === item.id);
  if (!todo) return;
  const nextTime = drop.at === 'keep' ? todo.time : time;
  if (todo.due === drop.day && todo.time === nextTime) return;
  const before = { due: todo.due, time: todo.time };
  todos.setDue(todo.id, drop.day);
  if (deps.todos.getState().todos.find((t) => t.id === todo.id)?.time !== nextTime) todos.setTime(todo.id, nextTime);
  toast(
    todoMovedText(todo.text, drop.day, time),
    'info',
    undoAction(() => {
      const s = deps.todos.getState();
      s.setDue(todo.id, before.due);
      if (before.due) s.setTime(todo.id, before.time);
    }),
  );
}

export async function resizeEvent(deps: CalendarPageDeps, item: CalendarItem, end: number): Promise<void> {
  const occ = resolveOccurrence(deps.calendar.getState().events, item.id);
  if (!occ || occ.allDay) return;
  const text = timeOf(end);
  const undo = await changeEvent(deps, occ, { end: text });
  if (undo) deps.main.getState().showToast(resizedText(occ.title || UNTITLED, text), 'info', undoAction(undo));
}

export async function recolourEvent(deps: CalendarPageDeps, occ: Occurrence, color: string): Promise<void> {
  const undo = await changeEvent(deps, occ, { color });
  if (undo) deps.main.getState().showToast(colourText(occ.title || UNTITLED, color), 'info', undoAction(undo));
}
