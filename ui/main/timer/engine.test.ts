import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import type { ActivitySample } from '../focus';
import { createDetailsStore } from '../store/details';
import { prepareQuitWith } from '../store/start';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createTimerEngine, type TimerEngine } from './engine';
import { recoverInterrupted } from './recovery';
import { liveTotals, sessionMs } from './totals';

const MIN = 60_000;

const PS: ActivitySample = {
  exe: 'Photoshop.exe',
  title: 'logo.psd @ 100%',
  isSelf: false,
  isIsland: false,
  idleMs: 0,
};
const DOCS: ActivitySample = {
  exe: 'chrome.exe',
  title: 'Briefing - Google Docs - Google Chrome',
  isSelf: false,
  isIsland: false,
  idleMs: 0,
};
const GAME: ActivitySample = { exe: 'game.exe', title: 'Jogo', isSelf: false, isIsland: false, idleMs: 0 };
const ISLAND: ActivitySample = { exe: 'nuvra', title: 'Nuvra — ilha', isSelf: true, isIsland: true, idleMs: 0 };
const MAIN_WINDOW: ActivitySample = { exe: 'nuvra', title: 'Nuvra', isSelf: true, isIsland: false, idleMs: 0 };

const APPS = [
  { id: 'app-docs', name: 'Google Docs', categoryId: 'docs', icon: 'file-text', exe: '', title: 'Google Docs' },
  { id: 'app-game', name: 'Jogo', categoryId: 'distraction', icon: 'ban', exe: 'game.exe', title: '' },
];

interface SegRow {
  id: string;
  kind: string;
  category: string | null;
  app_id: string | null;
  started_at: number;
  ended_at: number | null;
}
interface SessionRow {
  id: string;
  task_id: string;
  started_at: number;
  ended_at: number | null;
  active_ms: number;
  support_ms: number;
  away_ms: number;
  idle_ms: number;
  end_reason: string | null;
}
interface FlowRow {
  exe: string;
  title: string | null;
  label: string;
  category: string;
  app_id: string;
  started_at: number;
  ended_at: number;
}

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let engine: TimerEngine;
let nextSample: ActivitySample | Error;
let T0: number;

beforeEach(async () => {
  clock = pinClock();
  T0 = clock.now;
  t = await storeOnDb();
  t.s.setSetting('focus.apps', APPS);
  nextSample = PS;
  engine = createTimerEngine({
    store: t.store,
    data: t.data,
    sampleNow: async () => {
      if (nextSample instanceof Error) throw nextSample;
      return nextSample;
    },
  });
});
afterEach(() => setClock());

const timer = () => t.s.timer!;
const newTask = (fields: Parameters<TestStore['s']['createTask']>[0] = {}) =>
  t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe', ...fields });

/** One tick per second for `seconds`, the first at the current instant. */
function stay(sample: ActivitySample, seconds: number) {
  for (let i = 0; i < seconds; i++) {
    engine.tick(sample);
    clock.advance(1000);
  }
}

/** Nobody touches the input for `seconds`: the last input is the current instant. */
function away(sample: ActivitySample, seconds: number) {
  const lastInput = clock.now;
  for (let i = 0; i < seconds; i++) {
    engine.tick({ ...sample, idleMs: clock.now - lastInput });
    clock.advance(1000);
  }
}

async function segments(sessionId?: string) {
  await t.settle();
  const where = sessionId ? 'WHERE session_id = $1' : '';
  return t.rows<SegRow>(
    `SELECT * FROM time_segments ${where} ORDER BY started_at, rowid`,
    sessionId ? [sessionId] : [],
  );
}
async function sessions() {
  await t.settle();
  return t.rows<SessionRow>('SELECT * FROM time_sessions ORDER BY started_at, rowid');
}
async function flow() {
  await t.settle();
  return t.rows<FlowRow>('SELECT * FROM window_events ORDER BY started_at, rowid');
}
async function events() {
  await t.settle();
  return t.rows<{ kind: string; detail: string; at: number }>('SELECT * FROM timer_events ORDER BY at, rowid');
}

