// The reports page's figures for a period and a client. Totals, heat maps and the window
// flow are summed by SQL next to the data, so years of segments never cross the bridge;
// what the in-memory store already holds (tasks, sessions, history) is summed here.

import { MAIN_CATEGORY, nameKey, readCategories, resolveEntry, focusConfig, DISTRACTION } from '../focus';
import { createFactsSelector, type TaskFacts } from '../store/facts';
import type { Task } from '../store/types';
import { liveTotals } from '../timer/totals';
import {
  offsetSpansFrom,
  periodOf,
  periodStart,
  weekBounds,
  weekdayIndex,
  type OffsetSpan,
  type PeriodId,
} from './calendar';
import { isManual, mean, sampleStats, slaCountsManual, taskTimes, timeOf, type TaskTime } from './stats';
import type {
  FlowSum,
  HeatGrid,
  ReportSums,
  KindTotals,
  ReportData,
  ReportSource,
  SlaRow,
  TimeGroup,
  TimeItem,
  TypeProgramRow,
  WeekBar,
} from './types';

/** The reads the reports make: SQL, and the native core's sums where there is one. */
export interface ReportDb {
  query<T = Record<string, unknown>>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  sums?(args: {
    start: number;
    clientId: string | null;
    spans: ReadonlyArray<readonly [number, number, number]>;
  }): Promise<ReportSums>;
}

export const NO_TYPE = 'Sem tipo';
export const NO_CLIENT = 'Sem cliente';
export const NO_PROGRAM = 'Sem programa';
export const OTHERS = { id: 'others', name: 'Outros', color: '#8b8d98' } as const;
/** Below this many finished tasks a type × program row shows no statistics. */
export const FEW_TASKS = 3;

const HOUR_MS = 3_600_000;
const compareText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const DAY_MS = 86_400_000;

export const emptyGrid = (): HeatGrid => Array.from({ length: 7 }, () => new Array<number>(24).fill(0));

/** Adds [a, b) to a grid, split at the whole hours of the local clock. */
export function addToGrid(grid: HeatGrid, a: number, b: number): void {
  let t = a;
  while (t < b) {
    const d = new Date(t);
    const next = Math.min(b, new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours() + 1).getTime());
    // A clock set back repeats an hour: the step must still move forward.
    const end = next > t ? next : Math.min(b, t + HOUR_MS);
    grid[weekdayIndex(t)]![d.getHours()]! += end - t;
    t = end;
  }
}

/** The tasks of a client (every task without one chosen). */
const taskSet = (tasks: readonly Task[], clientId: string | null) =>
  clientId === null ? tasks : tasks.filter((t) => t.clientId === clientId);

const facts = createFactsSelector();

