// The cards of "Início". Each reads only what it shows: the running task's clock follows the
// live clock, the "Hoje" card re-renders when a shown figure changes, the rest follow the
// minute the page's figures were taken at.

import { useMemo, type ReactNode } from 'react';
import { useStore } from 'zustand';

import { dueLabel, durationShort, hoursClock, minutesLabel } from '../../shared/format';
import type { MainStoreApi } from '../store';
import type { Client, MainStore, PageId, Task } from '../store/types';
import { TimerSlot } from '../tasks';
import { useLive, type LiveClock } from '../timer/live';
import { label } from '../timer/texts';
import { sessionMs } from '../timer/totals';
import {
  todaySelector,
  type ClientTime,
  type DeadlineRow,
  type EstimateRow,
  type HomeFigures,
  type HomeTime,
} from './home';

export const CLIENT_ROWS = 6;

function Card(props: { className: string; title: string; note?: string; children: ReactNode }) {
  return (
    <section className={`home-card ${props.className}`} aria-label={props.title}>
      <header className="home-card-head">
        <h2 className="home-card-title">{props.title}</h2>
        {props.note && <span className="home-card-note">{props.note}</span>}
      </header>
      {props.children}
    </section>
  );
}

const Empty = ({ text }: { text: string }) => <p className="home-empty">{text}</p>;

function ClientName({ client }: { client: Client | undefined }) {
  if (!client) return null;
  return (
    <span className="home-client" title={client.name}>
      <span className="home-dot" style={{ background: client.color }} />
      <span className="home-client-name">{client.name}</span>
    </span>
  );
}

const opener = (store: MainStoreApi, id: string) => () => store.getState().openTask(id);

// ---- "Rodando agora" / "Nada rodando agora" ----

const sessionClock = (s: MainStore, at: number) =>
  s.timer ? hoursClock(sessionMs(s.timer, Math.max(at, s.timer.segStart))) : '';

const timerStatus = (s: MainStore) => {
  if (!s.timer) return '';
  const task = s.tasks.find((t) => t.id === s.timer!.taskId) ?? null;
  return label(s.timer, task, s.programs);
};