/** Every segment starts where the previous one ended, and none runs backwards. */
function expectContiguous(rows: SegRow[]) {
  rows.forEach((row, i) => {
    expect(row.ended_at).not.toBeNull();
    expect(row.ended_at!).toBeGreaterThanOrEqual(row.started_at);
    if (i > 0) expect(row.started_at).toBe(rows[i - 1]!.ended_at);
  });
}

const shape = (rows: SegRow[]) =>
  rows.map((r) => ({
    kind: r.kind,
    category: r.category,
    app: r.app_id,
    ms: (r.ended_at ?? r.started_at) - r.started_at,
  }));

describe('a session cut into segments', () => {
  it('counts five minutes in the program, one in a docs site and one in a game as 5 + 1 + 1', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 300);
    stay(DOCS, 60);
    stay(GAME, 60);
    engine.stop();

    const rows = await segments();
    expectContiguous(rows);
    expect(shape(rows)).toEqual([
      { kind: 'active', category: 'main', app: null, ms: 5 * MIN },
      { kind: 'support', category: 'docs', app: 'app-docs', ms: MIN },
      { kind: 'away', category: 'distraction', app: 'app-game', ms: MIN },
    ]);
    const [session] = await sessions();
    expect(session).toMatchObject({
      task_id: id,
      started_at: T0,
      ended_at: T0 + 7 * MIN,
      active_ms: 5 * MIN,
      support_ms: MIN,
      away_ms: MIN,
      idle_ms: 0,
      end_reason: 'manual',
    });
    expect(t.s.sessions.at(-1)).toMatchObject({ activeMs: 5 * MIN, supportMs: MIN, hasClock: true, source: null });
    expect(t.s.timer).toBeNull();

    expect((await flow()).map((r) => [r.exe, r.label, r.category, r.app_id, r.ended_at - r.started_at])).toEqual([
      ['Photoshop.exe', 'Photoshop', 'main', '', 5 * MIN],
      ['chrome.exe', 'Google Docs', 'docs', 'app-docs', MIN],
      ['game.exe', 'Jogo', 'distraction', 'app-game', MIN],
    ]);
  });

  it.each([
    { name: 'program mode, in the program', mode: 'program', sample: PS, kind: 'active' },
    { name: 'program mode, a support app', mode: 'program', sample: DOCS, kind: 'support' },
    { name: 'program mode, a distraction', mode: 'program', sample: GAME, kind: 'away' },
    { name: 'program mode, the main window without the panel', mode: 'program', sample: MAIN_WINDOW, kind: 'away' },
    { name: 'focus mode, the task program is no focus app', mode: 'focus', sample: PS, kind: 'away' },
    { name: 'focus mode, a support app', mode: 'focus', sample: DOCS, kind: 'support' },
    { name: 'all mode, a distraction still counts', mode: 'all', sample: GAME, kind: 'support' },
    { name: 'all mode, the main window', mode: 'all', sample: MAIN_WINDOW, kind: 'support' },
  ] as const)('classifies a sample: $name', async ({ mode, sample, kind }) => {
    const id = newTask({ countMode: mode });
    await engine.start(id);
    clock.advance(1000);
    engine.tick(sample);
    expect(timer().segKind).toBe(kind);
  });

  it('counts the main window as support while the running task is the one open in the panel', async () => {
    const id = newTask();
    await engine.start(id);
    t.s.openTask(id);
    clock.advance(1000);
    engine.tick(MAIN_WINDOW);
    expect(timer().segKind).toBe('support');
  });

  it('changes a segment without length in place instead of leaving an empty row', async () => {
    nextSample = GAME;
    const id = newTask();
    await engine.start(id);
    engine.tick(PS);
    stay(PS, 10);
    engine.stop();
    const rows = await segments();
    expect(shape(rows)).toEqual([{ kind: 'active', category: 'main', app: null, ms: 10_000 }]);
  });

  it('keeps one segment row per change and rewrites the totals every five seconds over a steady hour', async () => {
    const statements: string[] = [];
    const exec = t.data.exec;
    engine = createTimerEngine({
      store: t.store,
      data: {
        ...t.data,
        exec: (sql, params) => (statements.push(sql.split(' (')[0]!.split(' SET')[0]!), exec(sql, params)),
      },
      sampleNow: async () => PS,
    });
    const id = newTask();
    await engine.start(id);
    stay(PS, 30 * 60);
    stay(DOCS, 30 * 60);
    engine.stop();

    const rows = await segments();
    expectContiguous(rows);
    expect(shape(rows).map((r) => [r.kind, r.ms])).toEqual([
      ['active', 30 * MIN],
      ['support', 30 * MIN],
    ]);
    expect(await flow()).toHaveLength(2);
    const count = (prefix: string) => statements.filter((s) => s === prefix).length;
    expect(count('INSERT INTO time_segments')).toBe(2);
    expect(count('INSERT INTO window_events')).toBe(2);
    // One heartbeat per five seconds; the hour's last one is the stop's, with the end reason.
    expect(count('UPDATE time_sessions')).toBe(3600 / 5);
  });

  it('starts counting when the sample cannot be taken', async () => {
    nextSample = new Error('sem janela');
    const id = newTask({ countMode: 'all' });
    await engine.start(id);
    expect(timer()).toMatchObject({ taskId: id, segKind: 'support', focusExe: null });
    expect(await sessions()).toHaveLength(1);
  });
});

