// One task's report: where its time went by kind, its pauses and longest stretch of focus,
// the sequence of windows it was worked in, its programs and its dates. Two reads cross the
// bridge (the task's segments and its window flow); the rest comes from the main store and
// the running timer, so a live report only needs those reads again when the timer opens a
// new segment.

import {
  DESIGN,
  DISTRACTION,
  flowRowsOfTask,
  focusConfig,
  MAIN,
  MAIN_CATEGORY,
  nameKey,
  readCategories,
  resolveEntry,
  type FlowRow,
  type FocusDb,
} from '../focus';
import { changesByTask, endOfDay, taskFacts } from '../store/facts';
import type { Program, Session, Status, StatusChange, Task } from '../store/types';
import type { SegKind, TimerState } from '../timer/types';
import { OTHERS } from './data';
import { isManual } from './stats';

/** A stored `time_segments` row of the task. */
export interface SegmentRow {
  id: string;
  session_id: string;
  kind: string;
  started_at: number;
  ended_at: number | null;
}

/** What the report reads from the database. */
export interface TaskReportRows {
  segments: SegmentRow[];
  flow: FlowRow[];
}

/** What the report reads from the main store. */
export interface TaskReportSource {
  sessions: readonly Session[];
  statuses: readonly Status[];
  statusChanges: readonly StatusChange[];
  programs: readonly Pick<Program, 'name' | 'exe'>[];
  settings: Readonly<Record<string, unknown>>;
  timer: TimerState | null;
}

/** One stretch of the flow strip: a label kept from the window flow, or "Outros". */
export interface FlowStripItem {
  label: string;
  /** The category id, `main`, or `others`. */
  category: string;
  color: string;
  ms: number;
  start: number;
}

export interface TaskReport {
  taskId: string;
  running: boolean;
  /** By kind, manual time included in active and support; `total` = active + support. */
  totals: { active: number; support: number; away: number; idle: number; total: number };
  manualMs: number;
  manualCount: number;
  /** Runs of away or idle time, each counted once however many segments it spans. */
  pauses: number;
  longestFocus: { ms: number; start: number } | null;
  flow: FlowStripItem[];
  /** Time per program of the piece (the task's own program and Design apps), largest first. */
  programs: Array<{ label: string; ms: number }>;
  createdAt: number;
  firstStartedAt: number | null;
  completedAt: number | null;
  clientMs: number;
  /** Timer sessions, the running one included; manual entries are `manualCount`. */
  sessions: number;
  reworks: number;
  estimateMin: number | null;
  distractionMs: number;
  pieceProgram: string | null;
}

/** Flow entries shorter than this are dropped from the strip; they would be slivers. */
export const SHORTEST_FLOW_MS = 10_000;

const KINDS: ReadonlySet<string> = new Set<SegKind>(['active', 'support', 'away', 'idle']);
const isWork = (kind: string) => kind === 'active' || kind === 'support';

const SEGMENTS_SQL =
  'SELECT id, session_id, kind, started_at, ended_at FROM time_segments WHERE task_id = $1 ORDER BY started_at, rowid';

/** The task's segments and window flow, once the queued writes (the timer's last ones) have landed. */
export async function readTaskReportRows(
  db: Pick<FocusDb, 'query' | 'whenWritesDone'>,
  taskId: string,
): Promise<TaskReportRows> {
  await db.whenWritesDone();
  const [segments, flow] = await Promise.all([
    db.query<SegmentRow>(SEGMENTS_SQL, [taskId]),
    flowRowsOfTask(db, taskId),
  ]);
  return { segments, flow };
}

interface Span {
  session: string;
  kind: string;
  start: number;
  end: number;
}

/** Non-empty segments by start, the running timer's open one reaching `at`. */
function segmentSpans(rows: readonly SegmentRow[], timer: TimerState | null, at: number): Span[] {
  let sawOpen = false;
  const spans: Span[] = [];
  for (const r of rows) {
    if (!KINDS.has(r.kind)) continue;
    const start = Number(r.started_at);
    let end = r.ended_at === null ? start : Number(r.ended_at);
    if (timer && r.id === timer.segId) {
      sawOpen = true;
      // The stored row may be behind by a heartbeat or already carry a restored kind.
      end = Math.max(end, at);
      spans.push({ session: r.session_id, kind: timer.segKind, start, end });
      continue;
    }
    spans.push({ session: r.session_id, kind: r.kind, start, end });
  }
  if (timer && !sawOpen) {
    spans.push({ session: timer.sessionId, kind: timer.segKind, start: timer.segStart, end: at });
    spans.sort((a, b) => a.start - b.start);
  }
  return spans.filter((s) => s.end > s.start);
}

function countPauses(spans: readonly Span[]): number {
  let pauses = 0;
  let paused = false;
  for (const s of spans) {
    const away = !isWork(s.kind);
    if (away && !paused) pauses++;
    paused = away;
  }
  return pauses;
}

