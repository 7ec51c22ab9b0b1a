// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import type { NewTaskFields, ToastAction } from '../store/types';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import {
  createTodoStore,
  DAY_CHECK_MS,
  DONE_KEPT_MS,
  prepareTodosQuit,
  TODO_DELETE_DELAY_MS,
  type TodoStoreApi,
} from './store';
import type { Todo } from './types';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let todos: TodoStoreApi;
let toasts: Array<{ text: string; tone?: string; action?: ToastAction }>;
let calls: string[];
let newTasks: Array<{ defaults: NewTaskFields; onCreated: (id: string) => void }>;
/** Every statement the store wrote, with its parameters. */
let written: Array<[string, unknown[]]>;

function makeStore() {
  const data = {
    ...t.data,
    exec: (sql: string, params: readonly unknown[] = []) => {
      written.push([sql.replace(/\s+/g, ' '), [...params]]);
      return t.data.exec(sql, params);
    },
  };
  return createTodoStore(data, {
    showToast: (text, tone, action) => toasts.push({ text, tone, action }),
    showTodosPage: () => calls.push('página'),
    newTask: (defaults, onCreated) => newTasks.push({ defaults, onCreated }),
  });
}

const DAY_MS = 86_400_000;

beforeEach(async () => {
  // 10 March 2025 (a Monday), 09:00.
  clock = pinClock();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  t = await storeOnDb();
  toasts = [];
  calls = [];
  newTasks = [];
  written = [];
  todos = makeStore();
  await s().load();
  written = [];
});
afterEach(() => {
  vi.useRealTimers();
  setClock();
});

const s = () => todos.getState();
const todo = (id: string) => s().todos.find((x) => x.id === id);
const rowOf = async (id: string) => (await t.rows('SELECT * FROM todos WHERE id = $1', [id]))[0];
const sqlSince = async () => {
  await t.settle();
  const out = written;
  written = [];
  return out;
};

/** A second store on the same database reads exactly what this one holds. */
async function expectReloadToMatch() {
  await t.settle();
  const other = makeStore();
  await other.getState().load();
  const byId = (a: Todo, b: Todo) => a.id.localeCompare(b.id);
  expect([...other.getState().todos].sort(byId)).toEqual([...s().todos].sort(byId));
  expect(t.writeErrors).toEqual([]);
}

describe('adding', () => {
  it('trims, puts each new to-do first in the manual order and keeps a time only with a day', async () => {
    await t.db.execute(
      "INSERT INTO todos (id, text, position, created_at, updated_at) VALUES ('x', 'X', 4, 1, 1), ('y', 'Y', 2.5, 1, 1)",
    );
    await s().load();
    written = [];
    const a = s().add('  Comprar tinta  ', '2025-03-10', '9:30')!;
    expect(todo(a)).toMatchObject({
      text: 'Comprar tinta',
      due: '2025-03-10',
      time: '09:30',
      position: -1,
      doneAt: null,
    });
    clock.advance(1000);
    const b = s().add('Ligar', null, '10:00')!;
    expect(todo(b)).toMatchObject({ due: null, time: null, position: -2, createdAt: clock.now });
    expect(await sqlSince()).toEqual([
      [
        'INSERT INTO todos (id, text, due, due_time, position, done_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, NULL, $6, $7)',
        [a, 'Comprar tinta', '2025-03-10', '09:30', -1, clock.now - 1000, clock.now - 1000],
      ],
      [
        'INSERT INTO todos (id, text, due, due_time, position, done_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, NULL, $6, $7)',
        [b, 'Ligar', null, null, -2, clock.now, clock.now],
      ],
    ]);
    await expectReloadToMatch();
  });

  it.each([
    ['empty text', '   ', null, null],
    ['a day that does not exist', 'A', '2025-02-30', null],
    ['a time that is not one', 'A', '2025-03-10', '25:00'],
  ])('adds nothing for %s', async (_, text, due, time) => {
    expect(s().add(text, due, time)).toBeNull();
    expect(s().todos).toEqual([]);
    expect(await sqlSince()).toEqual([]);
  });
});