describe('idleness', () => {
  it('is detected at the threshold, with the idle segment starting at the last input', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 120);
    const lastInput = clock.now;
    away(PS, 300);
    expect(timer().segKind).toBe('active');
    engine.tick({ ...PS, idleMs: clock.now - lastInput });
    expect(timer()).toMatchObject({ segKind: 'idle', segStart: lastInput, segCat: null, segApp: null });
    expect(timer().beforeIdle).toMatchObject({
      kind: 'active',
      category: 'main',
      label: 'Photoshop',
      exe: 'Photoshop.exe',
    });
    expect(liveTotals(timer(), clock.now)).toMatchObject({ active: 2 * MIN, idle: 5 * MIN });

    const rows = await segments();
    expectContiguous(rows);
    expect(rows.map((r) => [r.kind, r.started_at])).toEqual([
      ['active', T0],
      ['idle', lastInput],
    ]);
    // The window flow stops at the last input too, though it had been extended past it.
    expect((await flow()).map((r) => r.ended_at)).toEqual([lastInput]);
  });

  it('follows `timer.idleMinutes`', async () => {
    t.s.setSetting('timer.idleMinutes', 2);
    const id = newTask();
    await engine.start(id);
    const lastInput = clock.now;
    away(PS, 121);
    expect(timer()).toMatchObject({ segKind: 'idle', segStart: lastInput });
  });

  it('offers a return after seven minutes back, and accepting turns the idle stretch into work', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 60);
    const lastInput = clock.now;
    away(PS, 7 * 60);
    stay(PS, 5);
    expect(timer().notice).toMatchObject({
      sessionId: timer().sessionId,
      ms: 7 * MIN,
      kind: 'active',
      category: 'main',
      label: 'Photoshop',
      exe: 'Photoshop.exe',
      start: lastInput,
      expiresAt: lastInput + 7 * MIN + 10_000,
    });
    expect(liveTotals(timer())).toMatchObject({ active: MIN + 4000, idle: 7 * MIN });

    engine.restoreIdle();
    expect(timer().notice).toBeNull();
    expect(liveTotals(timer())).toMatchObject({ active: 8 * MIN + 4000, idle: 0 });
    expect(timer().trail).toEqual([{ kind: 'active', ms: 8 * MIN }]);
    stay(PS, 5);
    engine.stop();

    const rows = await segments();
    expectContiguous(rows);
    expect(shape(rows).map((r) => [r.kind, r.category, r.ms])).toEqual([
      ['active', 'main', MIN],
      ['active', 'main', 7 * MIN],
      ['active', 'main', 10_000],
    ]);
    expect(await events()).toEqual([
      expect.objectContaining({ kind: 'idle_restored', detail: JSON.stringify({ ms: 7 * MIN, kind: 'active' }) }),
    ]);
    const [session] = await sessions();
    expect(session).toMatchObject({ active_ms: 8 * MIN + 10_000, idle_ms: 0 });
    expect((await flow()).map((r) => [r.label, r.title, r.started_at, r.ended_at])).toEqual([
      ['Photoshop', 'logo.psd @ 100%', T0, lastInput],
      ['Photoshop', null, lastInput, lastInput + 7 * MIN],
      ['Photoshop', 'logo.psd @ 100%', lastInput + 7 * MIN, lastInput + 7 * MIN + 10_000],
    ]);
  });

  it.each([
    { name: 'seven minutes after work', before: PS, idleSeconds: 7 * 60, offer: true },
    { name: 'exactly fifteen minutes', before: PS, idleSeconds: 15 * 60, offer: true },
    { name: 'twenty minutes', before: PS, idleSeconds: 20 * 60, offer: false },
    { name: 'seven minutes after a distraction', before: GAME, idleSeconds: 7 * 60, offer: false },
  ])('offers the idle time back or not: $name', async ({ before, idleSeconds, offer }) => {
    const id = newTask();
    await engine.start(id);
    stay(before, 30);
    away(before, idleSeconds);
    engine.tick(PS);
    expect(timer().segKind).toBe('active');
    expect(timer().beforeIdle).toBeNull();
    expect(timer().notice !== null).toBe(offer);
    expect(liveTotals(timer()).idle).toBe(idleSeconds * 1000);
  });

  it('drops the offer ten seconds later, and an offer dismissed gives nothing back', async () => {
    const id = newTask();
    await engine.start(id);
    away(PS, 6 * 60);
    stay(PS, 11);
    expect(timer().notice).not.toBeNull();
    stay(PS, 1);
    expect(timer().notice).toBeNull();

    away(PS, 6 * 60);
    stay(PS, 1);
    engine.dismissIdle();
    engine.restoreIdle();
    expect(liveTotals(timer()).idle).toBe(12 * MIN);
    expect(await events()).toEqual([]);
  });

  it('counts an hour of sleep as idle from the last tick, without an offer', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 60);
    const lastTick = clock.now - 1000;
    clock.advance(60 * MIN);
    engine.tick(PS);
    expect(timer().notice).toBeNull();
    stay(PS, 10);
    engine.stop();

    const rows = await segments();
    expectContiguous(rows);
    expect(rows.map((r) => [r.kind, r.started_at])).toEqual([
      ['active', T0],
      ['idle', lastTick],
      ['active', clock.now - 10_000],
    ]);
    const [session] = await sessions();
    expect(session).toMatchObject({ active_ms: 59_000 + 10_000, idle_ms: 60 * MIN + 1000 });
    expect((await flow()).map((r) => r.ended_at)).toEqual([lastTick, clock.now]);
  });

  it('does not count a sleep as work when the timer is stopped before the first tick after it', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 60);
    clock.advance(60 * MIN);
    engine.stop();
    const [session] = await sessions();
    expect(session).toMatchObject({ active_ms: 59_000, idle_ms: 60 * MIN + 1000, ended_at: clock.now });
    expect(t.s.sessions.at(-1)).toMatchObject({ activeMs: 59_000 });
  });
});

