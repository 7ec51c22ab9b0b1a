// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../../shared/clock';
import { click, render, settle, type Rendered } from '../../../test/dom-testing';
import type { ActivitySample } from '../../focus';
import { pinClock, storeOnDb, type TestStore } from '../../../test/store-for-tests';
import type { Session } from '../../store/types';
import { createTimerEngine, type TimerEngine } from '../engine';
import { createLiveClock } from '../live';
import { SEGMENT_COLORS } from '../texts';
import { createTimerViews, liveTrackedSource, parseIdleMinutes, type TimerViews } from '.';

const MIN = 60_000;
const sample = (fields: Partial<ActivitySample>): ActivitySample => ({
  exe: null,
  title: null,
  isSelf: false,
  isIsland: false,
  idleMs: 0,
  ...fields,
});
const PS = sample({ exe: 'Photoshop.exe', title: 'logo.psd' });
const DOCS = sample({ exe: 'chrome.exe', title: 'Briefing - Google Docs - Google Chrome' });
const GAME = sample({ exe: 'game.exe', title: 'Jogo' });
const APPS = [
  { id: 'app-docs', name: 'Google Docs', categoryId: 'docs', icon: 'file-text', exe: '', title: 'Google Docs' },
  { id: 'app-game', name: 'Jogo', categoryId: 'distraction', icon: 'ban', exe: 'game.exe', title: '' },
];

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let engine: TimerEngine;
let views: TimerViews;
let view: Rendered | null;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  clock = pinClock();
  t = await storeOnDb();
  t.s.setSetting('focus.apps', APPS);
  engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => PS });
  views = createTimerViews({ store: t.store, engine, data: t.data, clock: createLiveClock(t.store) });
  view = null;
});
afterEach(() => {
  view?.unmount();
  setVisibility('visible');
  vi.useRealTimers();
  setClock();
});

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  act(() => void document.dispatchEvent(new Event('visibilitychange')));
}

/** `seconds` of ticks on one sample, with the shared ticker firing between them. */
function stay(s: ActivitySample, seconds: number) {
  for (let i = 0; i < seconds; i++) {
    act(() => {
      clock.advance(1000);
      engine.tick(s);
      vi.advanceTimersByTime(1000);
    });
  }
}

const newTask = (fields: Parameters<TestStore['s']['createTask']>[0] = {}) =>
  t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe', countMode: 'program', ...fields });
const play = () => view!.get<HTMLButtonElement>('.tm-play');

describe('the play button', () => {
  it('starts and pauses the task timer, with the tooltip of what a press does', async () => {
    const id = newTask();
    const { TaskTimer } = views;
    view = render(<TaskTimer task={t.s.tasks[0]!} where="card" done={false} />);
    expect(play().title).toBe('Iniciar cronômetro');
    await settle(() => click(play()));
    await settle();
    expect(t.s.timer?.taskId).toBe(id);
    expect(play().title).toBe('Pausar cronômetro');
    await settle(() => click(play()));
    expect(t.s.timer).toBeNull();
    expect(play().title).toBe('Iniciar cronômetro');
    expect(play().style.background).toBe('');
  });

  it.each([
    ['in the program', PS, 'active'],
    ['in a focus app', DOCS, 'support'],
    ['in a distraction', GAME, 'away'],
    ['without input past the threshold', { ...PS, idleMs: 5 * MIN }, 'idle'],
  ] as const)('is filled with the segment colour %s', async (_, s, kind) => {
    const id = newTask();
    const { TaskTimer } = views;
    view = render(<TaskTimer task={t.s.tasks[0]!} where="row" done={false} />);
    await settle(() => void engine.start(id));
    await settle();
    stay(s, 2);
    expect(t.s.timer!.segKind).toBe(kind);
    expect(play().dataset.seg).toBe(kind);
    expect(play().style.background).toBe(hexToRgb(SEGMENT_COLORS[kind]));
  });

  it('gives the task menu the same start and pause entry', async () => {
    const id = newTask();
    const [entry] = views.menuEntries(t.s.tasks[0]!);
    expect(entry).toMatchObject({ kind: 'item', label: 'Iniciar cronômetro' });
    await settle(() => (entry as { run(): void }).run());
    await settle();
    expect(t.s.timer?.taskId).toBe(id);
    expect(views.menuEntries(t.s.tasks[0]!)[0]).toMatchObject({ label: 'Pausar cronômetro' });
  });
});

function hexToRgb(hex: string) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