describe('changing a to-do', () => {
  let id: string;
  beforeEach(async () => {
    id = s().add('Revisar briefing', '2025-03-12', '15:00')!;
    await sqlSince();
    clock.advance(5000);
  });

  it.each<[string, (id: string) => void, Partial<Todo> | null, [string, unknown[]] | null]>([
    [
      'new text, trimmed',
      (id) => s().setText(id, ' Revisar contrato '),
      { text: 'Revisar contrato' },
      ['UPDATE todos SET text = $2, updated_at = $3 WHERE id = $1', ['Revisar contrato']],
    ],
    ['same text', (id) => s().setText(id, 'Revisar briefing  '), null, null],
    ['empty text', (id) => s().setText(id, '  '), null, null],
    [
      'another day keeps the time',
      (id) => s().setDue(id, '2025-03-14'),
      { due: '2025-03-14', time: '15:00' },
      ['UPDATE todos SET due = $2, updated_at = $3 WHERE id = $1', ['2025-03-14']],
    ],
    [
      'no day clears the time',
      (id) => s().setDue(id, null),
      { due: null, time: null },
      ['UPDATE todos SET due = $2, due_time = $3, updated_at = $4 WHERE id = $1', [null, null]],
    ],
    ['same day', (id) => s().setDue(id, '2025-03-12'), null, null],
    ['a bad day', (id) => s().setDue(id, '12/03/2025'), null, null],
    [
      'a new time',
      (id) => s().setTime(id, '8:05'),
      { time: '08:05' },
      ['UPDATE todos SET due_time = $2, updated_at = $3 WHERE id = $1', ['08:05']],
    ],
    [
      'no time',
      (id) => s().setTime(id, null),
      { time: null },
      ['UPDATE todos SET due_time = $2, updated_at = $3 WHERE id = $1', [null]],
    ],
    ['same time', (id) => s().setTime(id, '15:00'), null, null],
    ['a bad time', (id) => s().setTime(id, '15h'), null, null],
    [
      'done',
      (id) => s().toggle(id),
      { doneAt: 0 },
      ['UPDATE todos SET done_at = $2, updated_at = $3 WHERE id = $1', [0]],
    ],
  ])('%s', async (_, act, fields, sql) => {
    const before = todo(id)!;
    act(id);
    const stamp = clock.now;
    const expected = fields && ('doneAt' in fields ? { ...fields, doneAt: stamp } : fields);
    expect(todo(id)).toEqual(expected ? { ...before, ...expected, updatedAt: stamp } : before);
    const params = sql && sql[1].map((p) => (p === 0 ? stamp : p));
    expect(await sqlSince()).toEqual(sql ? [[sql[0], [id, ...params!, stamp]]] : []);
    await expectReloadToMatch();
  });

  it('a time needs a day', async () => {
    const loose = s().add('Sem dia')!;
    await sqlSince();
    s().setTime(loose, '10:00');
    expect(todo(loose)!.time).toBeNull();
    expect(await sqlSince()).toEqual([]);
  });

  it('toggling twice reopens it', async () => {
    s().toggle(id);
    s().toggle(id);
    expect(todo(id)!.doneAt).toBeNull();
    await t.settle();
    expect((await rowOf(id))!.done_at).toBeNull();
  });
});

describe('reordering', () => {
  it('gives the given ids the slots they held, writes the changed positions and the new day', async () => {
    // Manual order: e d c b a (each add goes first).
    const [a, b, c, d, e] = ['A', 'B', 'C', 'D', 'E'].map((x, i) =>
      s().add(x, i < 2 ? '2025-03-14' : '2025-03-10', i === 2 ? '11:00' : null),
    ) as string[];
    await sqlSince();
    clock.advance(1000);
    // c (Hoje) dropped into Próximos between b and a (Friday): the group's new order.
    s().reorder([b!, c!, a!], c!, '2025-03-14');
    expect(todo(c!)).toMatchObject({ due: '2025-03-14', time: '11:00', updatedAt: clock.now });
    const order = [...s().todos].sort((x, y) => x.position - y.position).map((x) => x.text);
    expect(order).toEqual(['E', 'D', 'B', 'C', 'A']);
    expect(await sqlSince()).toEqual([
      ['UPDATE todos SET position = $2 WHERE id = $1', [e, 0]],
      ['UPDATE todos SET position = $2 WHERE id = $1', [d, 1]],
      ['UPDATE todos SET position = $2 WHERE id = $1', [b, 2]],
      ['UPDATE todos SET position = $2 WHERE id = $1', [c, 3]],
      ['UPDATE todos SET position = $2 WHERE id = $1', [a, 4]],
      ['UPDATE todos SET due = $2, updated_at = $3 WHERE id = $1', [c, '2025-03-14', clock.now]],
    ]);
    // Then onto "Sem data": its time goes with the day; only what changed is written.
    s().reorder([c!], c!, null);
    expect(todo(c!)).toMatchObject({ due: null, time: null });
    expect(await sqlSince()).toEqual([
      ['UPDATE todos SET due = $2, due_time = $3, updated_at = $4 WHERE id = $1', [c, null, null, clock.now]],
    ]);
    // The same order again changes nothing.
    s().reorder([e!, d!], e!, '2025-03-10');
    expect(await sqlSince()).toEqual([]);
    await expectReloadToMatch();
  });
});