/** The longest chain of working segments of one session, each starting where the last ended. */
function longestFocus(spans: readonly Span[]): TaskReport['longestFocus'] {
  const open = new Map<string, { start: number; end: number; ms: number }>();
  let best: { ms: number; start: number } | null = null;
  for (const s of spans) {
    if (!isWork(s.kind)) {
      open.delete(s.session);
      continue;
    }
    let chain = open.get(s.session);
    if (chain && chain.end === s.start) {
      chain.end = s.end;
      chain.ms += s.end - s.start;
    } else {
      chain = { start: s.start, end: s.end, ms: s.end - s.start };
      open.set(s.session, chain);
    }
    if (!best || chain.ms > best.ms) best = { ms: chain.ms, start: chain.start };
  }
  return best;
}

/** Neighbours with the same label as one stretch. */
function mergeNeighbours(items: readonly FlowStripItem[]): FlowStripItem[] {
  const out: FlowStripItem[] = [];
  for (const item of items) {
    const last = out[out.length - 1];
    if (last && nameKey(last.label) === nameKey(item.label)) out[out.length - 1] = { ...last, ms: last.ms + item.ms };
    else out.push({ ...item });
  }
  return out;
}

/**
 * The report of `task` at the instant `at`: the running timer's open segment reaches it (the
 * timer's last tick, or the live clock's instant to follow the clock on screen).
 */
export function computeTaskReport(task: Task, rows: TaskReportRows, source: TaskReportSource, at: number): TaskReport {
  const timer = source.timer?.taskId === task.id ? source.timer : null;
  const spans = segmentSpans(rows.segments, timer, timer ? Math.max(at, timer.segStart) : at);
  const own = source.sessions.filter((s) => s.taskId === task.id);
  const manual = own.filter(isManual);
  const timed = own.filter((s) => !isManual(s));

  const totals = { active: 0, support: 0, away: 0, idle: 0, total: 0 };
  if (spans.length > 0) {
    for (const s of spans) totals[s.kind as SegKind] += s.end - s.start;
  } else {
    for (const s of timed) {
      totals.active += s.activeMs;
      totals.support += s.supportMs;
      totals.away += s.awayMs;
      totals.idle += s.idleMs;
    }
  }
  let manualMs = 0;
  for (const s of manual) {
    totals.active += s.activeMs;
    totals.support += s.supportMs;
    manualMs += s.activeMs + s.supportMs;
  }
  totals.total = totals.active + totals.support;

  const config = focusConfig(source.settings, source.programs);
  const colors = new Map<string, string>(readCategories(source.settings).map((c) => [c.id, c.color]));
  colors.set(MAIN, MAIN_CATEGORY.color);
  const strip: FlowStripItem[] = [];
  const programs: Array<{ label: string; ms: number }> = [];
  const programOf = new Map<string, { label: string; ms: number }>();
  let distractionMs = 0;
  for (const row of rows.flow) {
    const entry = resolveEntry(row, 0, task.programExe, config);
    if (!entry) continue;
    const color = colors.get(entry.category);
    strip.push(
      color
        ? { label: entry.label, category: entry.category, color, ms: entry.ms, start: entry.start }
        : { label: OTHERS.name, category: OTHERS.id, color: OTHERS.color, ms: entry.ms, start: entry.start },
    );
    if (entry.category === DISTRACTION) distractionMs += entry.ms;
    if (entry.category === MAIN || entry.category === DESIGN) {
      const key = nameKey(entry.label);
      const found = programOf.get(key);
      if (found) found.ms += entry.ms;
      else {
        const item = { label: entry.label, ms: entry.ms };
        programOf.set(key, item);
        programs.push(item);
      }
    }
  }
  for (const s of manual) {
    const label = s.program?.trim();
    if (!label) continue;
    const ms = s.activeMs + s.supportMs;
    const lower = label.toLowerCase();
    const found = programs.find((p) => p.label.toLowerCase() === lower);
    if (found) found.ms += ms;
    else programs.push({ label, ms });
  }

  const history = changesByTask(source.statusChanges.filter((c) => c.taskId === task.id)).get(task.id) ?? [];
  const facts = taskFacts(task, history, source.statuses, endOfDay(source.settings), at);
  const starts = own.map((s) => s.startedAt);
  if (timer) starts.push(timer.startedAt);

  return {
    taskId: task.id,
    running: timer !== null,
    totals,
    manualMs,
    manualCount: manual.length,
    pauses: countPauses(spans),
    longestFocus: longestFocus(spans),
    flow: mergeNeighbours(mergeNeighbours(strip).filter((item) => item.ms >= SHORTEST_FLOW_MS)),
    programs: programs.filter((p) => p.ms > 0).sort((a, b) => b.ms - a.ms),
    createdAt: task.createdAt,
    firstStartedAt: task.firstStartedAt ?? (starts.length > 0 ? Math.min(...starts) : null),
    completedAt: task.completedAt,
    clientMs: facts.clientMs,
    sessions: timed.length + (timer ? 1 : 0),
    reworks: facts.reworks,
    estimateMin: task.estimateMin,
    distractionMs,
    pieceProgram: task.pieceProgram,
  };
}
