import { describe, expect, it, vi } from 'vitest';

import { parseLink, routeLink, type LinkRoutes } from './links';
import { registerLinkHandler } from './registry';

describe('parseLink', () => {
  it.each([
    ['abrir/tarefa/t-1', { verb: 'abrir', target: 'tarefa', id: 't-1' }],
    ['nuvra://abrir/tarefa/t-1/', { verb: 'abrir', target: 'tarefa', id: 't-1' }],
    ['NUVRA://abrir/tarefas//', { verb: 'abrir', target: 'tarefas', id: '' }],
    ['Nuvra://abrir/todo/caf%C3%A9%2F1', { verb: 'abrir', target: 'todo', id: 'café/1' }],
    ['nuvra://abrir/todo/100%', { verb: 'abrir', target: 'todo', id: '100%' }],
  ])('%s', (link, parsed) => {
    expect(parseLink(link)).toEqual(parsed);
  });
});

describe('routeLink', () => {
  function routes(page = 'notes') {
    const calls: string[] = [];
    const r: LinkRoutes = {
      taskExists: (id) => id === 't-1',
      page: () => page,
      showPage: (p, section) => calls.push(`page ${p}${section ? ` ${section}` : ''}`),
      openTask: (id) => calls.push(`task ${id}`),
      showTodo: (id) => calls.push(`todo ${id}`),
      showToast: (text, tone) => calls.push(`toast ${tone} ${text}`),
    };
    return { r, calls };
  }

  it.each([
    ['nuvra://abrir/tarefa/t-1', 'notes', ['page tasks', 'task t-1']],
    ['abrir/tarefa/t-1', 'home', ['task t-1']],
    ['abrir/tarefa/t-1', 'tasks', ['task t-1']],
    ['nuvra://abrir/tarefa/sumiu/', 'notes', ['toast error Essa tarefa não existe mais']],
    ['abrir/todo/td-9', 'notes', ['todo td-9']],
    ['abrir/tarefas', 'home', ['page tasks']],
    ['abrir/lembretes', 'home', ['page settings reminders']],
    ['fechar/tarefa/t-1', 'home', []],
    ['abrir/desconhecido/x', 'home', []],
    ['', 'home', []],
  ])('%s on %s', (link, page, expected) => {
    const { r, calls } = routes(page);
    routeLink(link, r);
    expect(calls).toEqual(expected);
  });

  it('a handler registered for a target wins, and gets the decoded identifier', () => {
    const handler = vi.fn();
    registerLinkHandler('evento', handler);
    const { r, calls } = routes();
    routeLink('NUVRA://abrir/evento/ev-1%3A2025-03-10', r);
    expect(handler).toHaveBeenCalledWith('ev-1:2025-03-10');
    expect(calls).toEqual([]);
  });
});