describe('the island in front', () => {
  it('changes neither the segment, the label nor the window flow', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 10);
    stay(ISLAND, 30);
    expect(timer()).toMatchObject({ segKind: 'active', focusLabel: 'Photoshop' });
    engine.stop();
    expect(shape(await segments()).map((r) => [r.kind, r.ms])).toEqual([['active', 40_000]]);
    expect((await flow()).map((r) => r.label)).toEqual(['Photoshop']);
  });
});

describe('starting and stopping', () => {
  it('moves the task to doing once, records the first start and says so', async () => {
    const id = newTask();
    expect(t.s.tasks.find((x) => x.id === id)!.statusId).toBe('st-todo');
    await engine.start(id);
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({ statusId: 'st-doing', firstStartedAt: T0 });
    expect(t.s.toast?.text).toBe('“Logo” foi para Em Desenvolvimento');
    expect(timer()).toMatchObject({ taskId: id, startedAt: T0, segStart: T0, lastTick: T0, lastBeat: T0, trail: [] });
    await engine.start(id);
    expect(await sessions()).toHaveLength(1);
  });

  it('never starts idle', async () => {
    nextSample = { ...PS, idleMs: 60 * MIN };
    await engine.start(newTask());
    expect(timer().segKind).toBe('active');
  });

  it('ends A with other_task when B starts: exactly one timer runs', async () => {
    const a = newTask({ title: 'A' });
    const b = newTask({ title: 'B' });
    await engine.start(a);
    stay(PS, 20);
    await engine.start(b);
    stay(PS, 10);
    expect(timer().taskId).toBe(b);
    const rows = await sessions();
    expect(rows.map((r) => [r.task_id, r.end_reason, r.ended_at])).toEqual([
      [a, 'other_task', T0 + 20_000],
      [b, null, null],
    ]);
    expect(t.s.sessions.map((s) => s.taskId)).toEqual([a]);
  });

  it('toggles: a second toggle on the running task stops it by hand', async () => {
    const id = newTask();
    await engine.toggle(id);
    stay(PS, 5);
    await engine.toggle(id);
    expect(t.s.timer).toBeNull();
    expect((await sessions())[0]!.end_reason).toBe('manual');
  });

  it('is ended with app_closed by the quit preparation, written before the app is let go', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 12);
    await prepareQuitWith(createDetailsStore(t.data, t.store), t.data, [() => engine.stop('app_closed')]);
    const [session] = await t.rows<SessionRow>('SELECT * FROM time_sessions');
    expect(session).toMatchObject({ end_reason: 'app_closed', ended_at: T0 + 12_000, active_ms: 12_000 });
  });

  it('resumes the last task that still exists and is not finished, skipping manual entries', async () => {
    const a = newTask({ title: 'A' });
    const b = newTask({ title: 'B' });
    const c = newTask({ title: 'C' });
    for (const id of [a, b, c]) {
      await engine.start(id);
      stay(PS, 5);
    }
    engine.stop();
    expect(engine.lastTask()?.id).toBe(c);
    t.s.patchTask(c, { statusId: 'st-done' });
    expect(engine.lastTask()?.id).toBe(b);
    t.s.deleteTask(b);
    const manual = { ...t.s.sessions[0]!, id: 'manual-1', taskId: c, startedAt: clock.now, source: 'manual' };
    t.store.setState({ sessions: [...t.s.sessions, manual] });
    expect(engine.lastTask()?.id).toBe(a);
  });
});

