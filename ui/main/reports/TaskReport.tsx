// One task's report on screen: the task tab "Relatório" and the pop-up shown on completion.
// The stored rows are read when the report opens and again when the running timer opens a
// new segment (or once a minute while it stays in one); between reads the open segment
// follows the live clock from the timer state.

import './report.css';

import { createContext, useContext, useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';

import { now } from '../../shared/clock';
import { dateTimeLabel, durationShort, minutesLabel } from '../../shared/format';
import type { FocusDb } from '../focus';
import type { MainStoreApi } from '../store/store';
import type { MainStore, Task } from '../store/types';
import { SEGMENT_COLORS } from '../timer/texts';
import { useLive, type LiveClock } from '../timer/live';
import type { SegKind } from '../timer/types';
import { computeTaskReport, readTaskReportRows, type TaskReport, type TaskReportRows } from './taskReport';

export interface ReportViewDeps {
  store: MainStoreApi;
  data: Pick<FocusDb, 'query' | 'whenWritesDone'>;
  clock: LiveClock;
}

export const ReportViewContext = createContext<ReportViewDeps | null>(null);

function useDeps(): ReportViewDeps {
  const deps = useContext(ReportViewContext);
  if (!deps) throw new Error('o relatório da tarefa precisa das suas dependências');
  return deps;
}

export const reportTexts = {
  total: 'Tempo total',
  kinds: { active: 'No programa', support: 'Apoio', away: 'Fora', idle: 'Inativo' } as Record<SegKind, string>,
  split: 'Divisão do tempo',
  created: 'Criada',
  started: 'Começou',
  completed: 'Concluída',
  sessions: 'Sessões',
  pauses: 'Pausas',
  longestFocus: 'Foco mais longo',
  manual: 'Tempo manual',
  manualEntries: (n: number) => (n === 1 ? '1 lançamento' : `${n} lançamentos`),
  client: 'Com o cliente',
  reworks: 'Refações',
  estimate: 'Estimado',
  distraction: 'Distração',
  pieceProgram: 'Programa da peça',
  noProgram: 'Sem programa',
  flow: 'Fluxo de janelas',
  noFlow: 'Nada registrado. O fluxo de janelas é anotado enquanto o cronômetro roda.',
  programs: 'Programas',
  absent: '—',
  readFailed: 'Não foi possível ler o relatório desta tarefa. Tente abrir de novo.',
} as const;

const KINDS: readonly SegKind[] = ['active', 'support', 'away', 'idle'];
const SEPARATOR = ' · ';
const READ_AGAIN_MS = 60_000;

const orAbsent = (value: number | null, show: (v: number) => string) =>
  value === null || value <= 0 ? reportTexts.absent : show(value);

/**
 * Besides the task and its sessions, what makes the stored rows worth reading again: a new
 * segment of the running timer, a minute more of the same one, categories applied to the past.
 */
function useReadKey(taskId: string): string {
  const { store } = useDeps();
  return useStore(store, (s) => {
    const timer = s.timer?.taskId === taskId ? s.timer : null;
    const minute = timer ? Math.floor((timer.lastTick - timer.segStart) / READ_AGAIN_MS) : 0;
    return `${timer?.segId ?? ''}|${minute}|${String(s.settings['focus.revision'] ?? '')}`;
  });
}

/** The report of a task: null until its rows have been read, 'failed' when they could not be. */
function useTaskReport(task: Task): TaskReport | null | 'failed' {
  const { store, data, clock } = useDeps();
  const key = useReadKey(task.id);
  const sessions = useStore(store, (s) => s.sessions);
  const [read, setRead] = useState<{ taskId: string; rows: TaskReportRows | null } | null>(null);
  useEffect(() => {
    let live = true;
    readTaskReportRows(data, task.id).then(
      (rows) => live && setRead({ taskId: task.id, rows }),
      (e: unknown) => {
        console.error('Ao ler o relatório da tarefa:', e);
        if (live) setRead({ taskId: task.id, rows: null });
      },
    );
    return () => {
      live = false;
    };
  }, [data, task.id, key, sessions]);

  const statuses = useStore(store, (s) => s.statuses);
  const statusChanges = useStore(store, (s) => s.statusChanges);
  const programs = useStore(store, (s) => s.programs);
  const settings = useStore(store, (s) => s.settings);
  const timer = useStore(store, (s) => (s.timer?.taskId === task.id ? s.timer : null));
  // Where the open segment reaches, at the instant the timer block shows; 0 when not running.
  const liveAt = useLive(clock, (s: MainStore, at) =>
    s.timer?.taskId === task.id ? Math.max(at, s.timer.segStart) : 0,
  );
  // Rows of another task are never shown; this task's stay on screen while read again.
  const mine = read?.taskId === task.id ? read : null;
  const rows = mine?.rows ?? null;
  const report = useMemo(
    () =>
      rows &&
      computeTaskReport(
        task,
        rows,
        { sessions, statuses, statusChanges, programs, settings, timer },
        timer ? liveAt : now(),
      ),
    [task, rows, sessions, statuses, statusChanges, programs, settings, timer, liveAt],
  );
  return mine && !mine.rows ? 'failed' : report;
}

/** The report of one task; the root carries `data-ready` once its rows have been read. */
export function TaskReportView({ taskId }: { taskId: string }) {
  const { store } = useDeps();
  const task = useStore(store, (s) => s.tasks.find((t) => t.id === taskId));
  if (!task) return null;
  return <LoadedReport task={task} />;
}

function LoadedReport({ task }: { task: Task }) {
  const report = useTaskReport(task);
  if (!report) return <div className="task-report" aria-busy="true" />;
  if (report === 'failed')
    return (
      <div className="task-report">
        <p className="trp-empty">{reportTexts.readFailed}</p>
      </div>
    );
  return (
    <div className="task-report" data-ready="true" data-report-task={task.id}>
      <Totals report={report} />
      <Figures report={report} />
      <FlowStrip report={report} />
      <Programs report={report} />
    </div>
  );
}

const KIND_ATTR: Record<SegKind, string> = {
  active: 'data-active-ms',
  support: 'data-support-ms',
  away: 'data-away-ms',
  idle: 'data-idle-ms',
};

function Totals({ report }: { report: TaskReport }) {
  const { totals } = report;
  const watched = KINDS.reduce((sum, k) => sum + totals[k], 0);
  return (
    <section className="trp-section">
      <div className="trp-totals">
        <div className="trp-total" data-total-ms={totals.total}>
          <span className="trp-label">{reportTexts.total}</span>
          <strong className="trp-total-value">{durationShort(totals.total)}</strong>
        </div>
        {KINDS.map((kind) => (
          <div key={kind} className="trp-kind" {...{ [KIND_ATTR[kind]]: totals[kind] }}>
            <span className="trp-kind-name">
              <span className="trp-dot" style={{ background: SEGMENT_COLORS[kind] }} aria-hidden="true" />
              <span className="trp-label">{reportTexts.kinds[kind]}</span>
            </span>
            <span className="trp-kind-value">{durationShort(totals[kind])}</span>
          </div>
        ))}
      </div>
      {watched > 0 && (
        <div className="trp-bar" role="img" aria-label={reportTexts.split}>
          {KINDS.filter((k) => totals[k] > 0).map((kind) => (
            <span
              key={kind}
              className="trp-bar-part"
              style={{ flexGrow: totals[kind], background: SEGMENT_COLORS[kind] }}
              title={`${reportTexts.kinds[kind]}${SEPARATOR}${durationShort(totals[kind])}`}
            />
          ))}
        </div>
      )}
    </section>
  );
}

function Figures({ report: r }: { report: TaskReport }) {
  const paused = r.totals.away + r.totals.idle;
  const figures: Array<[string, string]> = [
    [reportTexts.created, dateTimeLabel(r.createdAt)],
    [reportTexts.started, orAbsent(r.firstStartedAt, dateTimeLabel)],
    [reportTexts.completed, orAbsent(r.completedAt, dateTimeLabel)],
    [reportTexts.sessions, String(r.sessions)],
    [reportTexts.pauses, r.pauses > 0 ? `${r.pauses}${SEPARATOR}${durationShort(paused)}` : '0'],
    [
      reportTexts.longestFocus,
      r.longestFocus
        ? `${durationShort(r.longestFocus.ms)}${SEPARATOR}${dateTimeLabel(r.longestFocus.start)}`
        : reportTexts.absent,
    ],
    [
      reportTexts.manual,
      r.manualCount > 0
        ? `${durationShort(r.manualMs)}${SEPARATOR}${reportTexts.manualEntries(r.manualCount)}`
        : reportTexts.absent,
    ],
    [reportTexts.client, orAbsent(r.clientMs, durationShort)],
    [reportTexts.reworks, String(r.reworks)],
    [reportTexts.estimate, orAbsent(r.estimateMin, minutesLabel)],
    [reportTexts.distraction, orAbsent(r.distractionMs, durationShort)],
    [
      reportTexts.pieceProgram,
      r.pieceProgram === null ? reportTexts.absent : r.pieceProgram.trim() || reportTexts.noProgram,
    ],
  ];
  return (
    <section className="trp-section">
      <dl className="tp-summary trp-figures">
        {figures.map(([label, value]) => (
          <div key={label} className="tp-figure trp-figure">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function FlowStrip({ report }: { report: TaskReport }) {
  const { flow } = report;
  return (
    <section className="trp-section">
      <h3 className="trp-title">{reportTexts.flow}</h3>
      {flow.length === 0 ? (
        <p className="trp-empty">{reportTexts.noFlow}</p>
      ) : (
        <>
          <div className="trp-strip" role="list" aria-label={reportTexts.flow}>
            {flow.map((item, i) => (
              <span
                key={i}
                role="listitem"
                className="trp-strip-part"
                style={{ flexGrow: item.ms, background: item.color }}
                title={`${item.label}${SEPARATOR}${durationShort(item.ms)}${SEPARATOR}${dateTimeLabel(item.start)}`}
                aria-label={`${item.label} ${durationShort(item.ms)}`}
              />
            ))}
          </div>
          <ol className="trp-flow-labels">
            {flow.map((item, i) => (
              <li key={i} className="trp-flow-label" title={dateTimeLabel(item.start)}>
                <span className="trp-dot" style={{ background: item.color }} aria-hidden="true" />
                <span className="trp-flow-name">{item.label}</span>
                <span className="trp-muted">{durationShort(item.ms)}</span>
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}

function Programs({ report }: { report: TaskReport }) {
  const { programs } = report;
  if (programs.length === 0) return null;
  const largest = programs[0]!.ms;
  return (
    <section className="trp-section">
      <h3 className="trp-title">{reportTexts.programs}</h3>
      <ul className="trp-programs">
        {programs.map((p) => (
          <li key={p.label} className="trp-program">
            <span className="trp-program-name">{p.label}</span>
            <span className="trp-program-bar">
              <span style={{ width: `${(p.ms / largest) * 100}%` }} />
            </span>
            <span className="trp-program-time">{durationShort(p.ms)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
