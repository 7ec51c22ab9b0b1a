// The reminders' own sources: open tasks with a deadline and to-dos with a due time.

import { deadlineInstant, validClock } from '../store/facts';
import type { Client, Status, Task, TaskType } from '../store/types';
import type { Todo } from '../todos/types';
import type { ReminderItem } from './registry';

export interface TaskFacts {
  tasks: readonly Task[];
  statuses: readonly Status[];
  types: readonly TaskType[];
  clients: readonly Client[];
  endOfDay: string;
}

/** Every task with a deadline that is neither archived nor in a "done" column. */
export function taskReminderItems({ tasks, statuses, types, clients, endOfDay }: TaskFacts): ReminderItem[] {
  const done = new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  const typeName = new Map(types.map((t) => [t.id, t.name]));
  const clientName = new Map(clients.map((c) => [c.id, c.name]));
  const items: ReminderItem[] = [];
  for (const task of tasks) {
    if (!task.dueDate || task.archivedAt !== null || done.has(task.statusId)) continue;
    const type = task.typeId ? typeName.get(task.typeId) : undefined;
    const item: ReminderItem = {
      key: `task:${task.id}`,
      title: type ? `${type} · ${task.title}` : task.title,
      dueAt: deadlineInstant(task.dueDate, task.dueTime, endOfDay),
      allDay: validClock(task.dueTime) === null,
      link: `abrir/tarefa/${task.id}`,
    };
    const client = task.clientId ? clientName.get(task.clientId) : undefined;
    if (client) item.detail = client;
    items.push(item);
  }
  return items;
}

/** Every open to-do with a due day and a time. */
export function todoReminderItems(todos: readonly Todo[]): ReminderItem[] {
  return todos
    .filter((t) => t.due !== null && validClock(t.time) !== null && t.doneAt === null)
    .map((t) => ({
      key: `todo:${t.id}`,
      title: t.text,
      detail: 'To-do',
      dueAt: deadlineInstant(t.due!, t.time, '00:00'),
      allDay: false,
      link: `abrir/todo/${t.id}`,
    }));
}