describe('deleting', () => {
  it('removes at once, deletes for good after 7 s, and "Desfazer" before that keeps it', async () => {
    const a = s().add('A', '2025-03-10')!;
    const b = s().add('B')!;
    await sqlSince();
    s().setEditing(a);
    s().trash(a);
    expect(s().todos.map((x) => x.id)).toEqual([b]);
    expect(s().editingId).toBeNull();
    expect(toasts).toEqual([
      { text: 'To-do excluído', tone: 'info', action: { label: 'Desfazer', run: expect.any(Function), undo: true } },
    ]);
    // A reload meanwhile does not bring it back.
    await s().load();
    expect(s().todos.map((x) => x.id)).toEqual([b]);
    vi.advanceTimersByTime(TODO_DELETE_DELAY_MS - 1);
    toasts[0]!.action!.run();
    expect(todo(a)).toMatchObject({ text: 'A', due: '2025-03-10' });
    vi.advanceTimersByTime(TODO_DELETE_DELAY_MS);
    expect(await rowOf(a)).toBeDefined();
    await sqlSince();

    s().trash(b);
    await t.settle();
    expect(await rowOf(b)).toBeDefined();
    vi.advanceTimersByTime(TODO_DELETE_DELAY_MS);
    expect(await sqlSince()).toEqual([['DELETE FROM todos WHERE id = $1', [b]]]);
    // Undoing too late changes nothing.
    toasts[1]!.action!.run();
    expect(todo(b)).toBeUndefined();
    await expectReloadToMatch();
  });

  it('quitting deletes the pending ones now', async () => {
    const a = s().add('A')!;
    const b = s().add('B')!;
    s().trash(a);
    s().trash(b);
    await prepareTodosQuit(todos, t.data);
    expect(await t.rows('SELECT id FROM todos')).toEqual([]);
    written = [];
    vi.advanceTimersByTime(TODO_DELETE_DELAY_MS);
    expect(await sqlSince()).toEqual([]);
  });
});

describe('loading', () => {
  it('deletes to-dos done more than 30 days ago and keeps the rest', async () => {
    const old = s().add('Velho')!;
    const recent = s().add('Recente')!;
    const open = s().add('Aberto', '2025-01-01')!;
    await t.settle();
    const set = (id: string, doneAt: number) =>
      t.db.execute('UPDATE todos SET done_at = $2 WHERE id = $1', [id, doneAt]);
    await set(old, clock.now - DONE_KEPT_MS - 1);
    await set(recent, clock.now - DONE_KEPT_MS);
    await s().load();
    expect(
      s()
        .todos.map((x) => x.id)
        .sort(),
    ).toEqual([recent, open].sort());
    expect(await t.rows('SELECT id FROM todos WHERE id = $1', [old])).toEqual([]);
  });

  it('checks the day every minute and reloads once it changed', async () => {
    const a = s().add('Hoje', '2025-03-10')!;
    await t.settle();
    // 23:59:30 the same day: nothing changes.
    clock.set(new Date(2025, 2, 10, 23, 59, 30).getTime());
    await t.db.execute("UPDATE todos SET text = 'de fora' WHERE id = $1", [a]);
    vi.advanceTimersByTime(DAY_CHECK_MS);
    await t.settle();
    expect(s().today).toBe('2025-03-10');
    expect(todo(a)!.text).toBe('Hoje');
    clock.advance(DAY_CHECK_MS);
    vi.advanceTimersByTime(DAY_CHECK_MS);
    await vi.waitFor(() => expect(s().today).toBe('2025-03-11'));
    expect(todo(a)!.text).toBe('de fora');
    // Loading again starts no second check.
    const timers = vi.getTimerCount();
    await s().load();
    expect(vi.getTimerCount()).toBe(timers);
  });
});

describe('to a task and to the input', () => {
  it('opens the new-task form prefilled and deletes the to-do once the task exists', async () => {
    const a = s().add('Orçamento', '2025-03-12', '14:00')!;
    const b = s().add('Sem dia')!;
    s().toTask(a);
    s().toTask(b);
    expect(newTasks.map((n) => n.defaults)).toEqual([
      { title: 'Orçamento', dueDate: '2025-03-12', dueTime: '14:00' },
      { title: 'Sem dia' },
    ]);
    expect(todo(a)).toBeDefined();
    await sqlSince();
    newTasks[0]!.onCreated('task-1');
    expect(todo(a)).toBeUndefined();
    expect(await sqlSince()).toEqual([['DELETE FROM todos WHERE id = $1', [a]]]);
  });

  it('focusInput shows the page and asks it for the input', () => {
    s().focusInput();
    s().focusInput();
    expect(calls).toEqual(['página', 'página']);
    expect(s().focusSeq).toBe(2);
  });
});