describe('reactions to the store', () => {
  let off: () => void;
  beforeEach(() => {
    off = engine.startTicking(() => () => undefined);
  });
  afterEach(() => off());

  it.each([
    { name: 'review pauses', status: 'st-review', pauseOnReview: undefined, stops: true },
    { name: 'review keeps counting with the setting off', status: 'st-review', pauseOnReview: false, stops: false },
    { name: 'client always pauses', status: 'st-client', pauseOnReview: false, stops: true },
    { name: 'done always pauses', status: 'st-done', pauseOnReview: false, stops: true },
    { name: 'to do pauses', status: 'st-todo', pauseOnReview: undefined, stops: true },
  ])('moving the running task: $name', async ({ status, pauseOnReview, stops }) => {
    if (pauseOnReview !== undefined) t.s.setSetting('timer.pauseOnReview', pauseOnReview);
    const id = newTask();
    await engine.start(id);
    stay(PS, 10);
    t.s.patchTask(id, { statusId: status });
    expect(t.s.timer === null).toBe(stops);
    expect((await sessions())[0]!.end_reason).toBe(stops ? 'status' : null);
  });

  it('stops with deleted when the task goes, leaving no rows of it behind', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 10);
    t.s.deleteTask(id);
    expect(t.s.timer).toBeNull();
    expect(t.s.sessions).toEqual([]);
    expect(await sessions()).toEqual([]);
    expect(await segments()).toEqual([]);
    expect(await flow()).toEqual([]);
  });

  it('records a change of counting mode and classifies the next tick with the new mode', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 10);
    t.s.patchTask(id, { countMode: 'focus' });
    t.s.patchTask(id, { title: 'Logo nova' });
    stay(PS, 10);
    expect(timer().segKind).toBe('away');
    expect((await events()).map((e) => [e.kind, JSON.parse(e.detail)])).toEqual([
      ['mode', { from: 'Programa específico: Photoshop', to: 'Apps de foco' }],
    ]);
  });

  it('follows the ticks only while a timer runs, and until unsubscribed', async () => {
    off();
    let handler: ((sample: unknown) => void) | null = null;
    off = engine.startTicking((h) => {
      handler = h;
      return () => (handler = null);
    });
    expect(handler).toBeNull(); // no timer: nothing to sample for
    const id = newTask();
    await engine.start(id);
    clock.advance(1000);
    handler!(DOCS);
    expect(timer().segKind).toBe('support');
    engine.stop('manual');
    expect(handler).toBeNull();
    await engine.start(id);
    expect(handler).not.toBeNull();
    off();
    expect(handler).toBeNull();
  });
});

