// The reports page's figures on a real SQLite database, in a zone with daylight saving
// (São Paulo's 2018 rules: clocks jumped from 00:00 to 01:00 on Sunday 4 November).
const zoneBefore = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { addToGrid, computeReport, emptyGrid } from './data';
import { weekBounds } from './calendar';
import type { ReportSource } from './types';

afterAll(() => {
  process.env.TZ = zoneBefore;
});

const MIN = 60_000;
const local = (d: number, h: number, m = 0, month = 10) => new Date(2018, month, d, h, m).getTime();
// Wednesday 7 November 2018, noon: the 30-day period starts on 8 October at noon.
const NOW = local(7, 12);
const START = NOW - 30 * 86_400_000;

interface Seg {
  task: string;
  kind: string;
  from: number;
  to: number;
}

const segments: Seg[] = [
  // Across the period start: only its last 30 minutes count.
  { task: 'a', kind: 'active', from: START - 30 * MIN, to: START + 30 * MIN },
  // Saturday 23:30 to Sunday 01:30 by the wall clock, one real hour: midnight never happened.
  { task: 'a', kind: 'active', from: local(3, 23, 30), to: local(4, 1, 30) },
  // Monday 23:30 to Tuesday 00:30.
  { task: 'b', kind: 'support', from: local(5, 23, 30), to: local(6, 0, 30) },
  { task: 'b', kind: 'away', from: local(6, 9, 10), to: local(6, 11, 0) },
  { task: 'b', kind: 'idle', from: local(6, 11, 0), to: local(6, 11, 20) },
  // A task finished before the period: its time inside the period still counts.
  { task: 'c', kind: 'active', from: local(6, 14), to: local(6, 15) },
  // Before the period: nothing.
  { task: 'c', kind: 'active', from: START - 5 * 3_600_000, to: START - 4 * 3_600_000 },
];

let t: TestStore;
let source: ReportSource;

async function seed() {
  const run = (sql: string, params: unknown[]) => t.db.execute(sql, params);
  await run(
    "INSERT INTO clients (id, name, color, created_at) VALUES ('c1', 'Acme', '#ff0000', 0), ('c2', 'Bema', '#00ff00', 0)",
    [],
  );
  await run("INSERT INTO task_types (id, name, position) VALUES ('logo', 'Logo', 0), ('post', 'Post', 1)", []);
  const taskRow = (
    id: string,
    type: string | null,
    client: string | null,
    status: string,
    completed: number | null,
    extra: { est?: number; piece?: string; exe?: string } = {},
  ) =>
    run(
      'INSERT INTO tasks (id, title, type_id, client_id, status_id, created_at, updated_at, completed_at, estimate_min, program_exe, piece_program) VALUES ($1, $1, $2, $3, $4, $5, $5, $6, $7, $8, $9)',
      [id, type, client, status, local(1, 9), completed, extra.est ?? null, extra.exe ?? null, extra.piece ?? null],
    );
  await taskRow('a', 'logo', 'c1', 'st-done', local(7, 10), { est: 25, piece: 'Photoshop', exe: 'MeuApp.exe' });
  await taskRow('b', 'logo', 'c1', 'st-done', local(7, 11), { est: 30, piece: 'Photoshop' });
  await taskRow('c', 'post', 'c2', 'st-done', START - 1);
  await taskRow('d', null, null, 'st-doing', null);
  // a: 20 min timer + 10 min manual; b: 10 min timer.
  const sessionRow = (id: string, task: string, at: number, active: number, support: number, manual = false) =>
    run(
      "INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, source, has_clock, end_reason) VALUES ($1, $2, $3, $4, $5, $6, $7, 1, 'manual')",
      [id, task, at, at + active + support, active, support, manual ? 'manual' : null],
    );
  await sessionRow('sa', 'a', local(3, 23, 30), 20 * MIN, 0);
  await sessionRow('sm', 'a', local(4, 23, 30), 10 * MIN, 0, true); // Sunday of the week before
  await sessionRow('sb', 'b', local(5, 23, 30), 0, 10 * MIN);
  await sessionRow('sc', 'c', local(6, 14), 60 * MIN, 0);
  let n = 0;
  const sessionOf: Record<string, string> = { a: 'sa', b: 'sb', c: 'sc' };
  for (const s of segments)
    await run(
      'INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
      [`g${n++}`, sessionOf[s.task], s.task, s.kind, s.from, s.to],
    );
  const flow = (session: string, label: string, exe: string, category: string | null, from: number, ms: number) =>
    run(
      'INSERT INTO window_events (id, session_id, exe, label, category, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6, $7)',
      [`w${n++}`, session, exe, label, category, from, from + ms],
    );
  await flow('sa', 'Photoshop', 'Photoshop.exe', 'main', local(6, 9), 30 * MIN);
  // Stored before categories existed: the task's own program makes it main.
  await flow('sa', 'Meu App', 'meuapp.exe', null, local(6, 10), 5 * MIN);
  // Two spellings of one label in one session count as one session.
  await flow('sa', 'Pinterest', 'chrome.exe', 'refs', local(6, 11), 4 * MIN);
  await flow('sa', 'pinterest', 'firefox.exe', 'refs', local(6, 12), 2 * MIN);
  await flow('sb', 'Pinterest', 'chrome.exe', 'refs', local(6, 13), 1 * MIN);
  await flow('sb', 'YouTube', 'chrome.exe', 'distraction', local(6, 14), 90 * MIN);
  await flow('sb', 'Coisa', 'x.exe', 'apagada', local(6, 15), 3 * MIN);
  await flow('sb', '', 'x.exe', 'refs', local(6, 16), 3 * MIN);
  await flow('sc', 'Figma', 'figma.exe', 'design', START - 10 * MIN, 20 * MIN);
  await run(
    "INSERT INTO status_changes (id, task_id, to_status_id, to_kind, is_rework, changed_at) VALUES ('h1', 'a', 'st-client', 'client', 0, $1), ('h2', 'a', 'st-doing', 'doing', 1, $2), ('h3', 'a', 'st-done', 'done', 0, $3)",
    [local(6, 8), local(6, 10), local(7, 10)],
  );
  await t.s.load();
  const s = t.s;
  source = { ...s, settings: { ...s.settings } };
}