describe('the sidebar card', () => {
  it('shows the label, the session clock once a second and the typed title that opens the task', async () => {
    const typeId = t.s.types[0]!.id;
    const id = newTask({ typeId });
    const { SidebarCard } = views;
    view = render(<SidebarCard />);
    expect(view.container.textContent).toBe('');
    await settle(() => void engine.start(id));
    await settle();
    expect(view.get('.tm-card-label').textContent).toBe('Contando · no Photoshop');
    expect(view.get('.tm-clock').textContent).toBe('0:00:00');
    stay(PS, 65);
    expect(view.get('.tm-clock').textContent).toBe('0:01:05');
    stay(GAME, 3);
    expect(view.get('.tm-card-label').textContent).toBe('Pausado · fora do Photoshop');
    expect(view.get('.tm-clock').textContent).toBe('0:01:06');
    const title = view.get('.tm-card-task');
    expect(title.textContent).toBe(`${t.s.types[0]!.name} · Logo`);
    click(title);
    expect(t.s.openTaskId).toBe(id);
  });

  it('leaves the clock alone while the window is hidden and catches up when it shows', async () => {
    const id = newTask();
    const { SidebarCard } = views;
    view = render(<SidebarCard />);
    await settle(() => void engine.start(id));
    await settle();
    stay(PS, 3);
    const shown = view.get('.tm-clock');
    expect(shown.textContent).toBe('0:00:03');
    setVisibility('hidden');
    let changes = 0;
    const observer = new MutationObserver(() => (changes += 1));
    observer.observe(shown, { characterData: true, subtree: true, childList: true });
    stay(PS, 10);
    stay(GAME, 2);
    await settle();
    expect(changes).toBe(0);
    setVisibility('visible');
    await settle();
    observer.disconnect();
    expect(shown.textContent).toBe('0:00:14');
    expect(view.get('.tm-card-label').textContent).toBe('Pausado · fora do Photoshop');
  });
});

describe('the timer block of the panel', () => {
  it.each([
    ['program', 'Photoshop.exe', 'Conta no Photoshop e, como apoio, nos apps de foco'],
    ['program', null, 'Conta no programa e, como apoio, nos apps de foco'],
    ['focus', null, 'Conta só enquanto um app de foco estiver na frente'],
    ['all', null, 'Todo o tempo: conta qualquer janela, só a inatividade pausa'],
  ] as const)('hints how mode %s with program %s counts while stopped', (countMode, programExe, hint) => {
    newTask({ countMode, programExe });
    const { TimerBlock } = views;
    view = render(<TimerBlock taskId={t.s.tasks[0]!.id} />);
    expect(view.get('.tm-block-hint').textContent).toBe(hint);
    expect(view.get('.tm-block-time').textContent).toBe('0:00:00');
  });

  it('adds the live session to the stored task time and says what the timer does', async () => {
    const id = newTask();
    t.store.setState({ sessions: [session({ taskId: id, activeMs: 3600_000, supportMs: 60_000 })] });
    const { TimerBlock } = views;
    view = render(<TimerBlock taskId={id} />);
    expect(view.get('.tm-block-time').textContent).toBe('1:01:00');
    await settle(() => void engine.start(id));
    await settle();
    stay(PS, 5);
    stay(DOCS, 2);
    expect(view.get('.tm-block-time').textContent).toBe('1:01:07');
    expect(view.get('.tm-block-status').textContent).toBe('Contando · Google Docs · sessão 0:00:07');
    expect(view.query('.tm-dot.is-pulsing')).not.toBeNull();
  });
});

function session(fields: Partial<Session>): Session {
  return {
    id: `s-${Math.random()}`,
    taskId: 'x',
    startedAt: new Date(2025, 2, 10, 8, 0).getTime(),
    endedAt: new Date(2025, 2, 10, 8, 30).getTime(),
    activeMs: 0,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: 'manual',
    source: null,
    hasClock: true,
    program: null,
    note: null,
    editedAt: null,
    ...fields,
  };
}

