// The figures of "Início", summed from the in-memory store at one instant. Nothing here
// queries the database: the page must be ready as soon as the store is, on years of data.

import { durationShort, durationsAlike } from '../../shared/format';
import { dayStart, isManual, taskTimes, timeOf, weekStart } from '../reports';
import { changesByTask, deadlineKey, dueClock, endOfDay, taskFacts, type TaskFacts } from '../store/facts';
import type { Client, Project, Session, Status, StatusChange, Task } from '../store/types';
import { liveTotals } from '../timer/totals';
import type { TimerState } from '../timer/types';

/** What the page reads from the main store. */
export interface HomeSource {
  tasks: readonly Task[];
  statuses: readonly Status[];
  statusChanges: readonly StatusChange[];
  sessions: readonly Session[];
  clients: readonly Client[];
  projects: readonly Project[];
  settings: Record<string, unknown>;
}

export const DOING_SHOWN = 3;
export const ESTIMATE_ROWS = 6;
export const DEADLINE_ROWS = 5;

/** "Boa tarde, Ana", or only the greeting while the user has no name set. */
export function greetingLine(greeting: string, name: unknown): string {
  const shown = typeof name === 'string' ? name.trim() : '';
  return shown ? `${greeting}, ${shown}` : greeting;
}

// ---- time since the start of the day and of the week ----

/** Sums over the sessions that started inside a range. */
export interface TimeSums {
  /** Active plus support, manual time included. */
  workMs: number;
  /** Active: in the task's own program, manual time included. */
  programMs: number;
  /** The part of the working time entered by hand. */
  manualMs: number;
  /** Working time the timer measured (manual time left out). */
  timedMs: number;
  /** Away plus idle. */
  pausedMs: number;
}

export interface HomeTime {
  today: TimeSums;
  weekMs: number;
}

const noSums = (): TimeSums => ({ workMs: 0, programMs: 0, manualMs: 0, timedMs: 0, pausedMs: 0 });

/**
 * The finished sessions' part: sessions that started at or after `dayFrom` count for today,
 * those from `weekFrom` on for the week. Sessions of archived tasks are left out.
 */
export function sessionTime(
  sessions: readonly Session[],
  tasks: readonly Task[],
  dayFrom: number,
  weekFrom: number,
): HomeTime {
  const archived = new Set<string>();
  for (const t of tasks) if (t.archivedAt !== null) archived.add(t.id);
  const today = noSums();
  let weekMs = 0;
  const from = Math.min(dayFrom, weekFrom);
  for (const s of sessions) {
    if (s.startedAt < from || archived.has(s.taskId)) continue;
    const work = s.activeMs + s.supportMs;
    if (s.startedAt >= weekFrom) weekMs += work;
    if (s.startedAt < dayFrom) continue;
    today.workMs += work;
    today.programMs += s.activeMs;
    if (isManual(s)) today.manualMs += work;
    else today.timedMs += work;
    today.pausedMs += s.awayMs + s.idleMs;
  }
  return { today, weekMs };
}

/** The finished part plus the running timer up to `at`, when it started inside each range. */
export function withRunning(
  base: HomeTime,
  timer: TimerState | null,
  at: number,
  dayFrom: number,
  weekFrom: number,
): HomeTime {
  if (!timer || timer.startedAt < Math.min(dayFrom, weekFrom)) return base;
  const live = liveTotals(timer, Math.max(at, timer.segStart));
  const work = live.active + live.support;
  const today = { ...base.today };
  if (timer.startedAt >= dayFrom) {
    today.workMs += work;
    today.programMs += live.active;
    today.timedMs += work;
    today.pausedMs += live.away + live.idle;
  }
  return { today, weekMs: base.weekMs + (timer.startedAt >= weekFrom ? work : 0) };
}

/** A share as a whole percentage, or null when there is nothing to share. */
export const percent = (part: number, whole: number): number | null =>
  whole > 0 ? Math.round((part / whole) * 100) : null;

/** The texts of the "Hoje" card. */
export interface TodayView {
  work: string;
  program: string;
  manual: string;
  /** Measured working time over that plus the pauses, "72%"; "—" without any. */
  counting: string;
  /** Time in the program over the working time. */
  inProgram: string;
  paused: string;
  week: string;
}

const pctText = (value: number | null) => (value === null ? '—' : `${value}%`);

export function todayView(time: HomeTime): TodayView {
  const t = time.today;
  // A whole beside its parts: one precision, so "No programa" never reads more than the day.
  const [work, program, manual] = durationsAlike([t.workMs, t.programMs, t.manualMs]);
  return {
    work,
    program,
    manual,
    counting: pctText(percent(t.timedMs, t.timedMs + t.pausedMs)),
    inProgram: pctText(percent(t.programMs, t.workMs)),
    paused: durationShort(t.pausedMs),
    week: durationShort(time.weekMs),
  };
}

/**
 * The card's texts at the live clock's instant, the same object while they read the same:
 * the live clock moves every second, the card re-renders only when a shown figure changes.
 */
export function todaySelector(base: HomeTime, dayFrom: number, weekFrom: number) {
  let key = '';
  let shown: TodayView | null = null;
  return (timer: TimerState | null, at: number): TodayView => {
    const view = todayView(withRunning(base, timer, at, dayFrom, weekFrom));
    const next = Object.values(view).join('\u0000');
    if (!shown || next !== key) {
      key = next;
      shown = view;
    }
    return shown;
  };
}

// ---- tasks, columns, deadlines ----

export interface StatusTile {
  status: Status;
  /** Open tasks in the column; for a `done` column, the tasks finished since Monday. */
  count: number;
}

