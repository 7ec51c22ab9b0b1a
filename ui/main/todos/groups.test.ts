import { describe, expect, it } from 'vitest';

import { dropDay, groupOf, groupTodos, homeRows, pendingCount, stepOrder, todoDay } from './groups';
import type { Todo, TodoGroup } from './types';

const at = (day: string, hh = 12, mm = 0) => {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y!, m! - 1, d!, hh, mm).getTime();
};

let seq = 0;
function todo(fields: Partial<Todo> = {}): Todo {
  seq++;
  return {
    id: fields.id ?? `t${seq}`,
    text: `to-do ${seq}`,
    due: null,
    time: null,
    position: 0,
    doneAt: null,
    createdAt: seq,
    updatedAt: seq,
    ...fields,
  };
}

describe('the group of a to-do', () => {
  it.each<[string, Partial<Todo>, string, TodoGroup]>([
    ['no day', {}, '2025-03-10', 'none'],
    ['yesterday', { due: '2025-03-09' }, '2025-03-10', 'late'],
    ['today', { due: '2025-03-10' }, '2025-03-10', 'today'],
    ['tomorrow', { due: '2025-03-11' }, '2025-03-10', 'next'],
    ['done yesterday 23:59, due today', { due: '2025-03-10', doneAt: at('2025-03-09', 23, 59) }, '2025-03-10', 'done'],
    [
      'done at midnight today stays in its group',
      { due: '2025-03-08', doneAt: at('2025-03-10', 0, 0) },
      '2025-03-10',
      'late',
    ],
    ['done today without a day', { doneAt: at('2025-03-10', 8) }, '2025-03-10', 'none'],
    ['done today, due next week', { due: '2025-03-17', doneAt: at('2025-03-10', 8) }, '2025-03-10', 'next'],
    // The same to-do one day later.
    ['done "today" read the next day', { doneAt: at('2025-03-10', 8) }, '2025-03-11', 'done'],
    ["today's read after midnight", { due: '2025-03-10' }, '2025-03-11', 'late'],
    // Month and year ends compare as days, not as text of different lengths.
    ['31 January read on 1 February', { due: '2025-01-31' }, '2025-02-01', 'late'],
    ['1 March read on 28 February', { due: '2025-03-01' }, '2025-02-28', 'next'],
    ['New Year read on 31 December', { due: '2026-01-01' }, '2025-12-31', 'next'],
  ])('%s', (_, fields, today, group) => {
    expect(groupOf(todo(fields), todoDay(today))).toBe(group);
  });

  it('orders each group by its own rule', () => {
    const day = todoDay('2025-03-10');
    const list = [
      todo({ id: 'next-fri-b', due: '2025-03-14', position: -5, createdAt: 2 }),
      todo({ id: 'next-wed', due: '2025-03-12', position: 9 }),
      todo({ id: 'next-fri-a', due: '2025-03-14', position: -5, createdAt: 1 }),
      todo({ id: 'today-2', due: '2025-03-10', position: 3 }),
      todo({ id: 'today-1', due: '2025-03-10', position: -1 }),
      todo({ id: 'none-1', position: 0 }),
      todo({ id: 'done-old', doneAt: at('2025-03-01') }),
      todo({ id: 'done-new', doneAt: at('2025-03-09') }),
      todo({ id: 'late', due: '2025-02-28', position: 50 }),
    ];
    const ids = (g: Todo[]) => g.map((t) => t.id);
    const groups = groupTodos(list, day);
    expect(ids(groups.late)).toEqual(['late']);
    expect(ids(groups.today)).toEqual(['today-1', 'today-2']);
    expect(ids(groups.next)).toEqual(['next-wed', 'next-fri-a', 'next-fri-b']);
    expect(ids(groups.none)).toEqual(['none-1']);
    expect(ids(groups.done)).toEqual(['done-new', 'done-old']);
  });

  it('counts the open to-dos due today or earlier for the badge', () => {
    const list = [
      todo({ due: '2025-03-10' }),
      todo({ due: '2025-02-01' }),
      todo({ due: '2025-03-10', doneAt: at('2025-03-10', 8) }),
      todo({ due: '2025-03-11' }),
      todo({}),
    ];
    expect(pendingCount(list, '2025-03-10')).toBe(2);
    expect(pendingCount(list, '2025-03-11')).toBe(3);
  });
});