describe('the history lists', () => {
  it('lists sessions newest first with their figures, badges and notes', () => {
    const id = newTask();
    const day = (h: number, m = 0) => new Date(2025, 2, 10, h, m).getTime();
    t.store.setState({
      sessions: [
        session({
          taskId: id,
          startedAt: day(8),
          endedAt: day(8, 50),
          activeMs: 40 * MIN,
          supportMs: 5 * MIN,
          awayMs: 3 * MIN,
          idleMs: 2 * MIN,
        }),
        session({
          taskId: id,
          startedAt: day(7),
          source: 'manual',
          hasClock: false,
          supportMs: 30 * MIN,
          program: 'Figma',
          note: 'call',
        }),
        session({ taskId: id, startedAt: day(6), endedAt: day(6, 10), activeMs: 10 * MIN, editedAt: day(9) }),
        session({ taskId: 'other', startedAt: day(5) }),
        // A minute in all, most of it in the program: the row keeps one precision.
        session({
          taskId: id,
          startedAt: day(4),
          endedAt: day(4, 2),
          activeMs: 51_000,
          supportMs: 12_000,
          awayMs: 5_000,
        }),
      ],
    });
    const { Sessions } = views;
    view = render(<Sessions taskId={id} />);
    const rows = [...view.container.querySelectorAll('.tm-row')].map((row) =>
      [...row.querySelectorAll('span:not(:has(span))')].map((e) => e.textContent),
    );
    expect(rows).toEqual([
      ['Hoje · 08:00–08:50', '45min', '40min no prog.', '5min pausado'],
      ['Hoje · só duração', 'manual', 'Figma · call', '30min', 'apoio'],
      ['Hoje · 06:00–06:10', 'editada', '10min', '10min no prog.', 'sem pausas'],
      ['Hoje · 04:00–04:02', '1min', '<1min no prog.', '<1min pausado'],
    ]);
    expect(view.get('.tm-row-total').title).toBe('Tempo total (no programa + apoio)');
  });

  it('says how to get sessions when there are none', () => {
    const { Sessions } = views;
    view = render(<Sessions taskId={newTask()} />);
    expect(view.get('.tm-empty').textContent).toBe('Nenhuma sessão ainda. Dê play ou adicione o tempo à mão.');
  });

  it('shows "Cronômetro" only with timer events: mode changes and restored idleness, newest first', async () => {
    const id = newTask();
    const stopTicking = engine.startTicking(() => () => undefined);
    const { TimerEvents } = views;
    view = render(<TimerEvents taskId={id} />);
    await settle();
    await act(() => t.settle());
    expect(view.container.textContent).toBe('');
    await settle(() => void engine.start(id));
    await settle();
    const sessionId = t.s.timer!.sessionId;
    await t.db.execute(
      "INSERT INTO timer_events (id, session_id, task_id, kind, detail, at) VALUES ('e0', $1, $2, 'idle_restored', $3, $4)",
      [sessionId, id, JSON.stringify({ ms: 7 * MIN, kind: 'active' }), clock.now - 1000],
    );
    clock.advance(1000);
    await settle(() => t.s.patchTask(id, { countMode: 'all' }));
    await act(() => t.settle());
    await settle();
    expect(view.get('.tp-section-title').textContent).toBe('Cronômetro');
    expect(view.texts('.tm-row-main')).toEqual([
      'Programa específico: Photoshop → Todo o tempo',
      'Estava trabalhando: 7min de inatividade voltaram a contar',
    ]);
    stopTicking();
  });
});

describe('live task times for the views', () => {
  it('keeps the same map until a shown duration changes', () => {
    const source = liveTrackedSource();
    const sessions = [session({ taskId: 'a', activeMs: 2 * MIN })];
    const timer = { ...runningOn('b'), segStart: 0, closed: { active: 0, support: 0, away: 0, idle: 0 } };
    const first = source({ sessions, timer }, 61_000);
    expect(first.get('a')).toBe(2 * MIN);
    expect(first.get('b')).toBe(61_000);
    expect(source({ sessions, timer }, 100_000)).toBe(first);
    const next = source({ sessions, timer }, 120_000);
    expect(next).not.toBe(first);
    expect(next.get('b')).toBe(120_000);
    expect(source({ sessions, timer: null }, 130_000).has('b')).toBe(false);
  });
});

function runningOn(taskId: string) {
  return {
    sessionId: 's',
    taskId,
    startedAt: 0,
    segId: 'g',
    segKind: 'active' as const,
    segStart: 0,
    segCat: 'main',
    segApp: null,
    closed: { active: 0, support: 0, away: 0, idle: 0 },
    trail: [],
    lastTick: 0,
    lastBeat: 0,
    focusExe: null,
    focusLabel: '',
    beforeIdle: null,
    notice: null,
  };
}

describe('Settings › Contagem', () => {
  it.each([
    ['a whole number', '10', 10],
    ['a comma decimal, rounded', '2,5', 3],
    ['the lower bound', '1', 1],
    ['the upper bound', '120', 120],
    ['rounded into range', '0,6', 1],
    ['zero', '0', null],
    ['above the range', '121', null],
    ['text', 'cinco', null],
    ['empty', '  ', null],
  ])('reads idle minutes from %s', (_, text, minutes) => {
    expect(parseIdleMinutes(text)).toBe(minutes);
  });

  it('saves a valid idle time, reverts anything else, and switches the other settings', async () => {
    const { CountingSettings } = views;
    view = render(<CountingSettings />);
    const input = view.get<HTMLInputElement>('input[aria-label="Inatividade"]');
    expect(input.value).toBe('5');
    const typeIn = async (text: string) => {
      await settle(() => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        setter.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await settle(() => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    };
    await typeIn('7,4');
    expect(t.s.settings['timer.idleMinutes']).toBe(7);
    expect(input.value).toBe('7');
    await typeIn('500');
    expect(t.s.settings['timer.idleMinutes']).toBe(7);
    expect(input.value).toBe('7');

    click(view.byText('[role="radio"]', 'Apps de foco'));
    expect(t.s.settings['timer.defaultMode']).toBe('focus');
    click(view.get('[role="switch"][aria-label="Pausar ao mover para Em Revisão"]'));
    expect(t.s.settings['timer.pauseOnReview']).toBe(false);
    const sla = view.get('[role="switch"][aria-label="Incluir tempo manual no SLA"]');
    expect(sla.getAttribute('aria-checked')).toBe('true');
    click(sla);
    expect(t.s.settings['sla.manual']).toBe(false);
    expect(view.get('.tm-footnote').textContent).toContain('a ilha pergunta "Estava trabalhando?".');
  });
});
