import { describe, expect, it } from 'vitest';

import { nextSort, sortRows, visibleColumns, type SortLookup, type TableSort } from './table';
import { task } from '../../test/test-tasks';

const names: Record<string, string> = { a: 'Ágata', b: 'beta', z: 'Zulu', ty: 'Post' };
const lookup: SortLookup = {
  typeName: (id) => (id ? names[id] : undefined),
  clientName: (id) => (id ? names[id] : undefined),
  projectName: () => undefined,
  statusPosition: (id) => ({ s0: 0, s1: 1 })[id],
  endOfDay: '18:00',
  trackedMs: (id) => (id === 'big' ? 5000 : 0),
  reworks: () => 0,
  clientMs: () => 0,
};

const rows = [
  task({ id: 'none1', statusId: 's1', position: 0 }),
  task({ id: 'zulu', clientId: 'z', statusId: 's0', position: 1, estimateMin: 30, dueDate: '2025-03-10' }),
  task({ id: 'none0', statusId: 's0', position: 5, estimateMin: 90 }),
  task({ id: 'agata', clientId: 'a', statusId: 's1', position: 1, dueDate: '2025-03-10', dueTime: '09:00' }),
  task({ id: 'big', clientId: 'b', statusId: 'gone', position: 0, typeId: 'ty' }),
];

describe('Tabela', () => {
  it.each<[string, TableSort | null, string[]]>([
    [
      'no sort: column position, then task position; unknown column last',
      null,
      ['zulu', 'none0', 'none1', 'agata', 'big'],
    ],
    [
      'client ascending in Portuguese order, missing last',
      { key: 'client', dir: 'asc' },
      ['agata', 'big', 'zulu', 'none0', 'none1'],
    ],
    [
      'client descending, missing still last',
      { key: 'client', dir: 'desc' },
      ['zulu', 'big', 'agata', 'none0', 'none1'],
    ],
    [
      'estimate descending compares numbers, missing last',
      { key: 'estimate', dir: 'desc' },
      ['none0', 'zulu', 'none1', 'agata', 'big'],
    ],
    [
      'deadline: a time beats the end of the day, none last',
      { key: 'due', dir: 'asc' },
      ['agata', 'zulu', 'none0', 'none1', 'big'],
    ],
    [
      'title reads the type name first ("Post T4" before any "T…")',
      { key: 'title', dir: 'asc' },
      ['big', 'none1', 'zulu', 'none0', 'agata'],
    ],
  ])('%s', (_name, sort, expected) => {
    const titled = rows.map((t, i) => ({ ...t, title: `T${i}` }));
    expect(sortRows(titled, sort, lookup).map((t) => t.id)).toEqual(expected);
  });

  it.each<[string, TableSort | null, Parameters<typeof nextSort>[1], TableSort | null]>([
    ['text starts ascending', null, 'client', { key: 'client', dir: 'asc' }],
    ['numbers start descending', null, 'tracked', { key: 'tracked', dir: 'desc' }],
    ['"Prioridade" starts descending', { key: 'client', dir: 'asc' }, 'priority', { key: 'priority', dir: 'desc' }],
    ['the second click reverses', { key: 'priority', dir: 'desc' }, 'priority', { key: 'priority', dir: 'asc' }],
    ['the third click removes the sort', { key: 'client', dir: 'desc' }, 'client', null],
  ])('header click: %s', (_name, current, key, expected) => {
    expect(nextSort(current, key)).toEqual(expected);
  });

  it('keeps "Tarefa" and falls back to the default set', () => {
    expect(visibleColumns(['project']).map((c) => c.key)).toEqual(['title', 'project']);
    expect(visibleColumns(null).map((c) => c.key)).toEqual([
      'title',
      'client',
      'status',
      'priority',
      'due',
      'estimate',
      'tracked',
      'reworks',
    ]);
  });
});
