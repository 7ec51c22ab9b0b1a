import { memo, useMemo, useState } from 'react';

import { durationShort } from '../../shared/format';
import { useMainStore } from '../store';
import type { Client, Status, Task } from '../store/types';
import { Badges, ClientChip, DueLabel, PriorityMark, RepeatIcon, StatusDot, TimerSlot } from './bits';
import { listGroups, type ListGrouping } from './order';
import { NEXT_TASK_SLOT, NO_MATCH } from './texts';
import type { TaskData } from './useTaskData';

const get = useMainStore.getState;

interface RowProps {
  task: Task;
  typeName: string | null;
  projectName: string | null;
  status: Status | undefined;
  client: Client | undefined;
  done: boolean;
  overdue: boolean;
  needsAdjust: boolean;
  trackedMs: number;
}

const Row = memo(function Row(p: RowProps) {
  const { task } = p;
  return (
    <div className={`ls-row${p.done ? ' is-done' : ''}`} data-task-id={task.id} onClick={() => get().openTask(task.id)}>
      <input
        type="checkbox"
        className="ls-check"
        checked={p.done}
        aria-label={p.done ? 'Reabrir tarefa' : 'Concluir tarefa'}
        title={p.done ? 'Reabrir tarefa' : 'Concluir tarefa'}
        onClick={(e) => e.stopPropagation()}
        onChange={() => get().toggleDone(task.id)}
      />
      <span className="ls-title">
        {p.typeName && <span className="tv-type">{p.typeName} · </span>}
        {task.title}
      </span>
      {task.recurrenceId && <RepeatIcon />}
      {p.projectName && <span className="ls-project">{p.projectName}</span>}
      {!p.done && <Badges overdue={p.overdue} needsAdjust={p.needsAdjust} />}
      <PriorityMark priority={task.priority} />
      <span className="ls-spacer" />
      {p.status && (
        <span className="ls-status">
          <StatusDot color={p.status.color} />
          {p.status.name}
        </span>
      )}
      <ClientChip client={p.client} />
      <DueLabel task={task} overdue={p.overdue} done={p.done} />
      {p.trackedMs > 0 && <span className="tv-tracked">{durationShort(p.trackedMs)}</span>}
      {!p.done && <TimerSlot task={task} where="row" done={p.done} />}
    </div>
  );
});

export function ListView({ data, grouping, showDone }: { data: TaskData; grouping: ListGrouping; showDone: boolean }) {
  const clients = useMainStore((s) => s.clients);
  const projects = useMainStore((s) => s.projects);
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const tasks = useMemo(
    () => (showDone ? data.filtered : data.filtered.filter((t) => !data.doneIds.has(t.statusId))),
    [data, showDone],
  );
  const groups = useMemo(
    () => listGroups(tasks, grouping, { statuses: data.statuses, clients, projects, showDone, endOfDay: data.endOfDay }),
    [tasks, grouping, data.statuses, clients, projects, showDone, data.endOfDay],
  );
  if (tasks.length === 0) return <p className="tv-empty">{NO_MATCH}</p>;

  return (
    <div className="ls">
      {groups.map((g) => {
        const key = `${grouping}:${g.id ?? ''}`;
        const open = !closed.has(key);
        let tracked = 0;
        for (const t of g.tasks) tracked += data.tracked.get(t.id) ?? 0;
        return (
          <section key={key} className="ls-group">
            <header className="ls-group-head">
              <button
                type="button"
                className="ls-toggle"
                aria-expanded={open}
                onClick={() =>
                  setClosed((c) => {
                    const next = new Set(c);
                    if (open) next.add(key);
                    else next.delete(key);
                    return next;
                  })
                }
              >
                <span className={`ls-chevron${open ? ' is-open' : ''}`}>›</span>
                <StatusDot color={g.color} />
                <span className="ls-group-name">{g.name}</span>
                <span className="ls-group-count">{g.tasks.length}</span>
                {tracked > 0 && <span className="ls-group-time">· {durationShort(tracked)}</span>}
              </button>
              <button type="button" className="ls-add" aria-label="Nova tarefa neste grupo" onClick={() => get().newTask(g.defaults)}>
                +
              </button>
            </header>
            {open &&
              g.tasks.map((t) => {
                const f = data.facts.get(t.id);
                return (
                  <Row
                    key={t.id}
                    task={t}
                    typeName={t.typeId ? (data.typeById.get(t.typeId)?.name ?? null) : null}
                    projectName={t.projectId ? (data.projectById.get(t.projectId)?.name ?? null) : null}
                    status={grouping === 'status' ? undefined : data.statusById.get(t.statusId)}
                    client={t.clientId ? data.clientById.get(t.clientId) : undefined}
                    done={data.doneIds.has(t.statusId)}
                    overdue={!!f?.overdue}
                    needsAdjust={!!f?.needsAdjust}
                    trackedMs={data.tracked.get(t.id) ?? 0}
                  />
                );
              })}
            {open && grouping === 'status' && g.tasks.length === 0 && (
              <button type="button" className="kb-next-slot" onClick={() => get().newTask(g.defaults)}>
                {NEXT_TASK_SLOT}
              </button>
            )}
          </section>
        );
      })}
    </div>
  );
}
