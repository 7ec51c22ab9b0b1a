import { describe, expect, it } from 'vitest';

import { taskReminderItems, todoReminderItems } from './sources';
import { distanceWords, reminderBody } from './texts';
import type { ReminderItem } from './registry';

const at = (d: number, h: number, m = 0) => new Date(2025, 2, d, h, m).getTime();
const NOW = at(10, 9); // Monday 10 March 2025, 09:00

describe('notification body', () => {
  const item = (dueAt: number, extra: Partial<ReminderItem> = {}): ReminderItem => ({
    key: 'k',
    title: 't',
    dueAt,
    allDay: false,
    link: 'abrir/tarefas',
    ...extra,
  });
  it.each([
    [item(at(11, 10), { detail: 'Cliente' }), 'Vence em 1 dia · amanhã às 10:00 — Cliente'],
    [item(at(10, 12)), 'Vence em 3 horas · hoje às 12:00'],
    [item(at(10, 10)), 'Vence em 1 hora · hoje às 10:00'],
    [item(at(10, 9, 0) + 20_000), 'Vence em 1 min · hoje às 09:00'],
    [item(at(10, 9, 45)), 'Vence em 45 min · hoje às 09:45'],
    [item(at(10, 8)), 'Venceu · hoje às 08:00'],
    [item(at(9, 18), { allDay: true }), 'Venceu · ontem, fim do dia (18:00)'],
    [item(at(14, 18), { allDay: true }), 'Vence em 4 dias · sex, 14/03, fim do dia (18:00)'],
    [item(at(4, 10)), 'Venceu · ter, 04/03 às 10:00'],
    [item(at(10, 9, 30), { kind: 'event', detail: 'Sala 2' }), 'Começa em 30 min · hoje às 09:30 — Sala 2'],
    [item(at(10, 8, 30), { kind: 'event' }), 'Começou · hoje às 08:30'],
    [item(at(15, 9), { kind: 'event', allDay: true }), 'Começa em 5 dias · sáb, 15/03, dia inteiro'],
  ])('case %#', (reminder, body) => {
    expect(reminderBody(reminder, NOW, '18:00')).toBe(body);
  });

  it.each([
    [29.4 * 60_000, 'em 29 min'],
    [59.4 * 60_000, 'em 59 min'],
    [90 * 60_000, 'em 2 horas'],
    [23.4 * 3_600_000, 'em 23 horas'],
    [36 * 3_600_000, 'em 2 dias'],
  ])('distance %d ms reads %s', (ms, words) => {
    expect(distanceWords(ms)).toBe(words);
  });
});

describe('built-in sources', () => {
  const base = {
    title: 'Logo',
    typeId: null,
    clientId: null,
    projectId: null,
    statusId: 'st-todo',
    dueTime: null,
    archivedAt: null,
  };
  const statuses = [
    { id: 'st-todo', name: 'A fazer', color: '', position: 0, kind: 'todo', custom: false },
    { id: 'st-done', name: 'Concluído', color: '', position: 1, kind: 'done', custom: false },
  ] as never;

  it('open tasks with a deadline, titled with their type and detailed with their client', () => {
    const tasks = [
      { ...base, id: 'a', dueDate: '2025-03-11', dueTime: '10:00', typeId: 'ty', clientId: 'cl' },
      { ...base, id: 'b', dueDate: '2025-03-12' },
      { ...base, id: 'c', dueDate: null },
      { ...base, id: 'd', dueDate: '2025-03-12', statusId: 'st-done' },
      { ...base, id: 'e', dueDate: '2025-03-12', archivedAt: 1 },
    ] as never;
    const items = taskReminderItems({
      tasks,
      statuses,
      types: [{ id: 'ty', name: 'Post', position: 0 }],
      clients: [{ id: 'cl', name: 'Acme', color: '', archived: false, createdAt: 0 }],
      endOfDay: '17:30',
    });
    expect(items).toEqual([
      {
        key: 'task:a',
        title: 'Post · Logo',
        detail: 'Acme',
        dueAt: at(11, 10),
        allDay: false,
        link: 'abrir/tarefa/a',
      },
      { key: 'task:b', title: 'Logo', dueAt: at(12, 17, 30), allDay: true, link: 'abrir/tarefa/b' },
    ]);
  });

  it('to-dos with a day and a time that are not done', () => {
    const todo = { text: 'Ligar', position: 0, createdAt: 0, updatedAt: 0, doneAt: null };
    const items = todoReminderItems([
      { ...todo, id: 'a', due: '2025-03-10', time: '14:15' },
      { ...todo, id: 'b', due: '2025-03-10', time: null },
      { ...todo, id: 'c', due: '2025-03-10', time: '14:15', doneAt: 5 },
    ]);
    expect(items).toEqual([
      { key: 'todo:a', title: 'Ligar', detail: 'To-do', dueAt: at(10, 14, 15), allDay: false, link: 'abrir/todo/a' },
    ]);
  });
});
