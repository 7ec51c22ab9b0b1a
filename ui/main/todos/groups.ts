// Where each to-do shows and in which order, read against a day handed in, so that the page,
// the home card and the badge agree and the day can be moved in tests.

import { parseDay } from '../../shared/format';
import { addDays } from '../store/days';
import type { Todo, TodoGroup } from './types';

/** The day the lists are read on: its key and its local midnight. */
export interface TodoDay {
  today: string;
  midnight: number;
}

export function todoDay(today: string): TodoDay {
  return { today, midnight: parseDay(today).getTime() };
}

/** Done before today → `done`; a to-do done today stays where it was, struck through. */
export function groupOf(todo: Todo, day: TodoDay): TodoGroup {
  if (todo.doneAt !== null && todo.doneAt < day.midnight) return 'done';
  if (todo.due === null) return 'none';
  if (todo.due < day.today) return 'late';
  return todo.due === day.today ? 'today' : 'next';
}

const byPosition = (a: Todo, b: Todo) => a.position - b.position || a.createdAt - b.createdAt;
const byDay = (a: Todo, b: Todo) => (a.due! < b.due! ? -1 : a.due! > b.due! ? 1 : byPosition(a, b));
const byDoneNewest = (a: Todo, b: Todo) => (b.doneAt ?? 0) - (a.doneAt ?? 0) || byPosition(a, b);

const ORDER: Record<TodoGroup, (a: Todo, b: Todo) => number> = {
  late: byPosition,
  today: byPosition,
  next: byDay,
  none: byPosition,
  done: byDoneNewest,
};

export type TodoGroups = Record<TodoGroup, Todo[]>;

/** Every group in its own order (empty groups included). */
export function groupTodos(todos: readonly Todo[], day: TodoDay): TodoGroups {
  const groups: TodoGroups = { late: [], today: [], next: [], none: [], done: [] };
  for (const todo of todos) groups[groupOf(todo, day)].push(todo);
  for (const id of Object.keys(groups) as TodoGroup[]) groups[id].sort(ORDER[id]);
  return groups;
}

/** The manual order of all to-dos, which `reorder` walks. */
export const manualOrder = (todos: readonly Todo[]): Todo[] => [...todos].sort(byPosition);

/** Not done and due today or earlier: the badge beside "To-dos". */
export function pendingCount(todos: readonly Todo[], today: string): number {
  let n = 0;
  for (const t of todos) if (t.doneAt === null && t.due !== null && t.due <= today) n++;
  return n;
}

/** Not done, whatever the day. */
export const openCount = (todos: readonly Todo[]): number => todos.filter((t) => t.doneAt === null).length;

/**
 * The day a dragged to-do takes when dropped into `group`, where `order` is that group's list
 * after the drop (the moved to-do included). Groups that take no drops keep its day.
 */
export function dropDay(group: TodoGroup, order: readonly Todo[], movedId: string, today: string): string | null {
  const at = order.findIndex((t) => t.id === movedId);
  const moved = order[at];
  switch (group) {
    case 'today':
      return today;
    case 'none':
      return null;
    case 'late':
    case 'done':
      return moved?.due ?? null;
    case 'next': {
      const neighbour = order[at - 1] ?? order[at + 1];
      if (neighbour?.due) return neighbour.due;
      if (moved?.due && moved.due > today) return moved.due;
      return addDays(today, 1);
    }
  }
}

/** Groups that take a dragged to-do: never the late ones nor the done ones. */
export const takesDrops = (group: TodoGroup): boolean => group !== 'late' && group !== 'done';

/**
 * Where Ctrl+↑/↓ puts a to-do inside its group: the group's new order, or null when it cannot
 * move (an end of the list, the done group, or in `next` a neighbour of another day).
 */
export function stepOrder(groupList: readonly Todo[], group: TodoGroup, id: string, step: -1 | 1): Todo[] | null {
  if (group === 'done') return null;
  const at = groupList.findIndex((t) => t.id === id);
  const other = groupList[at + step];
  if (at < 0 || !other) return null;
  if (group === 'next' && other.due !== groupList[at]!.due) return null;
  const order = [...groupList];
  order[at] = other;
  order[at + step] = groupList[at]!;
  return order;
}

export const HOME_ROWS = 7;

/** The home card: the open late to-dos, then today's (done ones struck through), at most seven. */
export function homeRows(todos: readonly Todo[], day: TodoDay): { rows: Todo[]; more: number } {
  const groups = groupTodos(todos, day);
  const all = [...groups.late.filter((t) => t.doneAt === null), ...groups.today];
  return { rows: all.slice(0, HOME_ROWS), more: Math.max(0, all.length - HOME_ROWS) };
}