export interface EstimateRow {
  task: Task;
  /** Null without an estimate. */
  estimateMs: number | null;
  /** Program plus support, manual time included. */
  realMs: number;
  over: boolean;
}

export interface ClientTime {
  client: Client;
  /** Mean time a task of the client waited in a client column, over the tasks that did. */
  meanMs: number;
  tasks: number;
}

export interface DeadlineRow {
  task: Task;
  /** "HH:MM" of a valid due time, else null (the deadline is then the end of the day). */
  time: string | null;
  overdue: boolean;
}

export interface HomeFigures {
  /** Tasks in `doing` columns, highest priority first, then position. */
  doing: Task[];
  tiles: StatusTile[];
  overdue: number;
  openProjects: number;
  estimates: EstimateRow[];
  clientTimes: ClientTime[];
  deadlines: DeadlineRow[];
}

/**
 * The facts the page needs, and only those: whether an open task is overdue, and the client
 * time of the tasks that ever went to a client column. The page is the first one shown, so
 * it does not walk the history of every task.
 */
function factsFor(source: HomeSource, at: number) {
  const withClient = new Set<string>();
  for (const c of source.statusChanges) if (c.toKind === 'client') withClient.add(c.taskId);
  const history = changesByTask(
    withClient.size === 0 ? [] : source.statusChanges.filter((c) => withClient.has(c.taskId)),
  );
  const eod = endOfDay(source.settings);
  return {
    wentToClient: (taskId: string) => withClient.has(taskId),
    of: (task: Task): TaskFacts => taskFacts(task, history.get(task.id) ?? [], source.statuses, eod, at),
  };
}

/** Everything on the page but the time figures, at instant `at`. */
export function homeFigures(source: HomeSource, at: number): HomeFigures {
  const facts = factsFor(source, at);
  const weekFrom = weekStart(at);
  const statuses = [...source.statuses].sort((a, b) => a.position - b.position);
  const kindOf = new Map(statuses.map((s) => [s.id, s.kind]));
  const counts = new Map<string, number>();
  const doing: Task[] = [];
  const dated: Task[] = [];
  const doneThisWeek: Task[] = [];
  const clientSums = new Map<string, { ms: number; tasks: number }>();
  const overdueIds = new Set<string>();

  for (const t of source.tasks) {
    if (t.archivedAt !== null) continue;
    const kind = kindOf.get(t.statusId);
    const open = kind !== undefined && kind !== 'done';
    const f = (open && t.dueDate) || (t.clientId !== null && facts.wentToClient(t.id)) ? facts.of(t) : null;
    if (t.clientId !== null && f && f.clientMs > 0) {
      const sum = clientSums.get(t.clientId);
      if (sum) {
        sum.ms += f.clientMs;
        sum.tasks++;
      } else clientSums.set(t.clientId, { ms: f.clientMs, tasks: 1 });
    }
    if (kind === undefined) continue;
    if (!open) {
      if (t.completedAt === null || t.completedAt < weekFrom) continue;
      doneThisWeek.push(t);
    } else {
      if (f?.overdue) overdueIds.add(t.id);
      if (t.dueDate) dated.push(t);
      if (kind === 'doing') doing.push(t);
    }
    counts.set(t.statusId, (counts.get(t.statusId) ?? 0) + 1);
  }

  doing.sort((a, b) => b.priority - a.priority || a.position - b.position);

  const eod = endOfDay(source.settings);
  const keys = new Map(dated.map((t) => [t.id, deadlineKey(t, eod)]));
  dated.sort((a, b) => {
    const ka = keys.get(a.id)!;
    const kb = keys.get(b.id)!;
    return ka < kb ? -1 : ka > kb ? 1 : b.priority - a.priority || a.position - b.position;
  });

  // Tasks with an estimate first: they are what the card compares.
  doneThisWeek.sort(
    (a, b) => Number(a.estimateMin === null) - Number(b.estimateMin === null) || b.completedAt! - a.completedAt!,
  );

  const clientOf = new Map(source.clients.map((c) => [c.id, c]));
  const clientTimes: ClientTime[] = [];
  for (const [id, sum] of clientSums) {
    const client = clientOf.get(id);
    if (client) clientTimes.push({ client, meanMs: sum.ms / sum.tasks, tasks: sum.tasks });
  }
  clientTimes.sort((a, b) => b.meanMs - a.meanMs);

  const estimated = doneThisWeek.slice(0, ESTIMATE_ROWS);
  // Only the shown rows' sessions: manual time always counts in the real time.
  const ids = new Set(estimated.map((t) => t.id));
  const times = taskTimes(
    source.sessions.filter((s) => ids.has(s.taskId)),
    true,
  );
  return {
    doing: doing.slice(0, DOING_SHOWN),
    tiles: statuses.map((status) => ({ status, count: counts.get(status.id) ?? 0 })),
    overdue: overdueIds.size,
    openProjects: source.projects.filter((p) => p.status === 'open').length,
    estimates: estimated.map((task) => {
      const estimateMs = task.estimateMin === null ? null : task.estimateMin * 60_000;
      const realMs = timeOf(times, task.id).totalMs;
      return { task, estimateMs, realMs, over: estimateMs !== null && realMs > estimateMs };
    }),
    clientTimes,
    deadlines: dated.slice(0, DEADLINE_ROWS).map((task) => ({
      task,
      time: dueClock(task.dueTime),
      overdue: overdueIds.has(task.id),
    })),
  };
}

/** Local midnight of today and of this week's Monday. */
export const rangesAt = (at: number) => ({ dayFrom: dayStart(at), weekFrom: weekStart(at) });