beforeAll(async () => {
  pinClock(NOW);
  t = await storeOnDb();
  await seed();
});

describe('reports page figures', () => {
  it('SLA rows by type and client follow sla.manual, except "Acima do estimado"', async () => {
    for (const manual of [true, false]) {
      const data = await computeReport(
        t.data,
        { ...source, settings: { ...source.settings, 'sla.manual': manual } },
        '30',
        null,
        NOW,
      );
      const logo = data.slaByType.find((r) => r.id === 'logo')!;
      expect(logo).toMatchObject({
        name: 'Logo',
        done: 2,
        timed: 2,
        withEstimate: 2,
        overEstimate: 1,
        avgReworks: 0.5,
      });
      expect(logo.total).toEqual(
        manual
          ? { median: 20 * MIN, p80: 26 * MIN, avg: 20 * MIN, n: 2 }
          : { median: 15 * MIN, p80: 18 * MIN, avg: 15 * MIN, n: 2 },
      );
      expect(logo.avgClientMs).toBe(3_600_000); // 2 h in the client column for a, 0 for b
      // c was finished before the period: no row for "Post" nor for its client.
      expect(data.slaByType.map((r) => r.id)).toEqual(['logo']);
      expect(data.slaByClient).toMatchObject([{ id: 'c1', name: 'Acme', color: '#ff0000', done: 2 }]);
      expect(data.typeProgram).toEqual([
        { typeId: 'logo', typeName: 'Logo', program: 'Photoshop', count: 2, total: null, fewData: true },
      ]);
      expect(data.summary).toMatchObject({ completed: 2, avgReworks: 0.5, avgClientMs: 7_200_000 });
    }
  });

  it('time totals clip at the period start and keep every task of the set', async () => {
    const data = await computeReport(t.data, source, '30', null, NOW);
    expect(data.totals).toEqual({
      active: (30 + 60 + 60 + 10) * MIN,
      support: 60 * MIN,
      away: 110 * MIN,
      idle: 20 * MIN,
      manual: 10 * MIN,
    });
    expect(data.summary.countingPct).toBeCloseTo((210 / (210 + 130)) * 100, 6);
    const acme = await computeReport(t.data, source, '30', 'c2', NOW);
    expect(acme.totals).toEqual({ active: 60 * MIN, support: 0, away: 0, idle: 0, manual: 0 });
  });

  it('heat maps land on the hours of the wall clock, across midnight and the clock change', async () => {
    const data = await computeReport(t.data, source, 'all', null, NOW);
    const { work, away } = data.heat;
    // Monday = 0 … Sunday = 6.
    expect(work[5]![23]).toBe(30 * MIN); // Saturday 23:30–24:00
    expect(work[6]![0]).toBe(0); // the hour that did not exist
    expect(work[6]![1]).toBe(30 * MIN); // Sunday 01:00–01:30
    expect(work[6]![23]).toBe(10 * MIN); // the manual entry with clock times
    expect(work[0]![23]).toBe(30 * MIN);
    expect(work[1]![0]).toBe(30 * MIN);
    expect(away[1]![9]).toBe(50 * MIN);
    expect(away[1]![10]).toBe(60 * MIN);
    // The same segments placed one by one in local time give the same grids.
    const expected = emptyGrid();
    for (const s of segments) if (s.kind === 'active' || s.kind === 'support') addToGrid(expected, s.from, s.to);
    addToGrid(expected, local(4, 23, 30), local(4, 23, 40));
    expect(work).toEqual(expected);
  });

  it('weeks start on local Mondays; sessions count in the week they started', async () => {
    const bounds = weekBounds(5, NOW);
    expect(bounds.map((b) => new Date(b).toString().slice(0, 24))).toEqual([
      'Mon Oct 08 2018 00:00:00',
      'Mon Oct 15 2018 00:00:00',
      'Mon Oct 22 2018 00:00:00',
      'Mon Oct 29 2018 00:00:00',
      'Mon Nov 05 2018 00:00:00',
      'Mon Nov 12 2018 00:00:00',
    ]);
    const data = await computeReport(t.data, source, '30', null, NOW);
    expect(data.weeks.map((w) => w.ms / MIN)).toEqual([0, 0, 0, 30, 70]);
    expect(data.weekAvgMs).toBe(20 * MIN);
    // A running timer adds its live working time to the current week, not its away time.
    const timer = {
      taskId: 'd',
      startedAt: NOW - 30 * MIN,
      closed: { active: 10 * MIN, support: 5 * MIN, away: 7 * MIN, idle: 0 },
      segKind: 'active',
      segStart: NOW - 5 * MIN,
      lastTick: NOW,
    } as ReportSource['timer'];
    const live = await computeReport(t.data, { ...source, timer }, '30', null, NOW);
    expect(live.weeks.map((w) => w.ms / MIN)).toEqual([0, 0, 0, 30, 90]);
  });

  it('groups where the time went, with labels merged and distraction last', async () => {
    const data = await computeReport(t.data, source, '30', null, NOW);
    expect(data.groups.map((g) => [g.id, g.name, g.color, g.ms / MIN])).toEqual([
      ['main', 'Programa principal', '#4cb877', 35],
      ['design', 'Design', '#a374e0', 10], // clipped at the period start
      ['refs', 'Referências', '#d6409f', 7],
      ['others', 'Outros', '#8b8d98', 3],
      ['distraction', 'Distração', '#e5484d', 90],
    ]);
    const refs = data.groups.find((g) => g.id === 'refs')!;
    expect(refs.items).toEqual([{ label: 'Pinterest', ms: 7 * MIN, sessions: 2, exe: 'chrome.exe' }]);
    expect(data.groups[0]!.items).toEqual([
      { label: 'Photoshop', ms: 30 * MIN, sessions: 1, exe: 'Photoshop.exe' },
      { label: 'Meu App', ms: 5 * MIN, sessions: 1, exe: 'meuapp.exe' },
    ]);
    const all = await computeReport(t.data, source, 'all', 'c2', NOW);
    expect(all.groups).toMatchObject([{ id: 'design', ms: 20 * MIN, items: [{ label: 'Figma', sessions: 1 }] }]);
  });

  it('an empty period gives empty figures', async () => {
    const data = await computeReport(t.data, source, '30', 'nobody', NOW);
    expect(data).toMatchObject({
      slaByType: [],
      slaByClient: [],
      typeProgram: [],
      groups: [],
      summary: { completed: 0, countingPct: null },
    });
    expect(data.heat.work.flat().every((v) => v === 0)).toBe(true);
  });
});
