import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { SegKind, TimerState } from '../timer/types';
import { computeTaskReport, readTaskReportRows, type TaskReport } from './taskReport';

const MIN = 60_000;
const SEC = 1000;

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let taskId: string;
let seq = 0;
/** Minutes after the start of the day's work; every fixture time is written in these. */
let T0: number;
const at = (minutes: number) => T0 + minutes * MIN;

beforeEach(async () => {
  clock = pinClock();
  T0 = clock.now - 10 * 60 * MIN;
  t = await storeOnDb();
  taskId = t.s.createTask({ title: 'Capa', programExe: 'Photoshop.exe' });
  await t.settle();
});
afterEach(() => setClock());

type Seg = [session: string, kind: SegKind, from: number, to: number | null];

async function segments(list: readonly Seg[], task = taskId) {
  for (const [session, kind, from, to] of list)
    await t.data.exec(
      'INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
      [`g${++seq}`, session, task, kind, at(from), to === null ? null : at(to)],
    );
}

async function session(id: string, from: number, to: number, ms: Partial<Record<SegKind, number>> = {}) {
  await t.data.exec(
    `INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, away_ms, idle_ms, end_reason)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'manual')`,
    [id, taskId, at(from), at(to), ms.active ?? 0, ms.support ?? 0, ms.away ?? 0, ms.idle ?? 0],
  );
}

async function manual(program: string | null, activeMs: number, supportMs = 0) {
  await t.data.exec(
    `INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, source, has_clock, program)
     VALUES ($1, $2, $3, $3, $4, $5, 'manual', 0, $6)`,
    [`m${++seq}`, taskId, at(seq), activeMs, supportMs, program],
  );
}

type Win = [label: string, category: string | null, ms: number, exe?: string];

/** Window-flow rows of one session, one after the other from minute 0. */
async function flow(list: readonly Win[], sessionId = 's1') {
  await t.data.exec('INSERT OR IGNORE INTO time_sessions (id, task_id, started_at) VALUES ($1, $2, $3)', [
    sessionId,
    taskId,
    at(0),
  ]);
  let start = at(0);
  for (const [label, category, ms, exe = 'x.exe'] of list) {
    await t.data.exec(
      `INSERT INTO window_events (id, session_id, exe, label, category, app_id, started_at, ended_at)
       VALUES ($1, $2, $3, $4, $5, '', $6, $7)`,
      [`w${++seq}`, sessionId, exe, label, category, start, start + ms],
    );
    start += ms;
  }
}

function running(fields: Partial<TimerState>): TimerState {
  return {
    sessionId: 'live',
    taskId,
    startedAt: at(0),
    segId: 'open',
    segKind: 'active',
    segStart: at(0),
    segCat: null,
    segApp: null,
    closed: { active: 0, support: 0, away: 0, idle: 0 },
    trail: [],
    lastTick: at(0),
    lastBeat: at(0),
    focusExe: null,
    focusLabel: '',
    beforeIdle: null,
    notice: null,
    ...fields,
  };
}

/** The report as the tab computes it: the two reads after the writes, the store reloaded. */
async function report(options: { timer?: TimerState | null; at?: number } = {}): Promise<TaskReport> {
  await t.settle();
  await t.s.load();
  const rows = await readTaskReportRows(t.data, taskId);
  const task = t.s.tasks.find((x) => x.id === taskId)!;
  return computeTaskReport(task, rows, { ...t.s, timer: options.timer ?? null }, options.at ?? clock.now);
}

describe('pauses', () => {
  it.each<{ name: string; segs: Seg[]; pauses: number }>([
    { name: 'no away or idle time', segs: [['s1', 'active', 0, 10]], pauses: 0 },
    {
      name: 'away then idle in a row is one pause',
      segs: [
        ['s1', 'active', 0, 10],
        ['s1', 'away', 10, 12],
        ['s1', 'idle', 12, 20],
        ['s1', 'active', 20, 30],
      ],
      pauses: 1,
    },
    {
      name: 'work between two stretches makes two',
      segs: [
        ['s1', 'away', 0, 2],
        ['s1', 'support', 2, 5],
        ['s1', 'idle', 5, 8],
      ],
      pauses: 2,
    },
    {
      name: 'an empty work segment does not split a run',
      segs: [
        ['s1', 'away', 0, 2],
        ['s1', 'active', 2, 2],
        ['s1', 'active', 2, null],
        ['s1', 'idle', 2, 8],
      ],
      pauses: 1,
    },
  ])('$name', async ({ segs, pauses }) => {
    await segments(segs);
    expect((await report()).pauses).toBe(pauses);
  });
});

