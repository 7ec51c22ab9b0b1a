import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createTodoStore } from '../todos/store';
import type { ToastAction } from '../store/types';
import type { CalendarPageDeps } from './context';
import { moveItem, resizeEvent, type Drop } from './moves';
import { resolveOccurrence } from './occurrences';
import { createCalendarStore } from './store';
import type { CalendarItem } from './types';

let t: TestStore;
let deps: CalendarPageDeps;
let toasts: Array<{ text: string; action?: ToastAction }>;

beforeEach(async () => {
  pinClock(); // Monday 10 March 2025, 09:00
  t = await storeOnDb();
  toasts = [];
  const showToast = (text: string, _tone?: 'info' | 'error', action?: ToastAction) => toasts.push({ text, action });
  t.store.setState({ showToast });
  const calendar = createCalendarStore(t.data, { showToast, showCalendarPage: () => undefined });
  const todos = createTodoStore(t.data, {
    showToast,
    showTodosPage: () => undefined,
    newTask: () => undefined,
  });
  await Promise.all([calendar.getState().load(), todos.getState().load()]);
  deps = {
    calendar,
    main: t.store,
    todos,
    notebook: null as never,
    openTodo: () => undefined,
    todoMenu: () => undefined,
  };
});
afterEach(() => setClock());

const item = (kind: CalendarItem['kind'], id: string, patch: Partial<CalendarItem> = {}): CalendarItem => ({
  kind,
  id,
  day: '2025-03-10',
  allDay: false,
  start: 600,
  end: 660,
  title: 'x',
  color: '#3b9eff',
  done: false,
  overdue: false,
  ...patch,
});

/** The event's stored row, as the page's next load would read it. */
async function eventRow(id: string) {
  await t.settle();
  const [row] = await t.rows<Record<string, unknown>>(
    'SELECT date, all_day, start_time, end_time FROM events WHERE id = $1',
    [id],
  );
  return row;
}

describe('dropping an event', () => {
  it.each<[string, { allDay?: boolean; start?: string; end?: string }, Drop, Record<string, unknown>, string]>([
    [
      'at a time on another day keeps its length',
      { start: '10:00', end: '11:30' },
      { day: '2025-03-12', at: 'time', start: 14 * 60 },
      { date: '2025-03-12', all_day: 0, start_time: '14:00', end_time: '15:30' },
      '“Reunião”: qua às 14:00',
    ],
    [
      'a whole-day event on the grid lasts an hour',
      { allDay: true },
      { day: '2025-03-10', at: 'time', start: 8 * 60 },
      { date: '2025-03-10', all_day: 0, start_time: '08:00', end_time: '09:00' },
      '“Reunião”: hoje às 08:00',
    ],
    [
      'into the whole-day row loses its times',
      { start: '10:00', end: '11:00' },
      { day: '2025-03-11', at: 'allDay' },
      { date: '2025-03-11', all_day: 1, start_time: null, end_time: null },
      '“Reunião”: amanhã',
    ],
    [
      'on another day of the month keeps its times',
      { start: '10:00', end: '11:00' },
      { day: '2025-03-20', at: 'keep' },
      { date: '2025-03-20', all_day: 0, start_time: '10:00', end_time: '11:00' },
      '“Reunião”: 20 mar',
    ],
  ])('%s, and "Desfazer" puts it back', async (_, fields, drop, stored, toast) => {
    const id = deps.calendar.getState().create({ title: 'Reunião', date: '2025-03-10', ...fields });
    const before = await eventRow(id);
    const occ = resolveOccurrence(deps.calendar.getState().events, id)!;
    await moveItem(deps, item('event', id, { allDay: occ.allDay, start: 600, end: occ.allDay ? 600 : 690 }), drop);
    expect(await eventRow(id)).toEqual(stored);
    expect(toasts.map((x) => x.text)).toEqual([toast]);
    toasts[0]!.action!.run();
    expect(await eventRow(id)).toEqual(before);
  });

  it('does nothing, and says nothing, when it lands where it was', async () => {
    const id = deps.calendar.getState().create({ title: 'Reunião', date: '2025-03-10', start: '10:00', end: '11:00' });
    await moveItem(deps, item('event', id), { day: '2025-03-10', at: 'time', start: 600 });
    expect(toasts).toEqual([]);
  });

  it('resizes to the new end, never past 23:59', async () => {
    const id = deps.calendar.getState().create({ title: 'Plantão', date: '2025-03-10', start: '22:00', end: '23:00' });
    await resizeEvent(deps, item('event', id, { start: 22 * 60, end: 23 * 60 }), 23 * 60 + 59);
    expect(await eventRow(id)).toMatchObject({ start_time: '22:00', end_time: '23:59' });
    expect(toasts.map((x) => x.text)).toEqual(['“Plantão”: até 23:59']);
  });
});

describe('dropping a task or a to-do', () => {
  it('gives a task the new deadline and time, and "Desfazer" restores both', async () => {
    const id = t.s.createTask({ title: 'Capa', dueDate: '2025-03-10', dueTime: '18:00' });
    await moveItem(deps, item('task', id), { day: '2025-03-13', at: 'time', start: 9 * 60 + 30 });
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({ dueDate: '2025-03-13', dueTime: '09:30' });
    expect(toasts.map((x) => x.text)).toEqual(['Prazo de “Capa”: qui 09:30']);
    toasts[0]!.action!.run();
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({ dueDate: '2025-03-10', dueTime: '18:00' });
  });

  it.each<[string, Drop, { due: string; time: string | null }, string]>([
    [
      'to another day keeps its time',
      { day: '2025-03-14', at: 'keep' },
      { due: '2025-03-14', time: '16:00' },
      '“Pagar boleto”: sex',
    ],
    [
      'into the whole-day row loses its time',
      { day: '2025-03-10', at: 'allDay' },
      { due: '2025-03-10', time: null },
      '“Pagar boleto”: Hoje',
    ],
    [
      'at a time takes it',
      { day: '2025-03-11', at: 'time', start: 7 * 60 },
      { due: '2025-03-11', time: '07:00' },
      '“Pagar boleto”: Amanhã 07:00',
    ],
  ])('moves a to-do %s, and "Desfazer" puts it back', async (_, drop, expected, toast) => {
    const todos = deps.todos.getState();
    const id = todos.add('Pagar boleto', '2025-03-10', '16:00')!;
    await moveItem(deps, item('todo', id), drop);
    expect(deps.todos.getState().todos.find((x) => x.id === id)).toMatchObject(expected);
    expect(toasts.map((x) => x.text)).toEqual([toast]);
    toasts[0]!.action!.run();
    expect(deps.todos.getState().todos.find((x) => x.id === id)).toMatchObject({ due: '2025-03-10', time: '16:00' });
  });
});
