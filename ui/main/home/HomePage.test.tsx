// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { ActivitySample } from '../focus';
import { setTaskViewSlots } from '../tasks';
import { createTimerEngine, type TimerEngine } from '../timer/engine';
import { createLiveClock, type LiveClock } from '../timer/live';
import { createTimerViews } from '../timer/views';
import { HomePage } from './HomePage';

const PS: ActivitySample = { exe: 'Photoshop.exe', title: 'logo.psd', isSelf: false, isIsland: false, idleMs: 0 };

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let engine: TimerEngine;
let live: LiveClock;
let view: Rendered | null = null;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  // Monday 10 March 2025, 09:00.
  clock = pinClock();
  t = await storeOnDb();
  engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => PS });
  live = createLiveClock(t.store);
  const views = createTimerViews({ store: t.store, engine, data: t.data, clock: live });
  setTaskViewSlots({ timer: views.TaskTimer });
});
afterEach(() => {
  view?.unmount();
  view = null;
  setTaskViewSlots({ timer: null });
  vi.useRealTimers();
  setClock();
});

/** `seconds` of samples on the task's program, the live ticker and the minute clock moving with them. */
function work(seconds: number) {
  for (let i = 0; i < seconds; i++)
    act(() => {
      clock.advance(1000);
      engine.tick(PS);
      vi.advanceTimersByTime(1000);
    });
}

const card = (title: string) => view!.get(`section[aria-label="${title}"]`);
const figure = (id: string) => {
  const shown = view!.get(`.home-today [data-figure="${id}"]`);
  return (shown.querySelector('dd') ?? shown).textContent;
};
const tile = (selector: string) => view!.get(`${selector} .home-tile-count`).textContent;
const rowTitles = (section: HTMLElement) => [...section.querySelectorAll('.home-row-title')].map((e) => e.textContent);

function newTask(fields: Parameters<TestStore['s']['createTask']>[0]) {
  return t.s.createTask({ programExe: 'Photoshop.exe', countMode: 'program', ...fields });
}

describe('Início', () => {
  it('greets by name, shows the date, what is in development and the board, then follows the timer', async () => {
    t.s.setSetting('user.name', 'Ana');
    const logo = newTask({ title: 'Logo', statusId: 'st-doing', priority: 3, clientId: 'cl-alvor' });
    newTask({ title: 'Site', statusId: 'st-doing' });
    newTask({ title: 'Cartaz', dueDate: '2025-03-11', dueTime: '10:00', clientId: 'cl-brisa' });
    const post = newTask({ title: 'Post', dueDate: '2025-03-10', dueTime: '8:30' });
    newTask({ title: 'Pronta', statusId: 'st-done' });
    t.s.addProject({ name: 'Marca', clientId: null, color: '#12a594' });

    view = render(<HomePage store={t.store} clock={live} />);
    expect(view.get('.home-page').hasAttribute('data-ready')).toBe(true);
    expect(view.get('h1').textContent).toBe('Bom dia, Ana');
    expect(view.get('.home-date').textContent).toBe('segunda-feira, 10 de março');

    const now = card('Nada rodando agora');
    expect(rowTitles(now)).toEqual(['Logo', 'Site']);
    expect(now.querySelectorAll('.tm-play')).toHaveLength(2);
    expect(now.querySelector('.home-client')!.textContent).toBe('Alvor');

    expect(view.texts('.home-tile-label')).toEqual([
      'Iniciar',
      'Em Desenvolvimento',
      'Em Revisão',
      'Cliente',
      'Feitas na semana',
      'Atrasadas',
      'Projetos abertos',
    ]);
    expect(view.texts('.home-tile-count')).toEqual(['2', '2', '0', '0', '1', '1', '1']);

    const deadlines = card('Próximos prazos');
    expect(rowTitles(deadlines)).toEqual(['Post', 'Cartaz']);
    expect([...deadlines.querySelectorAll('.home-due')].map((e) => [e.textContent, e.className])).toEqual([
      ['Hoje 08:30', 'home-due is-overdue'],
      ['Amanhã 10:00', 'home-due'],
    ]);
    click(deadlines.querySelector('.home-row-open')!);
    expect(t.s.openTaskId).toBe(post);
    t.s.closeTask();

    const todos = view.get('[data-slot="todos"]');
    expect(todos.childNodes).toHaveLength(0);

    // Start the timer from the list: the card turns into the running task with its live clock.
    await settle(() => click(now.querySelector('.tm-play')!));
    await settle();
    expect(t.s.timer?.taskId).toBe(logo);
    const running = card('Rodando agora');
    expect(running.querySelector('.home-now-title')!.textContent).toBe('Logo');
    expect(running.querySelector('.home-client')!.textContent).toBe('Alvor');
    work(65);
    expect(running.querySelector('.home-now-clock')!.textContent).toBe('0:01:05');
    expect(running.querySelector('.home-now-status')!.textContent).toBe('Contando · no Photoshop');
    expect(figure('work')).toBe('1min');
    expect(figure('program')).toBe('1min');
    expect(figure('week')).toBe('1min');
    click(running.querySelector('.home-now-open')!);
    expect(t.s.openTaskId).toBe(logo);

    // Paused: the finished session carries the same time.
    await settle(() => click(running.querySelector('.tm-play')!));
    await settle();
    expect(t.s.timer).toBeNull();
    expect(t.s.sessions).toHaveLength(1);
    expect(card('Nada rodando agora')).toBeTruthy();
    expect(figure('work')).toBe('1min');
    expect(figure('counting')).toBe('100%');
  });

  it('moves to the next minute within seconds: a deadline passes, and a new day starts from zero', async () => {
    newTask({ title: 'Entrega', dueDate: '2025-03-10', dueTime: '09:01' });
    t.store.setState({
      sessions: [
        {
          id: 's1',
          taskId: t.s.tasks[0]!.id,
          startedAt: new Date(2025, 2, 10, 8).getTime(),
          endedAt: new Date(2025, 2, 10, 8, 45).getTime(),
          activeMs: 45 * 60_000,
          supportMs: 0,
          awayMs: 0,
          idleMs: 0,
          endReason: 'manual',
          source: null,
          hasClock: true,
          program: null,
          note: null,
          editedAt: null,
        },
      ],
    });
    view = render(<HomePage store={t.store} clock={live} />);
    expect(tile('[data-tile="overdue"]')).toBe('0');
    expect(figure('work')).toBe('45min');

    act(() => {
      clock.set(new Date(2025, 2, 10, 9, 1, 2).getTime());
      vi.advanceTimersByTime(5_000);
    });
    expect(tile('[data-tile="overdue"]')).toBe('1');
    expect(view.get('[data-tile="overdue"]').classList.contains('is-alert')).toBe(true);

    act(() => {
      clock.set(new Date(2025, 2, 11, 0, 0, 3).getTime());
      vi.advanceTimersByTime(5_000);
    });
    expect(view.get('.home-date').textContent).toBe('terça-feira, 11 de março');
    expect(view.get('h1').textContent).toBe('Boa noite');
    expect(figure('work')).toBe('0min');
    expect(figure('week')).toBe('45min');
  });

  it('says so when there is nothing to show', () => {
    view = render(<HomePage store={t.store} clock={live} />);
    expect(view.texts('.home-empty')).toEqual([
      'Nenhuma tarefa em andamento.',
      'Nenhuma tarefa aberta com prazo.',
      'Nenhuma tarefa concluída nesta semana.',
      'Nenhuma tarefa passou pelo cliente.',
    ]);
    expect(view.get('h1').textContent).toBe('Bom dia');
    expect(figure('counting')).toBe('—');
  });
});