/** Everything the page shows that the store alone answers. */
export function storeFigures(source: ReportSource, period: PeriodId, clientId: string | null, at: number) {
  const start = periodStart(period, at);
  const tasks = taskSet(source.tasks, clientId);
  const done = new Set(source.statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  const completed = tasks.filter((t) => done.has(t.statusId) && t.completedAt !== null && t.completedAt >= start);
  const times = taskTimes(source.sessions, slaCountsManual(source.settings));
  const metrics = facts(source, at);

  const typeName = new Map(source.types.map((t) => [t.id, t.name]));
  const clientOf = new Map(source.clients.map((c) => [c.id, c]));
  const slaByType = slaRows(
    completed,
    times,
    metrics,
    (t) => t.typeId,
    (id) => ({
      name: (id !== null && typeName.get(id)) || NO_TYPE,
      color: null,
    }),
  );
  const slaByClient = slaRows(
    completed,
    times,
    metrics,
    (t) => t.clientId,
    (id) => {
      const client = id === null ? undefined : clientOf.get(id);
      return { name: client?.name ?? NO_CLIENT, color: client?.color ?? null };
    },
  );
  const typeProgram = typeProgramRows(completed, times, source.types);

  // Sessions of the task set: manual time in the period, and every session for the weeks.
  const ids = new Set(tasks.map((t) => t.id));
  const manual = { active: 0, support: 0, clocked: [] as Array<[number, number]> };
  const count = periodOf(period).weeks;
  const bounds = weekBounds(count, at);
  const weeks: WeekBar[] = bounds.slice(0, count).map((b) => ({ start: b, ms: 0 }));
  let earliest = at;
  for (const s of source.sessions) {
    if (!ids.has(s.taskId)) continue;
    earliest = Math.min(earliest, s.startedAt);
    if (isManual(s) && s.startedAt >= start) {
      manual.active += s.activeMs;
      manual.support += s.supportMs;
      if (s.hasClock && s.endedAt > s.startedAt) manual.clocked.push([s.startedAt, s.endedAt]);
    }
    const w = weekAt(bounds, s.startedAt);
    if (w >= 0) weeks[w]!.ms += s.activeMs + s.supportMs;
  }
  const timer = source.timer;
  if (timer && ids.has(timer.taskId)) {
    earliest = Math.min(earliest, timer.startedAt);
    const live = liveTotals(timer);
    weeks[weeks.length - 1]!.ms += live.active + live.support;
  }
  return { start, tasks, completed, metrics, times, slaByType, slaByClient, typeProgram, manual, weeks, earliest };
}

function weekAt(bounds: readonly number[], t: number): number {
  if (t < bounds[0]! || t >= bounds[bounds.length - 1]!) return -1;
  let i = bounds.length - 2;
  while (bounds[i]! > t) i--;
  return i;
}

function slaRows(
  completed: readonly Task[],
  times: ReadonlyMap<string, TaskTime>,
  metrics: ReadonlyMap<string, TaskFacts>,
  keyOf: (t: Task) => string | null,
  describe: (id: string | null) => { name: string; color: string | null },
): SlaRow[] {
  const groups = new Map<string | null, Task[]>();
  for (const t of completed) {
    const key = keyOf(t);
    const list = groups.get(key);
    if (list) list.push(t);
    else groups.set(key, [t]);
  }
  const rows: SlaRow[] = [];
  for (const [id, list] of groups) {
    const totals = list.map((t) => timeOf(times, t.id).slaTotalMs);
    const estimated = list.filter((t) => t.estimateMin !== null && timeOf(times, t.id).totalMs > 0);
    rows.push({
      id,
      ...describe(id),
      done: list.length,
      timed: totals.filter((ms) => ms > 0).length,
      total: sampleStats(totals),
      program: sampleStats(list.map((t) => timeOf(times, t.id).slaActiveMs)),
      avgClientMs: mean(list.map((t) => metrics.get(t.id)?.clientMs ?? 0)),
      avgReworks: mean(list.map((t) => metrics.get(t.id)?.reworks ?? 0)),
      avgLeadMs: mean(list.map((t) => t.completedAt! - t.createdAt)),
      withEstimate: estimated.length,
      overEstimate: estimated.filter((t) => timeOf(times, t.id).totalMs > t.estimateMin! * 60_000).length,
    });
  }
  return rows.sort((a, b) => b.done - a.done);
}

function typeProgramRows(
  completed: readonly Task[],
  times: ReadonlyMap<string, TaskTime>,
  types: ReportSource['types'],
): TypeProgramRow[] {
  const typeOf = new Map(types.map((t) => [t.id, t]));
  const groups = new Map<string, { typeId: string | null; program: string; totals: number[] }>();
  for (const t of completed) {
    const program = t.pieceProgram?.trim() || NO_PROGRAM;
    const key = JSON.stringify([t.typeId, program]);
    let g = groups.get(key);
    if (!g) groups.set(key, (g = { typeId: t.typeId, program, totals: [] }));
    g.totals.push(timeOf(times, t.id).slaTotalMs);
  }
  const position = (id: string | null) => (id !== null ? typeOf.get(id)?.position : undefined) ?? 999;
  return [...groups.values()]
    .map((g) => {
      const fewData = g.totals.length < FEW_TASKS;
      return {
        typeId: g.typeId,
        typeName: (g.typeId !== null && typeOf.get(g.typeId)?.name) || NO_TYPE,
        program: g.program,
        count: g.totals.length,
        total: fewData ? null : sampleStats(g.totals),
        fewData,
      };
    })
    .sort(
      (a, b) =>
        position(a.typeId) - position(b.typeId) ||
        Number(a.program === NO_PROGRAM) - Number(b.program === NO_PROGRAM) ||
        b.count - a.count,
    );
}

/** `AND t.client_id = $n` with its value, or nothing. */
function clientClause(clientId: string | null, params: unknown[]): string {
  if (clientId === null) return '';
  params.push(clientId);
  return ` AND t.client_id = $${params.length}`;
}

const FLOW_FROM =
  'FROM window_events w JOIN time_sessions s ON s.id = w.session_id JOIN tasks t ON t.id = s.task_id ' +
  "WHERE COALESCE(w.ended_at, w.started_at) >= $1 AND w.label IS NOT NULL AND w.label <> ''";
/** A stored category decides alone; without one, the executable and the task's program do. */
const FLOW_KEY_EXE = 'CASE WHEN w.category IS NULL THEN w.exe END';
const FLOW_MAIN_EXE = "CASE WHEN w.category IS NULL THEN NULLIF(t.program_exe, '') END";

/**
 * The sums by SQL, where there is no native core (the browser's sql.js). Heat maps: each
 * segment is cut into the stretches of constant UTC offset it crosses; shifted by that
 * offset, whole local hours are whole multiples of an hour, which SQL can split and count
 * without knowing the zone.
 */
async function sqlSums(
  db: ReportDb,
  start: number,
  clientId: string | null,
  spans: readonly OffsetSpan[],
): Promise<ReportSums> {
  const kindParams: unknown[] = [start];
  const kindRows = await db.query<{ kind: string; ms: number }>(
    'SELECT g.kind AS kind, SUM(g.ended_at - MAX(g.started_at, $1)) AS ms FROM time_segments g ' +
      'JOIN tasks t ON t.id = g.task_id WHERE g.ended_at > MAX(g.started_at, $1) ' +
      `AND g.kind IN ('active', 'support', 'away', 'idle')${clientClause(clientId, kindParams)} GROUP BY g.kind`,
    kindParams,
  );
  const kinds = { active: 0, support: 0, away: 0, idle: 0 };
  for (const r of kindRows) kinds[r.kind as keyof typeof kinds] = Number(r.ms) || 0;

  const heatParams: unknown[] = [start];
  const values = spans
    .map((s) => {
      heatParams.push(s.from, s.to, s.offset);
      const n = heatParams.length;
      return `($${n - 2}, $${n - 1}, $${n})`;
    })
    .join(', ');
  const client = clientClause(clientId, heatParams);
  const H = HOUR_MS;
  const heatRows = await db.query<{ grid: number; cell: number; ms: number }>(
    `WITH RECURSIVE spans(a, b, off) AS (VALUES ${values}), ` +
      'pieces(grid, a, b) AS (' +
      "SELECT CASE WHEN g.kind = 'away' THEN 1 ELSE 0 END, MAX(g.started_at, s.a, $1) + s.off, " +
      'MIN(g.ended_at, s.b) + s.off FROM time_segments g JOIN tasks t ON t.id = g.task_id ' +
      'JOIN spans s ON g.started_at < s.b AND g.ended_at > s.a ' +
      `WHERE g.ended_at > $1 AND g.kind IN ('active', 'support', 'away')${client}), ` +
      `split(grid, a, b) AS (SELECT grid, a, b FROM pieces WHERE b > a UNION ALL ` +
      `SELECT grid, (a / ${H} + 1) * ${H}, b FROM split WHERE (a / ${H} + 1) * ${H} < b) ` +
      `SELECT grid, ((a / ${DAY_MS} + 3) % 7) * 24 + (a / ${H}) % 24 AS cell, ` +
      `SUM(MIN(b, (a / ${H} + 1) * ${H}) - a) AS ms FROM split GROUP BY grid, cell`,
    heatParams,
  );
  const work = new Array<number>(168).fill(0);
  const away = new Array<number>(168).fill(0);
  for (const r of heatRows) (Number(r.grid) === 1 ? away : work)[Number(r.cell)]! += Number(r.ms);

  const flowParams: unknown[] = [start];
  const flowClient = clientClause(clientId, flowParams);
  // With one MIN() in the select, SQLite takes the bare columns (exe, app_id) from that row.
  const flow = await db.query<FlowSum>(
    'SELECT w.label AS label, w.category AS category, MIN(w.started_at) AS firstAt, w.exe AS exe, ' +
      `w.app_id AS appId, ${FLOW_MAIN_EXE} AS mainExe, ${FLOW_KEY_EXE} AS keyExe, ` +
      'SUM(COALESCE(w.ended_at, w.started_at) - MAX(w.started_at, $1)) AS ms, ' +
      `COUNT(DISTINCT w.session_id) AS sessions ${FLOW_FROM}${flowClient} ` +
      'GROUP BY w.label, w.category, keyExe, mainExe',
    flowParams,
  );
  return { kinds, work, away, flow };
}

/** The sums from the native core when there is one, else by SQL. */
function readSums(db: ReportDb, start: number, clientId: string | null, spans: readonly OffsetSpan[]) {
  if (!db.sums) return sqlSums(db, start, clientId, spans);
  return db.sums({ start, clientId, spans: spans.map((s) => [s.from, s.to, s.offset] as const) });
}

const toGrid = (flat: readonly number[]): HeatGrid =>
  Array.from({ length: 7 }, (_, d) => flat.slice(d * 24, d * 24 + 24).map(Number));

/**
 * Where the time went: window-flow groups with today's names and categories, by category
 * and label. Labels that merge from several stored groups have their sessions counted again,
 * so that a session that had two of them counts once.
 */
async function timeGroups(
  db: ReportDb,
  settings: ReportSource['settings'],
  flow: readonly FlowSum[],
  start: number,
  clientId: string | null,
): Promise<TimeGroup[]> {
  const config = focusConfig(settings);
  const known = new Map(readCategories(settings).map((c) => [c.id, c]));
  type Item = TimeItem & { from: FlowSum[] };
  const groups = new Map<string, { group: TimeGroup; items: Map<string, Item> }>();
  // Oldest first, so that a merged label shows the name and executable seen first, whichever
  // order the sums came in.
  const ordered = [...flow].sort(
    (a, b) => a.firstAt - b.firstAt || compareText(a.label, b.label) || compareText(a.exe, b.exe),
  );
  for (const f of ordered) {
    const ms = Number(f.ms) || 0;
    const row = {
      label: f.label,
      exe: f.exe,
      category: f.category,
      app_id: f.appId,
      session_id: '',
      task_id: '',
      started_at: 0,
      ended_at: ms,
    };
    const entry = resolveEntry(row, 0, f.mainExe, config);
    if (!entry) continue;
    const category = entry.category === MAIN_CATEGORY.id ? MAIN_CATEGORY : (known.get(entry.category) ?? OTHERS);
    let g = groups.get(category.id);
    if (!g) {
      const group = { id: category.id, name: category.name, color: category.color, ms: 0, items: [] };
      groups.set(category.id, (g = { group, items: new Map() }));
    }
    g.group.ms += ms;
    const key = nameKey(entry.label);
    const item = g.items.get(key);
    if (!item) {
      g.items.set(key, { label: entry.label, ms, sessions: Number(f.sessions), exe: entry.exe, from: [f] });
      continue;
    }
    item.ms += ms;
    item.sessions += Number(f.sessions);
    item.from.push(f);
  }

  for (const { items } of groups.values())
    for (const item of items.values()) {
      if (item.from.length < 2) continue;
      const params: unknown[] = [start];
      const client = clientClause(clientId, params);
      const any = item.from
        .map((f) => {
          params.push(f.label, f.category, f.category === null ? f.exe : null, f.mainExe);
          const n = params.length;
          return (
            `(w.label = $${n - 3} AND w.category IS $${n - 2} AND ${FLOW_KEY_EXE} IS $${n - 1} ` +
            `AND ${FLOW_MAIN_EXE} IS $${n})`
          );
        })
        .join(' OR ');
      const [row] = await db.query<{ n: number }>(
        `SELECT COUNT(DISTINCT w.session_id) AS n ${FLOW_FROM}${client} AND (${any})`,
        params,
      );
      item.sessions = Number(row?.n ?? item.sessions);
    }

  return [...groups.values()]
    .map(({ group, items }) => ({
      ...group,
      items: [...items.values()]
        .map(({ label, ms, sessions, exe }) => ({ label, ms, sessions, exe }))
        .sort((a, b) => b.ms - a.ms),
    }))
    .sort((a, b) => Number(a.id === DISTRACTION) - Number(b.id === DISTRACTION) || b.ms - a.ms);
}

/** Everything the reports page shows for a period and a client (null: all clients). */
export async function computeReport(
  db: ReportDb,
  source: ReportSource,
  period: PeriodId,
  clientId: string | null,
  at: number,
): Promise<ReportData> {
  const f = storeFigures(source, period, clientId, at);
  const sums = await readSums(db, f.start, clientId, offsetSpansFrom(f.start, f.earliest, at));
  const segments = sums.kinds;
  const heat = { work: toGrid(sums.work), away: toGrid(sums.away) };
  const groups = await timeGroups(db, source.settings, sums.flow, f.start, clientId);
  for (const [a, b] of f.manual.clocked) addToGrid(heat.work, Math.max(a, f.start), b);
  const totals: KindTotals = {
    active: segments.active + f.manual.active,
    support: segments.support + f.manual.support,
    away: segments.away,
    idle: segments.idle,
    manual: f.manual.active + f.manual.support,
  };
  const timed = segments.active + segments.support;
  const watched = timed + segments.away + segments.idle;
  const withClient = f.completed.map((t) => f.metrics.get(t.id)?.clientMs ?? 0).filter((ms) => ms > 0);
  return {
    period,
    clientId,
    start: f.start,
    at,
    summary: {
      totalMs: totals.active + totals.support,
      manualMs: totals.manual,
      programMs: totals.active,
      completed: f.completed.length,
      countingPct: watched > 0 ? (timed / watched) * 100 : null,
      avgReworks: mean(f.completed.map((t) => f.metrics.get(t.id)?.reworks ?? 0)),
      avgClientMs: withClient.length > 0 ? mean(withClient) : null,
    },
    slaByType: f.slaByType,
    slaByClient: f.slaByClient,
    typeProgram: f.typeProgram,
    totals,
    heat,
    weeks: f.weeks,
    weekAvgMs: mean(f.weeks.map((w) => w.ms)),
    groups,
  };
}