describe('the day a dropped to-do takes', () => {
  const today = '2025-03-10'; // a Monday
  const fri1 = todo({ id: 'fri1', due: '2025-03-14' });
  const fri2 = todo({ id: 'fri2', due: '2025-03-14' });
  const mon = todo({ id: 'mon', due: '2025-03-17' });
  const mine = (fields: Partial<Todo>) => todo({ id: 'me', ...fields });

  it.each<[string, TodoGroup, Todo[], string | null]>([
    ['into Hoje', 'today', [mine({ due: '2025-03-20', time: '10:00' })], today],
    ['into Sem data', 'none', [mine({ due: '2025-03-20' })], null],
    ['between two Friday to-dos', 'next', [fri1, mine({ due: today }), fri2], '2025-03-14'],
    ['under Monday, above nothing', 'next', [fri1, mon, mine({ due: today })], '2025-03-17'],
    ['first of Próximos: the one below', 'next', [mine({}), mon], '2025-03-17'],
    ['alone, own later day kept', 'next', [mine({ due: '2025-04-02' })], '2025-04-02'],
    ['alone from Hoje: tomorrow', 'next', [mine({ due: today })], '2025-03-11'],
    ['alone without a day: tomorrow', 'next', [mine({})], '2025-03-11'],
    ['within Atrasados: unchanged', 'late', [mine({ due: '2025-03-01' })], '2025-03-01'],
  ])('%s', (_, group, order, day) => {
    expect(dropDay(group, order, 'me', today)).toBe(day);
  });

  it('tomorrow across the month end', () => {
    expect(dropDay('next', [mine({ due: '2025-03-31' })], 'me', '2025-03-31')).toBe('2025-04-01');
  });
});

describe('Ctrl+↑/↓ inside a group', () => {
  const a = todo({ id: 'a', due: '2025-03-14' });
  const b = todo({ id: 'b', due: '2025-03-14' });
  const c = todo({ id: 'c', due: '2025-03-17' });
  const ids = (list: Todo[] | null) => list && list.map((t) => t.id);

  it.each<[string, TodoGroup, string, -1 | 1, string[] | null]>([
    ['down in Hoje', 'today', 'a', 1, ['b', 'a', 'c']],
    ['up from the top', 'today', 'a', -1, null],
    ['down from the bottom', 'today', 'c', 1, null],
    ['Próximos, same day', 'next', 'b', -1, ['b', 'a', 'c']],
    ['Próximos, other day', 'next', 'b', 1, null],
    ['Concluídos never', 'done', 'a', 1, null],
  ])('%s', (_, group, id, step, order) => {
    expect(ids(stepOrder([a, b, c], group, id, step))).toEqual(order);
  });
});

describe('the home card', () => {
  it('shows open late to-dos then all of today, seven at most', () => {
    const day = todoDay('2025-03-10');
    const list = [
      todo({ id: 'late-open', due: '2025-03-05', position: 1 }),
      todo({ id: 'late-done-today', due: '2025-03-05', doneAt: at('2025-03-10', 8) }),
      todo({ id: 'today-done', due: '2025-03-10', doneAt: at('2025-03-10', 8), position: 0 }),
      todo({ id: 'tomorrow', due: '2025-03-11' }),
      todo({ id: 'no-day' }),
      ...Array.from({ length: 7 }, (_, i) => todo({ id: `today-${i}`, due: '2025-03-10', position: i + 1 })),
    ];
    const { rows, more } = homeRows(list, day);
    expect(rows.map((t) => t.id)).toEqual([
      'late-open',
      'today-done',
      'today-0',
      'today-1',
      'today-2',
      'today-3',
      'today-4',
    ]);
    expect(more).toBe(2);
    expect(homeRows(list.slice(3, 5), day)).toEqual({ rows: [], more: 0 });
  });
});
