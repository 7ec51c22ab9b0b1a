import { describe, expect, it } from 'vitest';

import type { TaskFacts } from '../store/facts';
import { activeFilterCount, clearedFilter, emptyFilter, filterTasks, NONE, type TaskFilter } from './filters';
import { task } from '../../test/test-tasks';

const TODAY = '2025-03-10';
const client = (id: string, name: string) => ({ id, name, color: '#3b9eff', archived: false, createdAt: 0 });
const facts = (overdue: string[]) =>
  new Map<string, TaskFacts>(overdue.map((id) => [id, { overdue: true, reworks: 0, clientMs: 0, needsAdjust: false }]));

const tasks = [
  task({ id: 'noClient', title: 'Logo novo' }),
  task({ id: 'acme', title: 'Banner', clientId: 'c-acme', typeId: 'ty-post', priority: 3, tagIds: ['tg-a'] }),
  task({ id: 'other', title: 'Site', clientId: 'c-other', projectId: 'p1', dueDate: '2025-03-17' }),
  task({ id: 'late', title: 'Relatório', dueDate: '2025-03-08', priority: 0 }),
  task({ id: 'today', title: 'Reels', dueDate: TODAY, tagIds: ['tg-b'] }),
  task({ id: 'later', title: 'Campanha', dueDate: '2025-03-18' }),
  task({ id: 'archived', title: 'Velha', archivedAt: 1 }),
];

describe('filterTasks', () => {
  it.each<[string, Partial<TaskFilter>, string[]]>([
    ['nothing selected keeps all but archived', {}, ['noClient', 'acme', 'other', 'late', 'today', 'later']],
    [
      '"Sem cliente" plus a client shows both kinds',
      { clientIds: [NONE, 'c-acme'] },
      ['noClient', 'acme', 'late', 'today', 'later'],
    ],
    ['a project', { projectIds: ['p1'] }, ['other']],
    ['"Sem tipo"', { typeIds: [NONE] }, ['noClient', 'other', 'late', 'today', 'later']],
    ['priorities', { priorities: [0, 3] }, ['acme', 'late']],
    ['a tag shared with any of the chosen', { tagIds: ['tg-b', 'tg-x'] }, ['today']],
    ['"Atrasadas" reads the overdue fact', { due: 'overdue' }, ['late']],
    ['"Até hoje" includes the overdue ones', { due: 'today' }, ['late', 'today']],
    ['"Próximos 7 dias" includes today and the past, up to today + 7', { due: 'week' }, ['other', 'late', 'today']],
    ['"Sem prazo"', { due: 'none' }, ['noClient', 'acme']],
    ['search in type name and title, trimmed, any case', { q: '  POST BAN ' }, ['acme']],
    ['search in the title alone', { q: 'reel' }, ['today']],
    ['search ignores accents in the title', { q: 'RELATORIO' }, ['late']],
    ['search ignores accents typed in the query', { q: 'lógo' }, ['noClient']],
    ["search finds a client's tasks by its name", { q: 'acme' }, ['acme']],
    ["search finds a project's tasks by its name", { q: 'lancamento' }, ['other']],
    ['search words may come from different fields, in any order', { q: 'site brisa' }, ['other']],
    ['search needs every word', { q: 'site acme' }, []],
  ])('%s', (_name, change, expected) => {
    const f = { ...emptyFilter(), ...change };
    const got = filterTasks(tasks, f, {
      types: [{ id: 'ty-post', name: 'Post', position: 0 }],
      clients: [client('c-acme', 'Ácme'), client('c-other', 'Brisa')],
      projects: [{ id: 'p1', name: 'Lançamento', clientId: 'c-other', color: '#3b9eff', status: 'open', createdAt: 0 }],
      facts: facts(['late']),
      today: TODAY,
    });
    expect(got.map((t) => t.id)).toEqual(expected);
  });

  it('counts selected values plus one for a deadline filter, and clearing keeps the search', () => {
    const f: TaskFilter = { ...emptyFilter(), q: 'x', clientIds: ['a', NONE], priorities: [2], due: 'week' };
    expect(activeFilterCount(f)).toBe(4);
    expect(activeFilterCount({ ...emptyFilter(), q: 'só busca' })).toBe(0);
    expect(clearedFilter(f)).toEqual({ ...emptyFilter(), q: 'x' });
  });
});
