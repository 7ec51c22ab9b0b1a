import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { isEditableTarget, matchesShortcut } from '../../shortcuts';
import { openMenu } from '../../menu';
import { useMainStore } from '../../store';
import type { Task } from '../../store/types';
import { columnMenuEntries, toggleCollapsed } from '../columnMenu';
import { columnOrder, planDrop } from '../order';
import { COLLAPSED_KEY, readCollapsed } from '../settings';
import { showMoveToast } from '../moveToast';
import type { TaskData } from '../useTaskData';
import { Card } from './Card';
import { Column } from './Column';
import { idleDrag, indexAt, nearestByCorners, useKanbanDrag } from './dragState';

export const DONE_LIMIT = 30;
export const DONE_LIMIT_STEP = 60;
const DRAG_THRESHOLD = 5;

const get = useMainStore.getState;

/** Makes the drop: the store's move, and the toast when the card changed column. */
function dropCard(
  taskId: string,
  fromId: string,
  toId: string,
  index: number,
  lists: ReadonlyMap<string, Task[]>,
): void {
  const plan = planDrop(
    taskId,
    { statusId: fromId, list: lists.get(fromId) ?? [] },
    { statusId: toId, list: lists.get(toId) ?? [] },
    index,
  );
  if (!plan) return;
  const s = get();
  const task = s.tasks.find((t) => t.id === taskId);
  const undo = s.moveTask(taskId, plan.statusId, plan.position);
  if (undo && task && plan.statusId !== fromId) showMoveToast(get, task.title, undo);
}

