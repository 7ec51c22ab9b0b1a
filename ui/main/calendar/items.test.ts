import { describe, expect, it } from 'vitest';

import { task } from '../../test/test-tasks';
import type { Todo } from '../todos/types';
import { calendarItems, showFlags, type CalendarItemsInput } from './items';
import { occurrencesIn } from './occurrences';
import type { CalEvent } from './types';
import { testEvent } from '../../test/test-events';

const ev = (fields: Partial<CalEvent> & Pick<CalEvent, 'id' | 'date'>): CalEvent =>
  testEvent({ color: '#e5484d', ...fields });

function todo(fields: Partial<Todo> & Pick<Todo, 'id'>): Todo {
  return { text: fields.id, due: null, time: null, position: 0, doneAt: null, createdAt: 1, updatedAt: 1, ...fields };
}

// Monday 10 March 2025, 12:00 local; working days end at 18:00.
const NOW = new Date(2025, 2, 10, 12).getTime();

function input(over: Partial<CalendarItemsInput> = {}): CalendarItemsInput {
  const events = [
    ev({ id: 'weekly', date: '2025-03-03', repeat: 'weekly', start: '09:00', end: '09:05', location: 'Sala 2' }),
    ev({ id: 'late', date: '2025-03-10', start: '23:50', end: null, title: '' }),
    ev({ id: 'feira', date: '2025-03-10', allDay: true, start: null, end: null, title: 'Feira' }),
    ev({ id: 'fora', date: '2025-03-20' }),
  ];
  return {
    occurrences: occurrencesIn(events, '2025-03-09', '2025-03-11'),
    tasks: [
      task({ id: 'ta', title: 'Logo', dueDate: '2025-03-10', dueTime: '09:00', clientId: 'c1' }),
      task({ id: 'tb', title: 'Cartaz', dueDate: '2025-03-10', clientId: 'gone' }),
      task({ id: 'tc', title: 'Site', dueDate: '2025-03-09', statusId: 'st-done', clientId: 'c1' }),
      task({ id: 'td', title: 'Antiga', dueDate: '2025-03-10', archivedAt: 5 }),
      task({ id: 'te', title: 'Sem prazo' }),
    ],
    doneStatusIds: new Set(['st-done']),
    clients: [{ id: 'c1', color: '#4cb877' }],
    todos: [
      todo({ id: 'x', text: 'Ligar', due: '2025-03-10', time: '09:00' }),
      todo({ id: 'v', text: 'Abrir', due: '2025-03-10', time: '09:00', doneAt: 2 }),
      todo({ id: 'y', text: 'Pagar', due: '2025-03-09', doneAt: 3 }),
      todo({ id: 'z', text: 'Comprar', due: '2025-03-11', time: '08:00' }),
      todo({ id: 'w', text: 'Sem dia' }),
    ],
    show: { event: true, task: true, todo: true },
    from: '2025-03-09',
    to: '2025-03-11',
    now: NOW,
    endOfDay: '18:00',
    ...over,
  };
}

const brief = (list: ReturnType<typeof calendarItems>) =>
  list.map(
    (i) =>
      `${i.day} ${i.kind}:${i.id} ${i.allDay ? 'dia' : `${i.start}-${i.end}`}${i.done ? ' feito' : ''}${i.overdue ? ' atrasado' : ''}`,
  );

describe('calendar items', () => {
  it('lists events, tasks and to-dos in one order with their places and marks', () => {
    expect(brief(calendarItems(input()))).toEqual([
      '2025-03-09 task:tc dia feito',
      '2025-03-09 todo:y dia feito',
      '2025-03-10 event:feira dia',
      // Open, and the working day has not ended yet.
      '2025-03-10 task:tb dia',
      // At the same start: open before done, then events, tasks, to-dos.
      '2025-03-10 event:weekly:2025-03-10 540-555',
      '2025-03-10 task:ta 540-570 atrasado',
      '2025-03-10 todo:x 540-570 atrasado',
      '2025-03-10 todo:v 540-570 feito',
      '2025-03-10 event:late 1430-1445',
      '2025-03-11 todo:z 480-510',
    ]);
  });

  it('colours tasks by client, names untitled events, marks repeating ones', () => {
    const byId = new Map(calendarItems(input()).map((i) => [i.id, i]));
    expect(byId.get('ta')?.color).toBe('#4cb877');
    expect(byId.get('tb')?.color).toBe('#8b8d98');
    expect(byId.get('late')).toMatchObject({ title: 'Evento sem título', repeating: false, color: '#e5484d' });
    expect(byId.get('weekly:2025-03-10')).toMatchObject({ title: 'weekly', repeating: true, location: 'Sala 2' });
  });

  it('marks a whole-day task overdue from the end of the working day', () => {
    const at = (h: number, m = 0) => calendarItems(input({ now: new Date(2025, 2, 10, h, m).getTime() }));
    expect(at(17, 59).find((i) => i.id === 'tb')?.overdue).toBe(false);
    expect(at(18).find((i) => i.id === 'tb')?.overdue).toBe(true);
    expect(
      calendarItems(input({ endOfDay: '20:00', now: new Date(2025, 2, 10, 19).getTime() })).find((i) => i.id === 'tb')
        ?.overdue,
    ).toBe(false);
  });

  it.each([
    [{ event: false, task: true, todo: true }, ['task', 'todo']],
    [{ event: true, task: false, todo: true }, ['event', 'todo']],
    [{ event: true, task: true, todo: false }, ['event', 'task']],
  ])('leaves out the kinds hidden by %j', (show, kinds) => {
    expect([...new Set(calendarItems(input({ show })).map((i) => i.kind))].sort()).toEqual(kinds);
  });
});

it.each([
  [{}, { event: true, task: true, todo: true }],
  [{ 'calendar.show': { task: false } }, { event: true, task: false, todo: true }],
  [{ 'calendar.show': { event: 0, todo: false } }, { event: true, task: true, todo: false }],
  [{ 'calendar.show': 'nada' }, { event: true, task: true, todo: true }],
])('reads calendar.show %j', (settings, want) => {
  expect(showFlags(settings)).toEqual(want);
});
