// The time-tracking engine: a timer on a task, cut into segments by what the foreground
// window is for that task, second by second. The running timer lives in the main store's
// `timer` field, so every view, the tray and the store's own subscribers see one truth;
// every change is queued on the write queue in the order it happened, which keeps segment
// rows contiguous (each starts exactly where the previous one ended).

import type { StoreApi } from 'zustand';

import { now as wallClock } from '../../shared/clock';
import { newId as randomId, type DataLayer } from '../../shared/db';
import { classify, focusConfig, type ActivitySample, type Classification } from '../focus';
import { statusOfKind } from '../store/rules';
import type { MainStore, Session, Task, TaskPatch } from '../store/types';
import { segmentKind } from './kind';
import { modeLabel, timerTexts } from './texts';
import {
  appendTrail,
  FLOW_EXTEND_MS,
  FLOW_TITLE_CHARS,
  HEARTBEAT_MS,
  HEARTBEAT_SLACK_MS,
  idleThresholdMs,
  liveTotals,
  LONGEST_RESTORE_MS,
  mergeTrail,
  NOTICE_LIFE_MS,
  TICK_GAP_MS,
  zeroTotals,
} from './totals';
import type { EndReason, SegKind, TimerState } from './types';

export type TimerStore = Pick<StoreApi<MainStore>, 'getState' | 'setState' | 'subscribe'>;

export interface TimerEngineDeps {
  store: TimerStore;
  data: Pick<DataLayer, 'exec' | 'queueWrite'>;
  /** A fresh sample of the foreground window (`focus_now`). */
  sampleNow: () => Promise<unknown>;
  clock?: () => number;
  newId?: () => string;
}

/** Subscribes a handler to the once-a-second samples; returns what unsubscribes. */
export type TickSource = (handler: (sample: unknown) => void) => () => void;

export interface TimerEngine {
  start(taskId: string): Promise<void>;
  stop(reason?: EndReason): void;
  toggle(taskId: string): Promise<void>;
  restoreIdle(): void;
  dismissIdle(): void;
  /** Handles one "focus-tick" sample. */
  tick(sample: unknown): void;
  /** Follows the samples and the store's changes; once, later calls change nothing. */
  startTicking(ticks: TickSource): () => void;
  /** The task "Retomar" resumes. */
  lastTask(): Task | null;
}

/** What a failed or absent reading counts as. */
export const NO_SAMPLE: ActivitySample = { exe: null, title: null, isSelf: false, isIsland: false, idleMs: 0 };

/** A sample as it crossed the bridge, made safe to read. */
export function toSample(raw: unknown): ActivitySample {
  if (!raw || typeof raw !== 'object') return NO_SAMPLE;
  const r = raw as Record<string, unknown>;
  const idle = Number(r.idleMs);
  return {
    exe: typeof r.exe === 'string' && r.exe ? r.exe : null,
    title: typeof r.title === 'string' && r.title ? r.title : null,
    isSelf: r.isSelf === true,
    isIsland: r.isIsland === true,
    idleMs: Number.isFinite(idle) && idle > 0 ? idle : 0,
  };
}

const SEGMENT_INSERT =
  'INSERT INTO time_segments (id, session_id, task_id, kind, category, app_id, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $7)';
const SEGMENT_END = 'UPDATE time_segments SET ended_at = $2 WHERE id = $1';
const SEGMENT_KIND = 'UPDATE time_segments SET kind = $2, category = $3, app_id = $4 WHERE id = $1';
const SESSION_INSERT = 'INSERT INTO time_sessions (id, task_id, started_at) VALUES ($1, $2, $3)';
const SESSION_BEAT =
  'UPDATE time_sessions SET active_ms = $2, support_ms = $3, away_ms = $4, idle_ms = $5, ended_at = $6, end_reason = $7 WHERE id = $1';
const FLOW_INSERT =
  'INSERT INTO window_events (id, session_id, exe, title, label, category, app_id, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)';
const FLOW_END = 'UPDATE window_events SET ended_at = $2 WHERE id = $1';
const EVENT_INSERT =
  'INSERT INTO timer_events (id, session_id, task_id, kind, detail, at) VALUES ($1, $2, $3, $4, $5, $6)';

interface Reading {
  focus: Classification;
  kind: SegKind;
  category: string | null;
  appId: string | null;
}

interface OpenFlow {
  id: string;
  key: string;
  sessionId: string;
  lastWrite: number;
}

