import { beforeEach, describe, expect, it } from 'vitest';

import { pinClock, storeOnDb } from '../../test/store-for-tests';
import { createManualTime, type ManualTime } from './manual-store';
import { taskTimeMs } from './totals';

const MIN = 60_000;
const at = (h: number, m = 0) => new Date(2025, 2, 10, h, m).getTime();

type Env = Awaited<ReturnType<typeof storeOnDb>>;

interface Seg {
  id: string;
  kind: string;
  started_at: number;
  ended_at: number | null;
}

async function seedSession(
  env: Env,
  id: string,
  taskId: string,
  start: number,
  end: number,
  totals: [number, number, number, number],
  segments: Seg[] = [],
  flows: { id: string; started_at: number; ended_at: number | null }[] = [],
) {
  await env.db.execute(
    'INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, away_ms, idle_ms, end_reason) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)',
    [id, taskId, start, end, ...totals, 'paused'],
  );
  for (const s of segments)
    await env.db.execute(
      'INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
      [s.id, id, taskId, s.kind, s.started_at, s.ended_at],
    );
  for (const f of flows)
    await env.db.execute(
      'INSERT INTO window_events (id, session_id, exe, title, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
      [f.id, id, 'Photoshop.exe', 'x', f.started_at, f.ended_at],
    );
}

let env: Env;
let manual: ManualTime;
let clock: ReturnType<typeof pinClock>;
let taskId: string;

beforeEach(async () => {
  clock = pinClock(at(18));
  env = await storeOnDb();
  taskId = env.s.createTask({ title: 'Logo' });
  await env.settle();
  let n = 0;
  manual = createManualTime({ store: env.store, data: env.data, clock: () => clock.now, newId: () => `m${++n}` });
});

describe('trimSession', () => {
  const segments: Seg[] = [
    { id: 's1', kind: 'active', started_at: at(10), ended_at: at(10, 40) },
    { id: 's2', kind: 'support', started_at: at(10, 40), ended_at: at(11, 10) },
    { id: 's3', kind: 'away', started_at: at(11, 10), ended_at: at(11, 30) },
    { id: 's4', kind: 'active', started_at: at(11, 30), ended_at: null },
  ];
  const flows = [
    { id: 'f1', started_at: at(10), ended_at: at(10, 50) },
    { id: 'f2', started_at: at(10, 50), ended_at: at(11, 20) },
    { id: 'f3', started_at: at(11, 20), ended_at: at(12) },
    { id: 'f4', started_at: at(11, 50), ended_at: null },
    { id: 'f5', started_at: at(10, 20), ended_at: null },
    { id: 'f6', started_at: at(10, 35), ended_at: null },
  ];

  it('clips the rows that straddle the new bounds, drops the rest and totals what is kept', async () => {
    await seedSession(env, 'ts', taskId, at(10), at(12), [70 * MIN, 30 * MIN, 20 * MIN, 0], segments, flows);
    await env.s.load();
    expect(manual.trimSession('ts', at(10, 30), at(11, 15))).toBe(true);
    expect(env.s.sessions[0]).toMatchObject({ startedAt: at(10, 30), endedAt: at(11, 15), editedAt: at(18) });
    await env.settle();

    const segs = await env.rows<Seg>('SELECT id, kind, started_at, ended_at FROM time_segments ORDER BY started_at');
    expect(segs).toEqual([
      { id: 's1', kind: 'active', started_at: at(10, 30), ended_at: at(10, 40) },
      { id: 's2', kind: 'support', started_at: at(10, 40), ended_at: at(11, 10) },
      { id: 's3', kind: 'away', started_at: at(11, 10), ended_at: at(11, 15) },
    ]);
    const flowRows = await env.rows<{ id: string; started_at: number; ended_at: number | null }>(
      'SELECT id, started_at, ended_at FROM window_events ORDER BY started_at',
    );
    expect(flowRows).toEqual([
      { id: 'f1', started_at: at(10, 30), ended_at: at(10, 50) },
      { id: 'f6', started_at: at(10, 35), ended_at: null },
      { id: 'f2', started_at: at(10, 50), ended_at: at(11, 15) },
    ]);
    const [row] = await env.rows('SELECT * FROM time_sessions WHERE id = $1', ['ts']);
    expect(row).toMatchObject({
      started_at: at(10, 30),
      ended_at: at(11, 15),
      active_ms: 10 * MIN,
      support_ms: 30 * MIN,
      away_ms: 5 * MIN,
      idle_ms: 0,
      edited_at: at(18),
    });
    expect(env.s.sessions[0]).toMatchObject({ activeMs: 10 * MIN, supportMs: 30 * MIN, awayMs: 5 * MIN, idleMs: 0 });
    expect(taskTimeMs(taskId, env.s.sessions, null)).toBe(40 * MIN);
    expect(env.writeErrors).toEqual([]);
  });

  it('scales the totals of a session without segments, rounded', async () => {
    await seedSession(env, 'ts', taskId, at(10), at(12), [3601, 999, 1001, 1]);
    await env.s.load();
    expect(manual.trimSession('ts', at(9), at(11))).toBe(true);
    await env.settle();
    const [row] = await env.rows(
      'SELECT started_at, ended_at, active_ms, support_ms, away_ms, idle_ms FROM time_sessions',
    );
    expect(row).toEqual({
      started_at: at(10),
      ended_at: at(11),
      active_ms: 1801,
      support_ms: 500,
      away_ms: 501,
      idle_ms: 1,
    });
    expect(env.s.sessions[0]).toMatchObject({ activeMs: 1801, supportMs: 500, awayMs: 501, idleMs: 1 });
  });

  it('never lengthens, never touches a manual entry', async () => {
    await seedSession(env, 'ts', taskId, at(10), at(12), [120 * MIN, 0, 0, 0], segments.slice(0, 1));
    await env.s.load();
    const id = manual.addManual({
      taskId,
      start: at(13),
      end: at(14),
      hasClock: true,
      kind: 'support',
      program: null,
      note: null,
    });
    expect(manual.trimSession('ts', at(9), at(13))).toBe(false);
    expect(manual.trimSession('ts', at(12), at(13))).toBe(false);
    expect(manual.trimSession(id, at(13), at(13, 30))).toBe(false);
    await env.settle();
    const rows = await env.rows('SELECT id, started_at, ended_at, edited_at FROM time_sessions ORDER BY started_at');
    expect(rows).toEqual([
      { id: 'ts', started_at: at(10), ended_at: at(12), edited_at: null },
      { id, started_at: at(13), ended_at: at(14), edited_at: null },
    ]);
  });
});