describe('recovery of interrupted sessions', () => {
  it.each([
    ['on the second', 1000],
    ['a little early', 998],
    ['a little late', 1004],
  ])('writes a heartbeat every fifth sample when the samples come %s', async (_, everyMs) => {
    const id = newTask();
    await engine.start(id);
    const beats: number[] = [];
    for (let i = 0; i < 60; i++) {
      clock.advance(everyMs);
      const before = timer().lastBeat;
      engine.tick(PS);
      if (timer().lastBeat !== before) beats.push(timer().lastBeat);
    }
    const gaps = beats.map((b, i) => b - (i === 0 ? T0 : beats[i - 1]!));
    expect(new Set(gaps)).toEqual(new Set([5 * everyMs]));
  });

  it('closes a killed session at its last heartbeat with the totals of its segments', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 62);
    stay(DOCS, 31);
    // The process dies here: nothing stops the timer.
    const sessionId = timer().sessionId;
    const lastBeat = timer().lastBeat;
    await t.settle();
    expect((await sessions())[0]).toMatchObject({ ended_at: null, end_reason: null });

    expect(await recoverInterrupted(t.db)).toBe(1);
    const [session] = await sessions();
    expect(lastBeat).toBe(T0 + 90_000);
    expect(session).toMatchObject({
      id: sessionId,
      ended_at: lastBeat,
      end_reason: 'app_closed',
      active_ms: 62_000,
      support_ms: 28_000,
      away_ms: 0,
      idle_ms: 0,
    });
    const reloaded = await storeOnDb(t.db);
    expect(reloaded.s.sessions.map((s) => [s.id, s.endReason])).toEqual([[sessionId, 'app_closed']]);
  });

  it('leaves alone a session another computer is running, and reads a segment without end as empty', async () => {
    await t.settle();
    const exec = (sql: string, params: unknown[]) => t.db.execute(sql, params);
    const id = newTask();
    await t.settle();
    await exec('INSERT INTO time_sessions (id, task_id, started_at) VALUES ($1, $2, $3)', ['s-here', id, T0]);
    await exec('INSERT INTO time_sessions (id, task_id, started_at) VALUES ($1, $2, $3)', ['s-there', id, T0]);
    await exec("UPDATE sync_clock SET dev = 'dev-b' WHERE tbl = 'time_sessions' AND id = 's-there'", []);
    for (const [seg, session, kind, start, end] of [
      ['g1', 's-here', 'active', T0, T0 + 5000],
      ['g2', 's-here', 'idle', T0 + 5000, null],
      ['g3', 's-there', 'active', T0, T0 + 9000],
    ] as const)
      await exec(
        'INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
        [seg, session, id, kind, start, end],
      );

    expect(await recoverInterrupted(t.db)).toBe(1);
    const rows = await sessions();
    expect(rows.map((r) => [r.id, r.ended_at, r.active_ms, r.idle_ms, r.end_reason])).toEqual([
      ['s-here', T0 + 5000, 5000, 0, 'app_closed'],
      ['s-there', null, 0, 0, null],
    ]);
  });
});

describe('live totals', () => {
  it('add the open segment up to the instant asked, never a negative stretch', async () => {
    const id = newTask();
    await engine.start(id);
    stay(PS, 30);
    stay(DOCS, 30);
    expect(sessionMs(timer())).toBe(59_000);
    expect(sessionMs(timer(), clock.now + 1000)).toBe(61_000);
    expect(liveTotals(timer(), T0)).toMatchObject({ active: 30_000, support: 0 });
  });
});
