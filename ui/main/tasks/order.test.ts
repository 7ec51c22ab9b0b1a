import { describe, expect, it } from 'vitest';

import type { Client, Project } from '../store/types';
import { columnOrder, deadlineKey, dropPosition, listGroups, planDrop } from './order';
import { STATUSES, task } from '../../test/test-tasks';

const at = (...positions: number[]) => positions.map((position) => ({ position }));

describe('dropping a card', () => {
  it.each([
    ['between 2 and 3: the midpoint', at(2, 3), 1, 2.5],
    ['on top of a column starting at −4', at(-4, 0), 0, -5],
    ['under the last card', at(1, 7), 2, 8],
    ['into an empty column', at(), 0, 0],
  ])('%s', (_name, list, index, expected) => {
    expect(dropPosition(list, index)).toBe(expected);
  });

  const a = task({ id: 'a', position: 1 });
  const b = task({ id: 'b', position: 2 });
  const c = task({ id: 'c', position: 3 });
  const todo = { statusId: 'st-todo', list: [a, b, c] };
  const empty = { statusId: 'st-doing', list: [] };

  it.each([
    ['back where it was does nothing', todo, todo, 1, null],
    ['one down inside the column', todo, todo, 2, { statusId: 'st-todo', position: 4 }],
    ['to the top of its own column', todo, todo, 0, { statusId: 'st-todo', position: 0 }],
    ['to an empty column', todo, empty, 0, { statusId: 'st-doing', position: 0 }],
    [
      'past the end is the end',
      todo,
      { statusId: 'st-doing', list: [task({ position: 5 })] },
      9,
      { statusId: 'st-doing', position: 6 },
    ],
  ])('%s', (_name, from, to, index, expected) => {
    expect(planDrop('b', from, to, index)).toEqual(expected);
  });
});

describe('order of tasks', () => {
  it('a done column breaks position ties by the latest completion', () => {
    const list = [
      task({ id: 'old', position: 0, completedAt: 10 }),
      task({ id: 'new', position: 0, completedAt: 20 }),
      task({ id: 'first', position: -1, completedAt: 1 }),
    ];
    expect(columnOrder(list, 'done').map((t) => t.id)).toEqual(['first', 'new', 'old']);
    expect(columnOrder(list, 'todo').map((t) => t.id)).toEqual(['first', 'old', 'new']);
  });

  it.each([
    ['day and time', { dueDate: '2025-03-10', dueTime: '9:05' }, '2025-03-10 09:05'],
    ['no time falls due at the end of the day', { dueDate: '2025-03-10', dueTime: null }, '2025-03-10 18:30'],
    ['no deadline', { dueDate: null, dueTime: null }, '9999'],
  ])('deadline key: %s', (_name, due, expected) => {
    expect(deadlineKey(due, '18:30')).toBe(expected);
  });

  const clients: Client[] = [
    { id: 'c-z', name: 'Zeta', color: '#111', archived: false, createdAt: 0 },
    { id: 'c-e', name: 'Éclair', color: '#222', archived: false, createdAt: 0 },
    { id: 'c-idle', name: 'Ócio', color: '#333', archived: false, createdAt: 0 },
  ];
  const projects: Project[] = [
    { id: 'p1', name: 'Site', clientId: 'c-z', color: '#444', status: 'open', createdAt: 0 },
  ];
  const tasks = [
    task({ id: 'done', statusId: 'st-done', priority: 3, clientId: 'c-z' }),
    task({ id: 'low', priority: 0, clientId: 'c-z', projectId: 'p1' }),
    task({ id: 'urgentLate', priority: 3, dueDate: '2025-03-12', clientId: 'c-e' }),
    task({ id: 'urgentSoon', priority: 3, dueDate: '2025-03-11', dueTime: '20:00', clientId: 'gone' }),
    task({ id: 'urgentNone', priority: 3, position: -1 }),
    task({ id: 'urgentNone2', priority: 3, position: 2 }),
  ];
  const src = { statuses: STATUSES, clients, projects, showDone: true, endOfDay: '18:00' };
  const summary = (by: 'status' | 'client' | 'project', showDone = true) =>
    listGroups(tasks, by, { ...src, showDone }).map((g) => `${g.name}: ${g.tasks.map((t) => t.id).join(' ')}`);

  it.each([
    [
      'by status: every column, empty ones too; open first, then priority, deadline, position',
      'status' as const,
      true,
      [
        'Iniciar: urgentSoon urgentLate urgentNone urgentNone2 low',
        'Em Desenvolvimento: ',
        'Em Revisão: ',
        'Cliente: ',
        'Concluído: done',
      ],
    ],
    [
      'by status without "Concluídas" leaves done columns out',
      'status' as const,
      false,
      [
        'Iniciar: urgentSoon urgentLate urgentNone urgentNone2 low',
        'Em Desenvolvimento: ',
        'Em Revisão: ',
        'Cliente: ',
      ],
    ],
    [
      'by client: Portuguese order, a missing client joins "Sem cliente" at the end',
      'client' as const,
      true,
      ['Éclair: urgentLate', 'Zeta: low done', 'Sem cliente: urgentSoon urgentNone urgentNone2'],
    ],
    [
      'by project',
      'project' as const,
      true,
      ['Site: low', 'Sem projeto: urgentSoon urgentLate urgentNone urgentNone2 done'],
    ],
  ])('%s', (_name, by, showDone, expected) => {
    expect(summary(by, showDone)).toEqual(expected);
  });

  it('a project group creates tasks for the project and its client', () => {
    const site = listGroups(tasks, 'project', src)[0]!;
    expect(site.defaults).toEqual({ projectId: 'p1', clientId: 'c-z' });
  });
});
