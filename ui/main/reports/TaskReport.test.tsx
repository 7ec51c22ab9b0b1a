// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, press, render, settle, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { ActivitySample } from '../focus';
import { bindDetailsToPanel, createDetailsStore } from '../store/details';
import { useLastTab } from '../tasks/panel/tabs';
import { UNFINISHED_REPORT_TEXT } from '../tasks/panel/TaskDetails';
import { TaskPanel } from '../tasks/panel/TaskPanel';
import { createTimerEngine, type TimerEngine } from '../timer/engine';
import { createLiveClock } from '../timer/live';
import { createReportViews } from './ReportPopup';
import { reportTexts } from './TaskReport';

const sample = (exe: string, title: string): ActivitySample => ({
  exe,
  title,
  isSelf: false,
  isIsland: false,
  idleMs: 0,
});
const PS = sample('Photoshop.exe', 'logo.psd');
const DOCS = sample('chrome.exe', 'Briefing - Google Docs - Google Chrome');
const GAME = sample('game.exe', 'Jogo');
const APPS = [
  { id: 'app-docs', name: 'Google Docs', categoryId: 'docs', icon: 'file-text', exe: '', title: 'Google Docs' },
  { id: 'app-game', name: 'Jogo', categoryId: 'distraction', icon: 'ban', exe: 'game.exe', title: '' },
];

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let engine: TimerEngine;
let view: Rendered;
let unbind: () => void;
let id: string;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  clock = pinClock();
  t = await storeOnDb();
  t.s.setSetting('focus.apps', APPS);
  engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => PS });
  const details = createDetailsStore(t.data, t.store);
  unbind = bindDetailsToPanel(t.store, details);
  const views = createReportViews({ store: t.store, data: t.data, clock: createLiveClock(t.store) });
  useLastTab.setState({ tab: 'details' });
  view = render(
    <>
      <TaskPanel store={t.store} details={details} slots={{ report: views.TaskReport }} />
      <views.CompletionPopup />
    </>,
  );
  id = t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe', countMode: 'program' });
});
afterEach(() => {
  view.unmount();
  unbind();
  vi.useRealTimers();
  setClock();
});

/** `seconds` of samples, the live clock's ticker firing between them. */
function stay(s: ActivitySample, seconds: number) {
  for (let i = 0; i < seconds; i++)
    act(() => {
      clock.advance(1000);
      engine.tick(s);
      vi.advanceTimersByTime(1000);
    });
}

/** Lets the report's reads (after the queued writes) land and render. */
async function reads() {
  for (let i = 0; i < 5; i++) {
    await settle(() => void 0);
    await act(() => t.settle());
  }
}

const figure = (name: string, root = '.task-report') => view.get(`${root} [data-${name}-ms]`).dataset;
const shownMs = (root?: string) =>
  Object.fromEntries(
    ['total', 'active', 'support', 'away', 'idle'].map((k) => {
      const data = figure(k, root);
      return [k, Number(Object.values(data)[0])];
    }),
  );

describe('the task panel’s "Relatório" tab', () => {
  it('follows the running timer, agrees with the stored segments and says the task is not finished', async () => {
    await settle(() => t.s.openTask(id));
    expect(view.texts('[role="tab"] .tp-tab-label')).toEqual([
      'Detalhes',
      'Notas',
      'Checklist',
      'Comentários',
      'Anexos',
      'Relatório',
      'Histórico',
    ]);
    click(view.get('[data-tab="report"]'));
    expect(view.get('.tp-report-note').textContent).toBe(UNFINISHED_REPORT_TEXT);

    await settle(() => void engine.start(id));
    stay(PS, 30);
    stay(DOCS, 20);
    stay(GAME, 14);
    await reads();
    expect(view.query('.task-report[data-ready]')).not.toBeNull();
    expect(shownMs()).toEqual({ total: 51_000, active: 31_000, support: 20_000, away: 13_000, idle: 0 });

    // Within one segment nothing is read again: the open part follows the clock.
    stay(GAME, 5);
    expect(shownMs().away).toBe(18_000);

    await settle(() => engine.stop());
    await reads();
    const stored = await t.rows<{ kind: string; ms: number }>(
      'SELECT kind, SUM(ended_at - started_at) AS ms FROM time_segments WHERE task_id = $1 GROUP BY kind',
      [id],
    );
    const shown = shownMs();
    for (const row of stored) expect(shown[row.kind], row.kind).toBe(row.ms);
    expect(shown.total).toBe(shown.active! + shown.support!);

    expect(view.texts('.trp-flow-name')).toEqual(['Photoshop', 'Google Docs', 'Jogo']);
    const figures = Object.fromEntries(
      [...view.container.querySelectorAll('.trp-figure')].map((f) => [
        f.querySelector('dt')!.textContent,
        f.querySelector('dd')!.textContent,
      ]),
    );
    expect(figures).toMatchObject({ Sessões: '1', Pausas: '1 · 18s', Distração: '18s', Concluída: '—' });
    expect(figures['Foco mais longo']).toMatch(/^51s · /);
  });

  it('has no note once the task is done', async () => {
    await settle(() => void t.s.toggleDone(id));
    press({ key: 'Escape' });
    await settle(() => t.s.openTask(id));
    click(view.get('[data-tab="report"]'));
    await reads();
    expect(view.query('.tp-report-note')).toBeNull();
    expect(view.query('.task-panel .task-report[data-ready]')).not.toBeNull();
  });
});

it('says so when the rows cannot be read', async () => {
  const failing = { query: () => Promise.reject(new Error('disco')), whenWritesDone: async () => undefined };
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const { TaskReport } = createReportViews({ store: t.store, data: failing, clock: createLiveClock(t.store) });
  const own = render(<TaskReport taskId={id} />);
  await reads();
  expect(own.get('.task-report').textContent).toBe(reportTexts.readFailed);
  expect(own.query('[data-ready]')).toBeNull();
  own.unmount();
  quiet.mockRestore();
});

describe('the pop-up on completion', () => {
  const popup = () => view.query('.report-popup');
  let undo: ReturnType<TestStore['s']['toggleDone']> = null;

  it('shows the finished task’s report; Escape closes it and leaves the panel open', async () => {
    await settle(() => t.s.openTask(id));
    await settle(() => void t.s.toggleDone(id));
    expect(popup()!.querySelector('.dialog-title')!.textContent).toBe('Relatório: Logo');
    await reads();
    expect(view.query('.report-popup .task-report[data-ready]')).not.toBeNull();
    expect(press({ key: 'Escape' })).toBe(false);
    expect(popup()).toBeNull();
    expect(view.query('.task-panel')).not.toBeNull();
  });

  it.each<[string, () => void]>([
    ['"Fechar"', () => click(view.byText('.report-popup button', 'Fechar'))],
    [
      'a click beside it',
      () => act(() => void view.get('.overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))),
    ],
    ['undoing the completion', () => act(() => void t.s.undoMove(undo!))],
  ])('closes with %s', async (_, close) => {
    await settle(() => void (undo = t.s.toggleDone(id)));
    expect(popup()).not.toBeNull();
    close();
    expect(popup()).toBeNull();
  });
});