describe('longest focus', () => {
  it.each<{ name: string; segs: Seg[]; focus: [minutes: number, start: number] | null }>([
    {
      name: 'touching program and support time is one stretch',
      segs: [
        ['s1', 'active', 0, 10],
        ['s1', 'support', 10, 25],
        ['s1', 'away', 25, 26],
        ['s1', 'active', 26, 40],
      ],
      focus: [25, 0],
    },
    {
      name: 'a gap breaks the chain',
      segs: [
        ['s1', 'active', 0, 10],
        ['s1', 'active', 11, 20],
      ],
      focus: [10, 0],
    },
    {
      name: 'segments of another session never join the chain',
      segs: [
        ['s1', 'active', 0, 10],
        ['s2', 'support', 10, 18],
      ],
      focus: [10, 0],
    },
    {
      name: 'the longest wins wherever it is',
      segs: [
        ['s1', 'active', 0, 5],
        ['s1', 'idle', 5, 9],
        ['s1', 'support', 9, 12],
        ['s1', 'active', 12, 30],
        ['s2', 'active', 60, 70],
      ],
      focus: [21, 9],
    },
    { name: 'only pauses: none', segs: [['s1', 'away', 0, 10]], focus: null },
  ])('$name', async ({ segs, focus }) => {
    await segments(segs);
    const { longestFocus } = await report();
    expect(longestFocus).toEqual(focus && { ms: focus[0] * MIN, start: at(focus[1]) });
  });
});

describe('totals', () => {
  it('come from the segments when there are any, manual time added to program and support', async () => {
    await session('s1', 0, 40, { active: 99 * MIN, support: 99 * MIN });
    await segments([
      ['s1', 'active', 0, 10],
      ['s1', 'support', 10, 15],
      ['s1', 'away', 15, 18],
      ['s1', 'idle', 18, 30],
      ['s1', 'active', 30, 40],
    ]);
    await manual('Photoshop', 30 * MIN, 5 * MIN);
    const r = await report();
    expect(r.totals).toEqual({ active: 50 * MIN, support: 10 * MIN, away: 3 * MIN, idle: 12 * MIN, total: 60 * MIN });
    expect([r.manualMs, r.manualCount, r.sessions]).toEqual([35 * MIN, 1, 1]);
  });

  it('come from the timer sessions when no segment was stored', async () => {
    await session('s1', 0, 40, { active: 20 * MIN, support: 5 * MIN, away: 2 * MIN, idle: 1 * MIN });
    await session('s2', 50, 60, { support: 10 * MIN });
    await manual(null, 0, 15 * MIN);
    const r = await report();
    expect(r.totals).toEqual({ active: 20 * MIN, support: 30 * MIN, away: 2 * MIN, idle: 1 * MIN, total: 50 * MIN });
    expect(r.pauses).toBe(0);
    expect(r.longestFocus).toBeNull();
  });
});

describe('a running timer', () => {
  // Instants in minutes: the table is built before the clock is pinned.
  it.each<{
    name: string;
    segs: Seg[];
    timer: Partial<TimerState> & { segStart: number };
    at: number;
    expected: Partial<Record<SegKind, number>>;
  }>([
    {
      name: 'its stored open segment reaches the instant asked for',
      segs: [
        ['live', 'active', 0, 10],
        ['live', 'support', 10, 12],
      ],
      timer: { segId: 'g2', segKind: 'support', segStart: 10 },
      at: 15,
      expected: { active: 10 * MIN, support: 5 * MIN },
    },
    {
      name: 'a segment not written yet is added',
      segs: [['live', 'active', 0, 10]],
      timer: { segId: 'new', segKind: 'away', segStart: 10 },
      at: 13,
      expected: { active: 10 * MIN, away: 3 * MIN },
    },
    {
      name: 'a row ahead of the clock is never shortened',
      segs: [['live', 'active', 0, 10]],
      timer: { segId: 'g1', segKind: 'active', segStart: 0 },
      at: 8,
      expected: { active: 10 * MIN },
    },
    {
      name: 'the timer of another task changes nothing',
      segs: [['s1', 'active', 0, 10]],
      timer: { taskId: 'other', segId: 'new', segKind: 'active', segStart: 10 },
      at: 30,
      expected: { active: 10 * MIN },
    },
  ])('$name', async ({ segs, timer, at: instant, expected }) => {
    // Renumber so the case's ids ("g1", "g2") name its own rows.
    seq = 0;
    await segments(segs);
    const r = await report({ timer: running({ ...timer, segStart: at(timer.segStart) }), at: at(instant) });
    expect(r.totals).toMatchObject({ active: 0, support: 0, away: 0, idle: 0, ...expected });
  });

  it('counts as a session and gives the first start when the task has no other', async () => {
    const r = await report({ timer: running({ startedAt: at(3), segStart: at(3), segId: 'new' }), at: at(5) });
    expect([r.running, r.sessions, r.firstStartedAt]).toEqual([true, 1, at(3)]);
    expect(r.longestFocus).toEqual({ ms: 2 * MIN, start: at(3) });
  });
});

