// Manual entries and shortened timer sessions, written to the main store at once (so every
// total follows on the same render) and to the database through the write queue.

import { now as wallClock } from '../../shared/clock';
import { newId as randomId, type DataLayer } from '../../shared/db';
import type { Session } from '../store/types';
import type { TimerStore } from './engine';
import {
  clipToSession,
  entryTotals,
  findOverlaps,
  trimPlan,
  type FlowRowTimes,
  type ManualEntry,
  type Overlap,
  type SegmentRow,
  type TrimPlan,
} from './manual';

export interface ManualTimeDeps {
  store: TimerStore;
  data: Pick<DataLayer, 'exec' | 'query' | 'queueWrite'>;
  clock?: () => number;
  newId?: () => string;
}

export interface ManualTime {
  addManual(entry: ManualEntry): string;
  editManual(id: string, entry: ManualEntry): void;
  deleteManual(id: string): void;
  /** Shortens a finished timer session; false when there is nothing to shorten. */
  trimSession(id: string, start: number, end: number): boolean;
  overlaps(start: number, end: number, exceptId: string | null): Overlap[];
}

const INSERT =
  'INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, away_ms, idle_ms, end_reason, source, has_clock, program, note) VALUES ($1, $2, $3, $4, $5, $6, 0, 0, $7, $7, $8, $9, $10)';
const UPDATE =
  'UPDATE time_sessions SET started_at = $2, ended_at = $3, active_ms = $4, support_ms = $5, has_clock = $6, program = $7, note = $8 WHERE id = $1';
const DELETE = "DELETE FROM time_sessions WHERE id = $1 AND source = 'manual'";
const SEGMENTS = 'SELECT id, kind, started_at, ended_at FROM time_segments WHERE session_id = $1';
const FLOWS = 'SELECT id, started_at, ended_at FROM window_events WHERE session_id = $1';
const MANUAL = 'manual';

function byStart(sessions: Session[]): Session[] {
  return sessions.sort((a, b) => a.startedAt - b.startedAt);
}

function cleanText(text: string | null): string | null {
  const t = text?.trim();
  return t ? t : null;
}

export function createManualTime(deps: ManualTimeDeps): ManualTime {
  const { store, data } = deps;
  const clock = deps.clock ?? wallClock;
  const newId = deps.newId ?? randomId;

  function manualSession(id: string, e: ManualEntry): Session {
    const totals = entryTotals(e);
    return {
      id,
      taskId: e.taskId,
      startedAt: e.start,
      endedAt: e.end,
      activeMs: totals.activeMs,
      supportMs: totals.supportMs,
      awayMs: 0,
      idleMs: 0,
      endReason: MANUAL,
      source: MANUAL,
      hasClock: e.hasClock,
      program: cleanText(e.program),
      note: cleanText(e.note),
      editedAt: null,
    };
  }

  function replace(id: string, next: (s: Session) => Session) {
    store.setState((st) => ({ sessions: byStart(st.sessions.map((s) => (s.id === id ? next(s) : s))) }));
  }

  return {
    addManual(entry) {
      const id = newId();
      const s = manualSession(id, entry);
      store.setState((st) => ({ sessions: byStart([...st.sessions, s]) }));
      void data.queueWrite(() =>
        data.exec(INSERT, [
          id,
          s.taskId,
          s.startedAt,
          s.endedAt,
          s.activeMs,
          s.supportMs,
          MANUAL,
          s.hasClock ? 1 : 0,
          s.program,
          s.note,
        ]),
      );
      return id;
    },

    editManual(id, entry) {
      const old = store.getState().sessions.find((s) => s.id === id);
      if (!old || old.source !== MANUAL) return;
      const s = { ...manualSession(id, { ...entry, taskId: old.taskId }), editedAt: old.editedAt };
      replace(id, () => s);
      void data.queueWrite(() =>
        data.exec(UPDATE, [id, s.startedAt, s.endedAt, s.activeMs, s.supportMs, s.hasClock ? 1 : 0, s.program, s.note]),
      );
    },

    deleteManual(id) {
      const old = store.getState().sessions.find((s) => s.id === id);
      if (!old || old.source !== MANUAL) return;
      store.setState((st) => ({ sessions: st.sessions.filter((s) => s.id !== id) }));
      void data.queueWrite(() => data.exec(DELETE, [id]));
    },

    trimSession(id, start, end) {
      const s = store.getState().sessions.find((x) => x.id === id);
      if (!s || s.source === MANUAL) return false;
      const kept = clipToSession(s, start, end);
      if (!kept || (kept.start === s.startedAt && kept.end === s.endedAt)) return false;
      const editedAt = clock();
      // The store follows at once with the totals scaled; the segments' exact sums replace
      // them as soon as the job has read them.
      const scaled = trimPlan(s, kept.start, kept.end, [], []).totals;
      replace(id, (x) => ({ ...x, ...scaled, startedAt: kept.start, endedAt: kept.end, editedAt }));
      let exact: TrimPlan['totals'] | null = null;
      const written = data.queueWrite(async () => {
        const segments = await data.query<SegmentRow>(SEGMENTS, [id]);
        const flows = await data.query<FlowRowTimes>(FLOWS, [id]);
        const plan = trimPlan(s, kept.start, kept.end, segments, flows);
        for (const segId of plan.deleteSegments) await data.exec('DELETE FROM time_segments WHERE id = $1', [segId]);
        for (const c of plan.clipSegments)
          await data.exec('UPDATE time_segments SET started_at = $2, ended_at = $3 WHERE id = $1', [
            c.id,
            c.start,
            c.end,
          ]);
        for (const flowId of plan.deleteFlows) await data.exec('DELETE FROM window_events WHERE id = $1', [flowId]);
        for (const c of plan.clipFlows)
          await data.exec('UPDATE window_events SET started_at = $2, ended_at = $3 WHERE id = $1', [
            c.id,
            c.start,
            c.end,
          ]);
        const t = plan.totals;
        await data.exec(
          'UPDATE time_sessions SET started_at = $2, ended_at = $3, active_ms = $4, support_ms = $5, away_ms = $6, idle_ms = $7, edited_at = $8 WHERE id = $1',
          [id, kept.start, kept.end, t.activeMs, t.supportMs, t.awayMs, t.idleMs, editedAt],
        );
        exact = t;
      });
      // Readers that go to the rows (the window flow of a report) refresh on this change, so
      // it comes once the rows are written.
      void written.then((ok) => {
        const totals = exact;
        if (ok && totals) replace(id, (x) => ({ ...x, ...totals }));
      });
      return true;
    },

    overlaps(start, end, exceptId) {
      return findOverlaps(store.getState(), start, end, exceptId, clock());
    },
  };
}