export function Kanban({ data }: { data: TaskData }) {
  const settings = useMainStore((s) => s.settings);
  const checklistStats = useMainStore((s) => s.checklistStats);
  const collapsed = useMemo(() => new Set(readCollapsed(settings[COLLAPSED_KEY])), [settings]);
  const [doneLimit, setDoneLimit] = useState(DONE_LIMIT);
  const [renaming, setRenaming] = useState<string | null>(null);
  const board = useRef<HTMLDivElement>(null);

  const { statuses, filtered } = data;
  const columns = useMemo(() => {
    const byColumn = new Map<string, Task[]>(statuses.map((s) => [s.id, []]));
    for (const t of filtered) byColumn.get(t.statusId)?.push(t);
    return statuses.map((s) => {
      const all = columnOrder(byColumn.get(s.id)!, s.kind);
      const list = s.kind === 'done' ? all.slice(0, doneLimit) : all;
      let trackedMs = 0;
      for (const t of all) trackedMs += data.tracked.get(t.id) ?? 0;
      return { status: s, all, list, trackedMs };
    });
  }, [statuses, filtered, doneLimit, data.tracked]);

  // What a drop measures against: the shown cards, or all of them for a collapsed column.
  const lists = useMemo(
    () => new Map(columns.map((c) => [c.status.id, collapsed.has(c.status.id) ? c.all : c.list])),
    [columns, collapsed],
  );
  const latest = useRef({ lists, columns, collapsed });
  latest.current = { lists, columns, collapsed };

  const taskById = useMemo(() => new Map(filtered.map((t) => [t.id, t])), [filtered]);
  const renderCard = useCallback(
    (task: Task, options: { hidden?: boolean; lifted?: boolean }) => {
      const f = data.facts.get(task.id);
      const client = task.clientId ? data.clientById.get(task.clientId) : undefined;
      const tags = task.tagIds.map((id) => data.tagById.get(id)).filter((t) => t !== undefined);
      return (
        <Card
          task={task}
          typeName={task.typeId ? (data.typeById.get(task.typeId)?.name ?? null) : null}
          client={client}
          tag1={tags[0]}
          tag2={tags[1]}
          overdue={!!f?.overdue}
          needsAdjust={!!f?.needsAdjust}
          done={data.doneIds.has(task.statusId)}
          checklist={checklistStats[task.id]}
          trackedMs={data.tracked.get(task.id) ?? 0}
          hidden={options.hidden}
          lifted={options.lifted}
        />
      );
    },
    [data, checklistStats],
  );
  const renderLifted = useCallback(
    (taskId: string) => {
      const task = taskById.get(taskId);
      return task ? renderCard(task, { lifted: true }) : null;
    },
    [taskById, renderCard],
  );

  const total = filtered.length;

  // ---- pointer drag ----
  const ghost = useRef<HTMLDivElement>(null);
  const [ghostTask, setGhostTask] = useState<{ task: Task; width: number } | null>(null);
  const justDragged = useRef(false);

  const targetAt = (x: number, y: number): { overId: string; index: number } | null => {
    const root = board.current;
    if (!root) return null;
    let column = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-column-id]');
    if (!column || !root.contains(column)) {
      const all = [...root.querySelectorAll<HTMLElement>('[data-column-id]')];
      column =
        all[
          nearestByCorners(
            x,
            y,
            all.map((c) => c.getBoundingClientRect()),
          )
        ];
    }
    const overId = column?.dataset.columnId;
    if (!column || !overId) return null;
    if (latest.current.collapsed.has(overId)) return { overId, index: 0 };
    const cards = column.querySelectorAll<HTMLElement>('.kb-col-list > div > [data-card-id]');
    const middles = [...cards].map((c) => {
      const r = c.getBoundingClientRect();
      return r.top + r.height / 2;
    });
    return { overId, index: indexAt(y, middles) };
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    const target = e.target as Element;
    const card = target.closest<HTMLElement>('[data-card-id]');
    if (!card || target.closest('button, input, select, textarea, a')) return;
    const taskId = card.dataset.cardId!;
    const task = taskById.get(taskId);
    if (!task) return;
    const start = { x: e.clientX, y: e.clientY };
    const rect = card.getBoundingClientRect();
    let started = false;
    let frame = 0;
    let last = start;

    const place = () => {
      frame = 0;
      if (ghost.current)
        ghost.current.style.transform = `translate(${last.x - (start.x - rect.left)}px, ${last.y - (start.y - rect.top)}px) rotate(1.5deg)`;
      const over = targetAt(last.x, last.y);
      const d = useKanbanDrag.getState();
      if (over && (over.overId !== d.overId || over.index !== d.index)) useKanbanDrag.setState(over);
    };
    const move = (ev: PointerEvent) => {
      last = { x: ev.clientX, y: ev.clientY };
      if (!started) {
        if (Math.hypot(last.x - start.x, last.y - start.y) < DRAG_THRESHOLD) return;
        started = true;
        const list = latest.current.lists.get(task.statusId) ?? [];
        useKanbanDrag.setState({
          taskId,
          fromId: task.statusId,
          overId: task.statusId,
          index: Math.max(
            0,
            list.findIndex((t) => t.id === taskId),
          ),
          mode: 'pointer',
          height: rect.height,
        });
        setGhostTask({ task, width: rect.width });
        document.body.classList.add('is-dragging-card');
      }
      if (!frame) frame = requestAnimationFrame(place);
    };
    const finish = (drop: boolean) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      window.removeEventListener('keydown', escape, true);
      if (frame) cancelAnimationFrame(frame);
      if (!started) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      document.body.classList.remove('is-dragging-card');
      const d = useKanbanDrag.getState();
      useKanbanDrag.setState(idleDrag());
      setGhostTask(null);
      if (drop && d.taskId && d.fromId && d.overId)
        dropCard(d.taskId, d.fromId, d.overId, d.index, latest.current.lists);
    };
    const up = (ev: PointerEvent) => {
      last = { x: ev.clientX, y: ev.clientY };
      if (started) place();
      finish(true);
    };
    const cancel = () => finish(false);
    const escape = (ev: KeyboardEvent) => {
      if (ev.key !== 'Escape' || !started) return;
      ev.preventDefault();
      ev.stopPropagation();
      finish(false);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    window.addEventListener('keydown', escape, true);
  };

  useEffect(() => {
    if (ghostTask && ghost.current) ghost.current.style.width = `${ghostTask.width}px`;
  }, [ghostTask]);

  const onClick = (e: React.MouseEvent) => {
    const card = (e.target as Element).closest<HTMLElement>('[data-card-id]');
    if (!card || justDragged.current || (e.target as Element).closest('button, input, select, a')) return;
    get().openTask(card.dataset.cardId!);
  };

  // ---- keyboard drag ----
  const keyboardDrag = useKanbanDrag((d) => d.mode === 'keyboard' && d.taskId !== null);
  const onKeyDown = (e: React.KeyboardEvent) => {
    const card = (e.target as Element).closest<HTMLElement>('[data-card-id]');
    if (!card || e.target !== card || useKanbanDrag.getState().taskId) return;
    const taskId = card.dataset.cardId!;
    if (matchesShortcut(e, 'tasks.open')) {
      e.preventDefault();
      get().openTask(taskId);
    } else if (matchesShortcut(e, 'tasks.grab')) {
      e.preventDefault();
      const task = taskById.get(taskId);
      if (!task) return;
      const list = latest.current.lists.get(task.statusId) ?? [];
      useKanbanDrag.setState({
        taskId,
        fromId: task.statusId,
        overId: task.statusId,
        index: Math.max(
          0,
          list.findIndex((t) => t.id === taskId),
        ),
        mode: 'keyboard',
        height: card.offsetHeight,
      });
    }
  };

  useEffect(() => {
    if (!keyboardDrag) return;
    const focusCard = (id: string) =>
      requestAnimationFrame(() =>
        board.current?.querySelector<HTMLElement>(`[data-card-id="${CSS.escape(id)}"]:not(.is-hidden)`)?.focus(),
      );
    const onKey = (e: KeyboardEvent) => {
      if (isEditableTarget(e.target)) return;
      const d = useKanbanDrag.getState();
      if (!d.taskId || !d.fromId || !d.overId) return;
      const { lists: ls, columns: cols } = latest.current;
      const sizeOf = (id: string) => (ls.get(id) ?? []).filter((t) => t.id !== d.taskId).length;
      const handled = () => {
        e.preventDefault();
        e.stopPropagation();
      };
      switch (e.key) {
        case 'ArrowUp':
        case 'ArrowDown': {
          handled();
          const index = Math.max(0, Math.min(sizeOf(d.overId), d.index + (e.key === 'ArrowUp' ? -1 : 1)));
          useKanbanDrag.setState({ index });
          return;
        }
        case 'ArrowLeft':
        case 'ArrowRight': {
          handled();
          const at = cols.findIndex((c) => c.status.id === d.overId);
          const next = cols[at + (e.key === 'ArrowLeft' ? -1 : 1)];
          if (next)
            useKanbanDrag.setState({ overId: next.status.id, index: Math.min(d.index, sizeOf(next.status.id)) });
          return;
        }
        case ' ':
        case 'Enter':
          handled();
          useKanbanDrag.setState(idleDrag());
          dropCard(d.taskId, d.fromId, d.overId, d.index, ls);
          focusCard(d.taskId);
          return;
        case 'Escape':
          handled();
          useKanbanDrag.setState(idleDrag());
          focusCard(d.taskId);
          return;
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [keyboardDrag]);

  // A drag never outlives the board.
  useEffect(() => () => useKanbanDrag.setState(idleDrag()), []);

  // ---- columns ----
  const onRename = useCallback((statusId: string, name: string | null) => {
    setRenaming((current) => (current === statusId ? null : current));
    const status = get().statuses.find((s) => s.id === statusId);
    if (name !== null && name.trim() && status && name.trim() !== status.name) get().updateStatus(statusId, { name });
  }, []);
  const onStartRename = useCallback((statusId: string) => setRenaming(statusId), []);
  const onExpand = useCallback((statusId: string) => toggleCollapsed(get, statusId), []);
  const onShowMore = useCallback(() => setDoneLimit((n) => n + DONE_LIMIT_STEP), []);
  const onNewTask = useCallback((statusId: string) => get().newTask({ statusId }), []);
  const onMenu = useCallback((statusId: string, at: { x: number; y: number }) => {
    openMenu(() => columnMenuEntries({ get, rename: setRenaming }, statusId), at);
  }, []);

  return (
    <div className="kb-board" ref={board} onPointerDown={onPointerDown} onClick={onClick} onKeyDown={onKeyDown}>
      {columns.map((c) => (
        <Column
          key={c.status.id}
          status={c.status}
          list={c.list}
          count={c.all.length}
          total={total}
          trackedMs={c.trackedMs}
          collapsed={collapsed.has(c.status.id)}
          hiddenCount={c.all.length - c.list.length}
          renaming={renaming === c.status.id}
          renderCard={renderCard}
          renderLifted={renderLifted}
          onRename={onRename}
          onStartRename={onStartRename}
          onExpand={onExpand}
          onShowMore={onShowMore}
          onNewTask={onNewTask}
          onMenu={onMenu}
        />
      ))}
      {ghostTask && (
        <div className="kb-ghost" ref={ghost} aria-hidden>
          {renderCard(ghostTask.task, {})}
        </div>
      )}
    </div>
  );
}