describe('the flow strip', () => {
  it('keeps labels of coloured categories, folds the rest into "Outros", drops slivers and merges again', async () => {
    await flow([
      ['Photoshop', 'design', 5 * MIN, 'Photoshop.exe'],
      ['photoshop', 'design', 2 * MIN, 'Photoshop.exe'],
      ['YouTube', '', 3 * MIN],
      ['Spotify', 'gone-category', 1 * MIN],
      ['Google Docs', 'docs', 9 * SEC],
      ['Netflix', '', 20 * SEC],
      ['Photoshop', 'main', 4 * MIN, 'Photoshop.exe'],
      ['Google Docs', 'docs', 10 * SEC],
    ]);
    const r = await report();
    expect(r.flow.map((f) => [f.label, f.ms, f.color])).toEqual([
      ['Photoshop', 7 * MIN, '#a374e0'],
      ['Outros', 4 * MIN + 20 * SEC, '#8b8d98'],
      ['Photoshop', 4 * MIN, '#4cb877'],
      ['Google Docs', 10 * SEC, '#3b9eff'],
    ]);
    expect(r.flow[0]!.start).toBe(at(0));
  });

  it('names stored before categories existed the way the focus settings do today', async () => {
    await flow([
      ['Photoshop', null, 10 * MIN, 'Photoshop.exe'],
      ['Old name', 'docs', 1 * MIN],
    ]);
    await t.s.setSetting('flow.aliases', { oldname: { from: 'Old name', to: 'New name' } });
    const r = await report();
    expect(r.flow.map((f) => [f.label, f.category])).toEqual([
      ['Photoshop', 'design'],
      ['New name', 'docs'],
    ]);
  });

  it('adds up distraction time wherever it falls', async () => {
    await flow([
      ['Jogo', 'distraction', 2 * MIN],
      ['Photoshop', 'design', 5 * MIN],
      ['Jogo', 'distraction', 5 * SEC],
    ]);
    expect((await report()).distractionMs).toBe(2 * MIN + 5 * SEC);
  });
});

describe('programs', () => {
  it('sum design and main time per name, with manual programs matched without case', async () => {
    await flow([
      ['Photoshop', 'main', 10 * MIN, 'Photoshop.exe'],
      ['Google Docs', 'docs', 30 * MIN],
      ['Illustrator', 'design', 8 * MIN],
      ['PHOTOSHOP', 'design', 1 * MIN],
      ['YouTube', '', 60 * MIN],
    ]);
    await manual('illustrator', 2 * MIN, 2 * MIN);
    await manual('Procreate', 3 * MIN);
    await manual(' ', 50 * MIN);
    await manual('Blender', 0);
    expect((await report()).programs).toEqual([
      { label: 'Illustrator', ms: 12 * MIN },
      { label: 'Photoshop', ms: 11 * MIN },
      { label: 'Procreate', ms: 3 * MIN },
    ]);
  });
});

describe('the task’s figures', () => {
  it('dates, reworks, time with the client, estimate and the piece program', async () => {
    t.s.patchTask(taskId, { estimateMin: 90 });
    clock.advance(5 * MIN);
    t.s.moveTask(taskId, 'st-review', 0);
    clock.advance(5 * MIN);
    t.s.moveTask(taskId, 'st-client', 0);
    clock.advance(20 * MIN);
    t.s.moveTask(taskId, 'st-doing', 0);
    clock.advance(5 * MIN);
    t.s.moveTask(taskId, 'st-done', 0);
    t.s.setPieceProgram(taskId, 'Photoshop');
    const done = clock.now;
    clock.advance(60 * MIN);
    await session('s1', 0, 10, { active: 10 * MIN });
    const r = await report();
    expect(r).toMatchObject({
      createdAt: done - 35 * MIN,
      firstStartedAt: at(0),
      completedAt: done,
      reworks: 1,
      clientMs: 20 * MIN,
      estimateMin: 90,
      pieceProgram: 'Photoshop',
      sessions: 1,
      running: false,
    });
  });
});