export function NowCard(props: { store: MainStoreApi; clock: LiveClock; doing: readonly Task[] }) {
  const { store, clock } = props;
  const runningId = useStore(store, (s) => s.timer?.taskId ?? null);
  const task = useStore(store, (s) => (runningId === null ? undefined : s.tasks.find((t) => t.id === runningId)));
  const clients = useStore(store, (s) => s.clients);
  const clientOf = (t: Task) => clients.find((c) => c.id === t.clientId);

  if (runningId !== null) {
    return (
      <Card className="home-now is-running" title="Rodando agora">
        <div className="home-now-task" data-task-id={runningId}>
          <button type="button" className="home-now-open" onClick={opener(store, runningId)}>
            <span className="home-now-title">{task?.title ?? ''}</span>
            {task && <ClientName client={clientOf(task)} />}
          </button>
          <div className="home-now-timer">
            <LiveText clock={clock} select={sessionClock} className="home-now-clock" label="Tempo da sessão" />
            <LiveText clock={clock} select={timerStatus} className="home-now-status" />
          </div>
          {task && <TimerSlot task={task} where="row" done={false} />}
        </div>
      </Card>
    );
  }
  return (
    <Card className="home-now" title="Nada rodando agora" note={props.doing.length > 0 ? 'Em andamento' : undefined}>
      {props.doing.length === 0 ? (
        <Empty text="Nenhuma tarefa em andamento." />
      ) : (
        <ul className="home-list">
          {props.doing.map((t) => (
            <li key={t.id} className="home-row" data-task-id={t.id}>
              <button type="button" className="home-row-open" onClick={opener(store, t.id)}>
                <span className="home-row-title">{t.title}</span>
                <ClientName client={clientOf(t)} />
              </button>
              <TimerSlot task={t} where="row" done={false} />
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function LiveText(props: {
  clock: LiveClock;
  select: (s: MainStore, at: number) => string;
  className: string;
  label?: string;
}) {
  const text = useLive(props.clock, props.select);
  return (
    <span className={props.className} aria-label={props.label}>
      {text}
    </span>
  );
}

// ---- "Hoje" ----

export function TodayCard(props: { clock: LiveClock; base: HomeTime; dayFrom: number; weekFrom: number }) {
  const { base, dayFrom, weekFrom } = props;
  const select = useMemo(() => {
    const view = todaySelector(base, dayFrom, weekFrom);
    return (s: MainStore, at: number) => view(s.timer, at);
  }, [base, dayFrom, weekFrom]);
  const v = useLive(props.clock, select);
  return (
    <Card className="home-today" title="Hoje">
      <p className="home-today-work">
        <span className="home-big" data-figure="work">
          {v.work}
        </span>
        <span className="home-muted"> de trabalho</span>
      </p>
      <dl className="home-figures">
        <Figure id="program" label="No programa" value={v.program} />
        <Figure id="manual" label="Manual" value={v.manual} />
        <Figure id="paused" label="Pausado" value={v.paused} />
        <Figure id="counting" label="% contando" value={v.counting} />
        <Figure id="in-program" label="% no programa" value={v.inProgram} />
        <Figure id="week" label="Na semana" value={v.week} />
      </dl>
    </Card>
  );
}

function Figure({ id, label, value }: { id: string; label: string; value: string }) {
  return (
    <div className="home-figure" data-figure={id}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

// ---- tiles ----

export function Tiles({ figures, onGo }: { figures: HomeFigures; onGo: (page: PageId) => void }) {
  return (
    <ul className="home-tiles" aria-label="Resumo das tarefas">
      {figures.tiles.map(({ status, count }) => {
        const done = status.kind === 'done';
        return (
          <li key={status.id}>
            <button
              type="button"
              className="home-tile"
              data-status={status.id}
              data-kind={status.kind}
              style={{ borderLeftColor: status.color }}
              onClick={() => onGo('tasks')}
            >
              <span className="home-tile-label">{done ? 'Feitas na semana' : status.name}</span>
              <strong className="home-tile-count">{count}</strong>
              {done && <span className="home-tile-note">{status.name}</span>}
            </button>
          </li>
        );
      })}
      <li>
        <button
          type="button"
          className={`home-tile${figures.overdue > 0 ? ' is-alert' : ''}`}
          data-tile="overdue"
          onClick={() => onGo('tasks')}
        >
          <span className="home-tile-label">Atrasadas</span>
          <strong className="home-tile-count">{figures.overdue}</strong>
        </button>
      </li>
      <li>
        <button type="button" className="home-tile" data-tile="projects" onClick={() => onGo('projects')}>
          <span className="home-tile-label">Projetos abertos</span>
          <strong className="home-tile-count">{figures.openProjects}</strong>
        </button>
      </li>
    </ul>
  );
}

// ---- deadlines, estimates, time with the client ----

export function DeadlinesCard(props: { store: MainStoreApi; rows: readonly DeadlineRow[] }) {
  const clients = useStore(props.store, (s) => s.clients);
  return (
    <Card className="home-deadlines" title="Próximos prazos">
      {props.rows.length === 0 ? (
        <Empty text="Nenhuma tarefa aberta com prazo." />
      ) : (
        <ul className="home-list">
          {props.rows.map(({ task, time, overdue }) => (
            <li key={task.id} className="home-row" data-task-id={task.id}>
              <button type="button" className="home-row-open" onClick={opener(props.store, task.id)}>
                <span className="home-row-title">{task.title}</span>
                <ClientName client={clients.find((c) => c.id === task.clientId)} />
              </button>
              <span className={`home-due${overdue ? ' is-overdue' : ''}`} title={overdue ? 'Atrasada' : undefined}>
                {dueLabel(task.dueDate!)}
                {time ? ` ${time}` : ''}
              </span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

export function EstimatesCard(props: { store: MainStoreApi; rows: readonly EstimateRow[] }) {
  return (
    <Card className="home-estimates" title="Estimado × real" note="Concluídas na semana">
      {props.rows.length === 0 ? (
        <Empty text="Nenhuma tarefa concluída nesta semana." />
      ) : (
        <ul className="home-list">
          {props.rows.map((row) => (
            <EstimateLine key={row.task.id} row={row} store={props.store} />
          ))}
        </ul>
      )}
    </Card>
  );
}

function EstimateLine({ row, store }: { row: EstimateRow; store: MainStoreApi }) {
  const scale = Math.max(row.estimateMs ?? 0, row.realMs, 1);
  const width = (ms: number) => `${Math.max(ms > 0 ? 2 : 0, (ms / scale) * 100)}%`;
  return (
    <li className={`home-row home-estimate${row.over ? ' is-over' : ''}`} data-task-id={row.task.id}>
      <button type="button" className="home-row-open" onClick={opener(store, row.task.id)}>
        <span className="home-row-title">{row.task.title}</span>
      </button>
      <span className="home-estimate-figures">
        <span className="home-muted">est. </span>
        <span data-figure="estimate">{row.estimateMs === null ? '—' : minutesLabel(row.estimateMs / 60_000)}</span>
        <span className="home-muted"> · real </span>
        <span data-figure="real">{durationShort(row.realMs)}</span>
      </span>
      <span className="home-bars" aria-hidden="true">
        <span className="home-bar is-estimate" style={{ width: width(row.estimateMs ?? 0) }} />
        <span className="home-bar is-real" style={{ width: width(row.realMs) }} />
      </span>
    </li>
  );
}

export function ClientTimeCard({ rows }: { rows: readonly ClientTime[] }) {
  const shown = rows.slice(0, CLIENT_ROWS);
  const more = rows.length - shown.length;
  return (
    <Card className="home-clients" title="Com o cliente" note="Média por tarefa">
      {rows.length === 0 ? (
        <Empty text="Nenhuma tarefa passou pelo cliente." />
      ) : (
        <ul className="home-list">
          {shown.map(({ client, meanMs, tasks }) => (
            <li key={client.id} className="home-row" data-client-id={client.id}>
              <ClientName client={client} />
              <span className="home-muted home-row-meta">{tasks === 1 ? '1 tarefa' : `${tasks} tarefas`}</span>
              <span className="home-row-figure">{durationShort(meanMs)}</span>
            </li>
          ))}
          {more > 0 && (
            <li className="home-row home-more">{more === 1 ? 'e mais 1 cliente' : `e mais ${more} clientes`}</li>
          )}
        </ul>
      )}
    </Card>
  );
}
