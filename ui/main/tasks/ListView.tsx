import { memo, useMemo, useState } from 'react';

import { durationShort } from '../../shared/format';
import { useMainStore } from '../store';
import type { Client, Status, Task } from '../store/types';
import { Badges, ClientChip, DueLabel, PriorityMark, RepeatIcon, StatusDot, TimerSlot } from './bits';
import { showMoveToast } from './moveToast';
import { listGroups, type ListGroup, type ListGrouping } from './order';
import { NEXT_TASK_SLOT, NO_MATCH } from './texts';
import type { TaskData } from './useTaskData';
import { sliceInView, useViewport } from './windowing';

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
  /** "Concluídas" is on: a finished task stays in sight. */
  doneShown: boolean;
}

/** The checkbox: a task finished while "Concluídas" is off leaves the list, so say where it went. */
function tickDone(task: Task, doneShown: boolean): void {
  const undo = get().toggleDone(task.id);
  if (undo && !doneShown) showMoveToast(get, task.title, undo);
}

const Row = memo(function Row(p: RowProps) {
  const { task } = p;
  return (
    <div
      className={`ls-row${p.done ? ' is-done' : ''}`}
      style={{ height: ROW_HEIGHT }}
      data-task-id={task.id}
      onClick={() => get().openTask(task.id)}
    >
      <input
        type="checkbox"
        className="ls-check"
        checked={p.done}
        aria-label={p.done ? 'Reabrir tarefa' : 'Concluir tarefa'}
        title={p.done ? 'Reabrir tarefa' : 'Concluir tarefa'}
        onClick={(e) => e.stopPropagation()}
        onChange={() => tickDone(task, p.doneShown)}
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

// Every item has a fixed height so that the drawn window can be placed without measuring.
const ROW_HEIGHT = 36;
const HEAD_HEIGHT = 32;
const GROUP_GAP = 14;
const SLOT_HEIGHT = 40;
const OVERSCAN = 360;

type Item =
  | { kind: 'head'; key: string; group: ListGroup; first: boolean }
  | { kind: 'row'; key: string; task: Task }
  | { kind: 'slot'; key: string; group: ListGroup };

function itemHeight(item: Item): number {
  if (item.kind === 'head') return HEAD_HEIGHT + (item.first ? 0 : GROUP_GAP);
  return item.kind === 'row' ? ROW_HEIGHT : SLOT_HEIGHT;
}

function GroupHead({
  group,
  open,
  tracked,
  first,
  onToggle,
}: {
  group: ListGroup;
  open: boolean;
  tracked: number;
  first: boolean;
  onToggle(): void;
}) {
  return (
    <header className="ls-group-head" style={{ height: HEAD_HEIGHT, marginTop: first ? 0 : GROUP_GAP }}>
      <button type="button" className="ls-toggle" aria-expanded={open} onClick={onToggle}>
        <span className={`ls-chevron${open ? ' is-open' : ''}`}>›</span>
        <StatusDot color={group.color} />
        <span className="ls-group-name">{group.name}</span>
        <span className="ls-group-count">{group.tasks.length}</span>
        {tracked > 0 && <span className="ls-group-time">· {durationShort(tracked)}</span>}
      </button>
      <button
        type="button"
        className="ls-add"
        aria-label="Nova tarefa neste grupo"
        onClick={() => get().newTask(group.defaults)}
      >
        +
      </button>
    </header>
  );
}

export function ListView({ data, grouping, showDone }: { data: TaskData; grouping: ListGrouping; showDone: boolean }) {
  const clients = useMainStore((s) => s.clients);
  const projects = useMainStore((s) => s.projects);
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const view = useViewport();
  const tasks = useMemo(
    () => (showDone ? data.filtered : data.filtered.filter((t) => !data.doneIds.has(t.statusId))),
    [data, showDone],
  );
  const groups = useMemo(
    () =>
      listGroups(tasks, grouping, { statuses: data.statuses, clients, projects, showDone, endOfDay: data.endOfDay }),
    [tasks, grouping, data.statuses, clients, projects, showDone, data.endOfDay],
  );
  const { items, tops } = useMemo(() => {
    const items: Item[] = [];
    groups.forEach((g, i) => {
      const key = `${grouping}:${g.id ?? ''}`;
      items.push({ kind: 'head', key, group: g, first: i === 0 });
      if (closed.has(key)) return;
      for (const t of g.tasks) items.push({ kind: 'row', key: t.id, task: t });
      if (grouping === 'status' && g.tasks.length === 0) items.push({ kind: 'slot', key: `${key}:slot`, group: g });
    });
    const tops = new Array<number>(items.length + 1);
    tops[0] = 0;
    items.forEach((item, i) => (tops[i + 1] = tops[i]! + itemHeight(item)));
    return { items, tops };
  }, [groups, grouping, closed]);
  if (tasks.length === 0) return <p className="tv-empty">{NO_MATCH}</p>;

  const slice = sliceInView(tops, view.top, view.height, OVERSCAN);
  const toggle = (key: string) =>
    setClosed((c) => {
      const next = new Set(c);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  return (
    <div className="ls" ref={view.ref}>
      <div style={{ height: slice.before }} aria-hidden="true" />
      {items.slice(slice.start, slice.end).map((item) => {
        if (item.kind === 'head') {
          let tracked = 0;
          for (const t of item.group.tasks) tracked += data.tracked.get(t.id) ?? 0;
          return (
            <GroupHead
              key={item.key}
              group={item.group}
              open={!closed.has(item.key)}
              tracked={tracked}
              first={item.first}
              onToggle={() => toggle(item.key)}
            />
          );
        }
        if (item.kind === 'slot')
          return (
            <div key={item.key} className="ls-slot" style={{ height: SLOT_HEIGHT }}>
              <button type="button" className="kb-next-slot" onClick={() => get().newTask(item.group.defaults)}>
                {NEXT_TASK_SLOT}
              </button>
            </div>
          );
        const t = item.task;
        const f = data.facts.get(t.id);
        return (
          <Row
            key={item.key}
            task={t}
            typeName={t.typeId ? (data.typeById.get(t.typeId)?.name ?? null) : null}
            projectName={t.projectId ? (data.projectById.get(t.projectId)?.name ?? null) : null}
            status={grouping === 'status' ? undefined : data.statusById.get(t.statusId)}
            client={t.clientId ? data.clientById.get(t.clientId) : undefined}
            done={data.doneIds.has(t.statusId)}
            overdue={!!f?.overdue}
            needsAdjust={!!f?.needsAdjust}
            trackedMs={data.tracked.get(t.id) ?? 0}
            doneShown={showDone}
          />
        );
      })}
      <div style={{ height: slice.after }} aria-hidden="true" />
    </div>
  );
}