export function createTimerEngine(deps: TimerEngineDeps): TimerEngine {
  const { store, data } = deps;
  const clock = deps.clock ?? wallClock;
  const newId = deps.newId ?? randomId;
  let flow: OpenFlow | null = null;
  let ticking: (() => void) | null = null;

  // One job per statement: a failed statement is reported by the queue and does not take
  // the statements after it down with it.
  const write = (sql: string, params: unknown[]) => void data.queueWrite(() => data.exec(sql, params));
  const current = () => store.getState().timer;
  const setTimer = (timer: TimerState | null) => store.setState({ timer });

  function read(task: Task | null, sample: ActivitySample): Reading {
    const s = store.getState();
    const focus = classify(task, sample, focusConfig(s.settings, s.programs));
    const kind = segmentKind(task, sample, focus, {
      idleThresholdMs: idleThresholdMs(s.settings),
      panelOpen: !!task && s.openTaskId === task.id,
    });
    if (kind === 'idle') return { focus, kind, category: null, appId: null };
    return { focus, kind, category: focus.category, appId: focus.app?.id ?? null };
  }

  function switchSegment(
    t: TimerState,
    kind: SegKind,
    category: string | null,
    appId: string | null,
    at: number,
    now: number,
  ): TimerState {
    const when = Math.min(Math.max(at, t.segStart), Math.max(now, t.segStart));
    if (when === t.segStart) {
      write(SEGMENT_KIND, [t.segId, kind, category, appId]);
      return { ...t, segKind: kind, segCat: category, segApp: appId };
    }
    const length = when - t.segStart;
    const segId = newId();
    write(SEGMENT_END, [t.segId, when]);
    write(SEGMENT_INSERT, [segId, t.sessionId, t.taskId, kind, category, appId, when]);
    return {
      ...t,
      closed: { ...t.closed, [t.segKind]: t.closed[t.segKind] + length },
      trail: appendTrail(t.trail, t.segKind, length),
      segId,
      segKind: kind,
      segStart: when,
      segCat: category,
      segApp: appId,
    };
  }

  function heartbeat(t: TimerState, at: number, reason?: EndReason) {
    const totals = liveTotals(t, at);
    write(SEGMENT_END, [t.segId, at]);
    write(SESSION_BEAT, [
      t.sessionId,
      totals.active,
      totals.support,
      totals.away,
      totals.idle,
      reason ? at : null,
      reason ?? null,
    ]);
  }

  /** A sleep or a frozen process: the time without ticks was nobody's work. */
  function closeGap(t: TimerState, now: number): TimerState {
    if (now - t.lastTick <= TICK_GAP_MS || t.segKind === 'idle') return t;
    closeFlow(t.lastTick);
    return { ...switchSegment(t, 'idle', null, null, t.lastTick, now), beforeIdle: null };
  }

  function closeFlow(at: number) {
    if (!flow) return;
    write(FLOW_END, [flow.id, at]);
    flow = null;
  }

  function recordFlow(t: TimerState, sample: ActivitySample, focus: Classification, kind: SegKind, at: number) {
    if (store.getState().settings['flow.enabled'] === false || kind === 'idle') {
      closeFlow(at);
      return;
    }
    if (sample.isIsland) return;
    const key = `${sample.exe ?? ''}|${focus.label}|${focus.category}`;
    if (flow && flow.key === key && flow.sessionId === t.sessionId) {
      if (at - flow.lastWrite >= FLOW_EXTEND_MS) {
        write(FLOW_END, [flow.id, at]);
        flow.lastWrite = at;
      }
      return;
    }
    closeFlow(at);
    const title = sample.title ? Array.from(sample.title).slice(0, FLOW_TITLE_CHARS).join('') : null;
    const id = newId();
    write(FLOW_INSERT, [
      id,
      t.sessionId,
      sample.exe ?? '?',
      title,
      focus.label,
      focus.category,
      focus.app?.id ?? '',
      at,
      at,
    ]);
    flow = { id, key, sessionId: t.sessionId, lastWrite: at };
  }

  function event(t: TimerState, kind: 'mode' | 'idle_restored', detail: unknown, at: number) {
    write(EVENT_INSERT, [newId(), t.sessionId, t.taskId, kind, JSON.stringify(detail), at]);
  }

  function stop(reason: EndReason = 'manual') {
    const running = current();
    if (!running) return;
    const now = clock();
    const t = closeGap(running, now);
    const totals = liveTotals(t, now);
    const session: Session = {
      id: t.sessionId,
      taskId: t.taskId,
      startedAt: t.startedAt,
      endedAt: now,
      activeMs: totals.active,
      supportMs: totals.support,
      awayMs: totals.away,
      idleMs: totals.idle,
      endReason: reason,
      source: null,
      hasClock: true,
      program: null,
      note: null,
      editedAt: null,
    };
    store.setState((s) => ({ timer: null, sessions: reason === 'deleted' ? s.sessions : [...s.sessions, session] }));
    closeFlow(now);
    heartbeat(t, now, reason);
  }

  async function start(taskId: string) {
    let sample: ActivitySample;
    try {
      sample = toSample(await deps.sampleNow());
    } catch {
      sample = NO_SAMPLE;
    }
    const running = current();
    if (running?.taskId === taskId) return;
    if (running) stop('other_task');

    const s = store.getState();
    const task = s.tasks.find((x) => x.id === taskId);
    if (!task) return;
    const at = clock();
    const patch: TaskPatch = {};
    const doing =
      s.statuses.find((x) => x.id === task.statusId)?.kind === 'doing' ? null : statusOfKind(s.statuses, 'doing');
    if (doing) patch.statusId = doing.id;
    if (task.firstStartedAt == null) patch.firstStartedAt = at;
    if (Object.keys(patch).length) s.patchTask(taskId, patch);
    if (doing) s.showToast(timerTexts.movedTo(task.title, doing.name));

    const startedTask = store.getState().tasks.find((x) => x.id === taskId) ?? task;
    // A timer never starts idle: the click that started it was input.
    const { focus, kind, category, appId } = read(startedTask, { ...sample, idleMs: 0 });
    const t: TimerState = {
      sessionId: newId(),
      taskId,
      startedAt: at,
      segId: newId(),
      segKind: kind,
      segStart: at,
      segCat: category,
      segApp: appId,
      closed: zeroTotals(),
      trail: [],
      lastTick: at,
      lastBeat: at,
      focusExe: sample.exe,
      focusLabel: focus.label,
      beforeIdle: null,
      notice: null,
    };
    write(SESSION_INSERT, [t.sessionId, taskId, at]);
    write(SEGMENT_INSERT, [t.segId, t.sessionId, taskId, kind, category, appId, at]);
    setTimer(t);
    recordFlow(t, sample, focus, kind, at);
  }

  function tick(raw: unknown) {
    const running = current();
    if (!running) return;
    const sample = toSample(raw);
    const now = clock();
    let t = closeGap(running, now);

    if (!sample.isIsland) {
      const task = store.getState().tasks.find((x) => x.id === t.taskId) ?? null;
      const { focus, kind, category, appId } = read(task, sample);
      if (kind !== t.segKind || category !== t.segCat || appId !== t.segApp) {
        if (kind === 'idle') {
          const beforeIdle = {
            kind: t.segKind,
            category: t.segCat,
            appId: t.segApp,
            label: t.focusLabel,
            exe: t.focusExe,
          };
          t = { ...switchSegment(t, 'idle', null, null, now - sample.idleMs, now), beforeIdle };
        } else if (t.segKind === 'idle') {
          t = leaveIdle(t, kind, category, appId, now);
        } else {
          t = switchSegment(t, kind, category, appId, now, now);
        }
      }
      const flowAt = kind === 'idle' ? Math.max(t.segStart, now - sample.idleMs) : now;
      recordFlow(t, sample, focus, kind, flowAt);
      t = { ...t, focusLabel: focus.label };
    }

    if (t.notice && now > t.notice.expiresAt) t = { ...t, notice: null };
    t = { ...t, lastTick: now, focusExe: sample.exe };
    if (now - t.lastBeat >= HEARTBEAT_MS - HEARTBEAT_SLACK_MS) {
      t = { ...t, lastBeat: now };
      heartbeat(t, now);
    }
    setTimer(t);
  }

  function leaveIdle(t: TimerState, kind: SegKind, category: string | null, appId: string | null, now: number) {
    const idle = { segId: t.segId, start: t.segStart, ms: now - t.segStart };
    const before = t.beforeIdle;
    const next = { ...switchSegment(t, kind, category, appId, now, now), beforeIdle: null };
    const threshold = idleThresholdMs(store.getState().settings);
    if (!before || (before.kind !== 'active' && before.kind !== 'support')) return next;
    if (idle.ms < threshold || idle.ms > LONGEST_RESTORE_MS) return next;
    return {
      ...next,
      notice: {
        sessionId: t.sessionId,
        segId: idle.segId,
        ms: idle.ms,
        kind: before.kind,
        category: before.category,
        appId: before.appId,
        label: before.label,
        exe: before.exe,
        start: idle.start,
        expiresAt: now + NOTICE_LIFE_MS,
      },
    };
  }

  function restoreIdle() {
    const t = current();
    const offer = t?.notice;
    if (!t || !offer || offer.sessionId !== t.sessionId) return;
    const closed = { ...t.closed, idle: Math.max(0, t.closed.idle - offer.ms) };
    closed[offer.kind] += offer.ms;
    const trail = [...t.trail];
    for (let i = trail.length - 1; i >= 0; i--) {
      if (trail[i]!.kind !== 'idle') continue;
      trail[i] = { ...trail[i]!, kind: offer.kind };
      break;
    }
    write(SEGMENT_KIND, [offer.segId, offer.kind, offer.category, offer.appId]);
    if (offer.label && store.getState().settings['flow.enabled'] !== false)
      write(FLOW_INSERT, [
        newId(),
        t.sessionId,
        offer.exe ?? '?',
        null,
        offer.label,
        offer.category ?? '',
        offer.appId ?? '',
        offer.start,
        offer.start + offer.ms,
      ]);
    event(t, 'idle_restored', { ms: offer.ms, kind: offer.kind }, clock());
    const next: TimerState = { ...t, closed, trail: mergeTrail(trail), notice: null };
    setTimer(next);
    heartbeat(next, next.lastTick);
  }

  function dismissIdle() {
    const t = current();
    if (t?.notice) setTimer({ ...t, notice: null });
  }

  function onStoreChange(s: MainStore, prev: MainStore) {
    const t = s.timer;
    if (!t || s.tasks === prev.tasks) return;
    const task = s.tasks.find((x) => x.id === t.taskId);
    if (!task) {
      stop('deleted');
      return;
    }
    const before = prev.tasks.find((x) => x.id === t.taskId);
    if (!before) return;
    if (before.countMode !== task.countMode || before.programExe !== task.programExe) {
      const from = modeLabel(before, prev.programs);
      const to = modeLabel(task, s.programs);
      if (from !== to) event(t, 'mode', { from, to }, clock());
    }
    if (before.statusId !== task.statusId) {
      const kind = s.statuses.find((x) => x.id === task.statusId)?.kind;
      const keepsRunning = kind === 'doing' || (kind === 'review' && s.settings['timer.pauseOnReview'] === false);
      if (!keepsRunning) stop('status');
    }
  }

  // Three years hold tens of thousands of sessions and the tray asks on every store change:
  // the order is kept until the sessions change, so a moved task costs a short walk.
  let sessionOrder: { sessions: unknown; ordered: Session[] } | null = null;
  let lastTaskMemo: { sessions: unknown; tasks: unknown; statuses: unknown; task: Task | null } | null = null;

  function lastTask(): Task | null {
    const { sessions, tasks, statuses } = store.getState();
    if (
      lastTaskMemo &&
      lastTaskMemo.sessions === sessions &&
      lastTaskMemo.tasks === tasks &&
      lastTaskMemo.statuses === statuses
    )
      return lastTaskMemo.task;
    if (sessionOrder?.sessions !== sessions) {
      const ordered = sessions
        .map((session, index) => ({ session, index }))
        .filter(({ session }) => session.source !== 'manual')
        .sort((a, b) => b.session.startedAt - a.session.startedAt || b.index - a.index)
        .map(({ session }) => session);
      sessionOrder = { sessions, ordered };
    }
    const byId = new Map(tasks.map((x) => [x.id, x]));
    const doneIds = new Set(statuses.filter((x) => x.kind === 'done').map((x) => x.id));
    let found: Task | null = null;
    for (const session of sessionOrder.ordered) {
      const task = byId.get(session.taskId);
      if (task && !doneIds.has(task.statusId)) {
        found = task;
        break;
      }
    }
    lastTaskMemo = { sessions, tasks, statuses, task: found };
    return found;
  }

  return {
    start,
    stop,
    async toggle(taskId) {
      if (current()?.taskId === taskId) stop('manual');
      else await start(taskId);
    },
    restoreIdle,
    dismissIdle,
    tick,
    startTicking(ticks) {
      if (ticking) return ticking;
      // Samples matter only while a timer runs. Without a listener the shell takes none and
      // sends none, and an idle app leaves the machine idle.
      let offTicks: (() => void) | null = null;
      const follow = () => {
        const running = current() !== null;
        if (running && !offTicks) offTicks = ticks(tick);
        else if (!running && offTicks) {
          offTicks();
          offTicks = null;
        }
      };
      const offStore = store.subscribe((s, prev) => {
        onStoreChange(s, prev);
        follow();
      });
      follow();
      ticking = () => {
        offTicks?.();
        offTicks = null;
        offStore();
        ticking = null;
      };
      return ticking;
    },
    lastTask,
  };
}
