import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';

import { dateTimeLabel, dayOrToday, durationLong, durationsAlike, timeLabel } from '../../../shared/format';
import type { MainStore, Session } from '../../store/types';
import { timerTexts } from '../texts';
import { manualTexts } from '../manual';
import { useOpenDialog, useTimerDeps } from './context';

const SESSION_TIME = ' · ';

/** "Sessões" of "Histórico": the task's finished sessions and manual entries, newest first. */
export function SessionsList({ taskId }: { taskId: string }) {
  const { store } = useTimerDeps();
  const sessions = useStore(store as never, (s: MainStore) => s.sessions);
  const rows = useMemo(
    () => sessions.filter((s) => s.taskId === taskId).sort((a, b) => b.startedAt - a.startedAt),
    [sessions, taskId],
  );
  const open = useOpenDialog();
  return (
    <>
      <div className="tm-list-tools">
        <button
          type="button"
          className="button tm-add-time"
          title={timerTexts.addTimeTip}
          onClick={() => open({ kind: 'add', taskId })}
        >
          {timerTexts.addTime}
        </button>
      </div>
      {rows.length === 0 ? (
        <p className="tm-empty">{timerTexts.noSessions}</p>
      ) : (
        <ul className="tm-list">
          {rows.map((s) => (
            <SessionRow key={s.id} session={s} />
          ))}
        </ul>
      )}
    </>
  );
}

function SessionRow({ session: s }: { session: Session }) {
  const open = useOpenDialog();
  const manual = s.source === 'manual';
  const when = s.hasClock ? `${timeLabel(s.startedAt)}–${timeLabel(s.endedAt)}` : timerTexts.noClock;
  const extra = manual ? [s.program, s.note].filter((x) => x && x.trim()).join(' · ') : '';
  const paused = s.awayMs + s.idleMs;
  const [total, inProgram, pausedText] = durationsAlike([s.activeMs + s.supportMs, s.activeMs, paused]);
  return (
    <li
      className={`tm-row${manual ? ' is-editable' : ''}`}
      data-session-id={s.id}
      title={manual ? manualTexts.editTitle : undefined}
      {...(manual && {
        role: 'button',
        tabIndex: 0,
        onClick: () => open({ kind: 'edit', sessionId: s.id }),
        onKeyDown: (e: KeyboardEvent) => e.key === 'Enter' && open({ kind: 'edit', sessionId: s.id }),
      })}
    >
      <span className="tm-row-main">
        <span className="tm-row-when">{`${dayOrToday(s.startedAt)}${SESSION_TIME}${when}`}</span>
        {manual && <span className="tm-badge">{timerTexts.manualBadge}</span>}
        {s.editedAt !== null && <span className="tm-badge">{timerTexts.editedBadge}</span>}
        {extra && <span className="tm-row-note">{extra}</span>}
      </span>
      <span className="tm-row-figures">
        <span className="tm-row-total" title={timerTexts.totalTip}>
          {total}
        </span>
        {(s.activeMs > 0 || manual) && (
          <span className="tm-row-figure" title={timerTexts.inProgramTip}>
            {s.activeMs > 0 ? timerTexts.inProgram(inProgram) : timerTexts.support}
          </span>
        )}
        {!manual && (
          <span className="tm-row-figure" title={timerTexts.pausedTip}>
            {paused > 0 ? timerTexts.paused(pausedText) : timerTexts.noPauses}
          </span>
        )}
        {!manual && (
          <button type="button" className="tm-row-adjust" onClick={() => open({ kind: 'adjust', sessionId: s.id })}>
            {manualTexts.adjustTitle}
          </button>
        )}
      </span>
    </li>
  );
}

interface EventRow {
  id: string;
  kind: string;
  detail: string | null;
  at: number;
}

const EVENTS_SQL = 'SELECT id, kind, detail, at FROM timer_events WHERE task_id=$1 ORDER BY at DESC';

function parseDetail(detail: string | null): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(detail ?? '{}');
    return value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function EventText({ row }: { row: EventRow }) {
  const d = parseDetail(row.detail);
  if (row.kind === 'mode')
    return (
      <span className="tm-row-when">
        {String(d.from ?? '')}
        <span className="tm-arrow" aria-hidden="true">
          {' → '}
        </span>
        {String(d.to ?? '')}
      </span>
    );
  if (row.kind === 'idle_restored')
    return <span className="tm-row-when">{timerTexts.idleRestored(durationLong(Number(d.ms) || 0))}</span>;
  return <span className="tm-row-when">{row.kind}</span>;
}

/** "Cronômetro" of "Histórico": counting-mode changes and restored idleness; absent when none. */
export function TimerEventsList({ taskId }: { taskId: string }) {
  const { store, data } = useTimerDeps();
  // Whatever can add an event for this task: a mode change, a restore, a new session.
  const version = useStore(store as never, (s: MainStore) => {
    const task = s.tasks.find((t) => t.id === taskId);
    const own = s.timer?.taskId === taskId ? s.timer : null;
    return `${task?.countMode}|${task?.programExe}|${own?.sessionId}|${own?.closed.idle}|${s.sessions.length}`;
  });
  const [rows, setRows] = useState<EventRow[]>([]);
  useEffect(() => {
    let live = true;
    // Read after the queued writes, so an event queued a moment ago is there.
    data
      .whenWritesDone()
      .then(() => data.query<EventRow>(EVENTS_SQL, [taskId]))
      .then(
        (found) => live && setRows(found),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, [data, taskId, version]);
  if (rows.length === 0) return null;
  return (
    <section className="tp-section">
      <h3 className="tp-section-title">{timerTexts.timerEvents}</h3>
      <ul className="tm-list">
        {rows.map((r) => (
          <li key={r.id} className="tm-row" data-event-kind={r.kind}>
            <span className="tm-row-main">
              <EventText row={r} />
            </span>
            <span className="tm-row-at">{dateTimeLabel(r.at)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