describe('manual entries', () => {
  it('add, edit and delete keep the rows, the sorted store and the task time in step', async () => {
    await seedSession(env, 'ts', taskId, at(10), at(11), [60 * MIN, 0, 0, 0]);
    await env.s.load();
    const late = manual.addManual({
      taskId,
      start: at(15),
      end: at(16, 30),
      hasClock: true,
      kind: 'program',
      program: ' Photoshop ',
      note: ' ',
    });
    const early = manual.addManual({
      taskId,
      start: at(8),
      end: at(9),
      hasClock: false,
      kind: 'support',
      program: null,
      note: 'Esboço',
    });
    expect(env.s.sessions.map((s) => s.id)).toEqual([early, 'ts', late]);
    expect(taskTimeMs(taskId, env.s.sessions, null)).toBe((60 + 90 + 60) * MIN);
    await env.settle();
    expect(await env.rows('SELECT * FROM time_sessions WHERE id = $1', [late])).toEqual([
      expect.objectContaining({
        task_id: taskId,
        active_ms: 90 * MIN,
        support_ms: 0,
        away_ms: 0,
        idle_ms: 0,
        end_reason: 'manual',
        source: 'manual',
        has_clock: 1,
        program: 'Photoshop',
        note: null,
      }),
    ]);

    manual.editManual(late, {
      taskId,
      start: at(7),
      end: at(7, 30),
      hasClock: true,
      kind: 'support',
      program: null,
      note: 'Reunião',
    });
    expect(env.s.sessions.map((s) => s.id)).toEqual([late, early, 'ts']);
    manual.deleteManual('ts');
    manual.deleteManual(early);
    await env.settle();
    expect(
      await env.rows(
        'SELECT id, started_at, active_ms, support_ms, has_clock, note FROM time_sessions ORDER BY started_at',
      ),
    ).toEqual([
      { id: late, started_at: at(7), active_ms: 0, support_ms: 30 * MIN, has_clock: 1, note: 'Reunião' },
      { id: 'ts', started_at: at(10), active_ms: 60 * MIN, support_ms: 0, has_clock: 1, note: null },
    ]);
    expect(env.s.sessions.map((s) => s.id)).toEqual([late, 'ts']);
    // What the store shows is what a fresh load reads.
    const shown = env.s.sessions;
    await env.s.load();
    expect(env.s.sessions).toEqual(shown);
  });
});
