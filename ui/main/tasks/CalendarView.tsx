import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { dueLabel, today as todayKey } from '../../shared/format';
import { useMainStore } from '../store';
import type { Task } from '../store/types';
import { PRIORITIES } from '../store/vocab';
import { DAY_CHIP_LIMIT, dayOrder, monthGrid, monthTitle, moreLabel, shortTime, tasksByDay, WEEKDAY_HEADERS } from './calendar';
import { dueClearedText, dueSetText, UNDO } from './texts';
import type { TaskData } from './useTaskData';

const get = useMainStore.getState;
const DRAG_THRESHOLD = 5;

/** Sets or clears a deadline from a drop, with the toast that puts the old one back. */
export function dropOnDay(taskId: string, day: string | null): void {
  const s = get();
  const task = s.tasks.find((t) => t.id === taskId);
  if (!task || task.dueDate === day) return;
  const before = { dueDate: task.dueDate, dueTime: task.dueTime };
  s.patchTask(taskId, { dueDate: day });
  const text = day ? dueSetText(task.title, dueLabel(day)) : dueClearedText(task.title);
  s.showToast(text, 'info', { label: UNDO, run: () => get().patchTask(taskId, before), undo: true });
}

function Chip({ task, data }: { task: Task; data: TaskData }) {
  const client = task.clientId ? data.clientById.get(task.clientId) : undefined;
  const done = data.doneIds.has(task.statusId);
  const overdue = !!data.facts.get(task.id)?.overdue;
  return (
    <div className={`cal-chip${done ? ' is-done' : ''}${overdue ? ' is-overdue' : ''}`} data-task-id={task.id} data-drag-task={task.id} title={task.title}>
      <span className="tv-dot" style={{ background: client?.color ?? 'var(--subtle)' }} />
      {task.dueTime && <span className="cal-time">{shortTime(task.dueTime)}</span>}
      <span className="cal-title">{task.title}</span>
      {task.priority >= 2 && <span className="cal-prio" style={{ background: PRIORITIES[task.priority]!.color }} />}
    </div>
  );
}

export function CalendarView({ data }: { data: TaskData }) {
  const [month, setMonth] = useState(() => {
    const d = new Date();
    return { year: d.getFullYear(), month: d.getMonth() };
  });
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [over, setOver] = useState<string | null>(null);
  const ghost = useRef<HTMLDivElement>(null);
  const [ghostTitle, setGhostTitle] = useState<string | null>(null);
  const justDragged = useRef(false);

  const grid = useMemo(() => monthGrid(month.year, month.month), [month]);
  const byDay = useMemo(() => {
    const map = tasksByDay(data.filtered);
    for (const [day, list] of map) map.set(day, dayOrder(list, data.doneIds));
    return map;
  }, [data]);
  const undated = useMemo(
    () => data.filtered.filter((t) => !t.dueDate && !data.doneIds.has(t.statusId)).sort((a, b) => b.priority - a.priority),
    [data],
  );
  const today = todayKey();
  const monthPrefix = `${month.year}-${String(month.month + 1).padStart(2, '0')}`;
  const shift = (delta: number) =>
    setMonth((m) => {
      const d = new Date(m.year, m.month + delta, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });

  const dropTarget = (x: number, y: number): string | null => {
    const el = document.elementFromPoint(x, y);
    const day = el?.closest<HTMLElement>('[data-day]');
    if (day) return day.dataset.day!;
    return el?.closest('[data-no-due]') ? '' : null;
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    const chip = (e.target as Element).closest<HTMLElement>('[data-drag-task]');
    if (!chip) return;
    const taskId = chip.dataset.dragTask!;
    const start = { x: e.clientX, y: e.clientY };
    let started = false;
    const move = (ev: PointerEvent) => {
      if (!started) {
        if (Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < DRAG_THRESHOLD) return;
        started = true;
        setGhostTitle(chip.textContent);
        document.body.classList.add('is-dragging-card');
      }
      if (ghost.current) ghost.current.style.transform = `translate(${ev.clientX + 8}px, ${ev.clientY + 8}px)`;
      setOver(dropTarget(ev.clientX, ev.clientY));
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (!started) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      document.body.classList.remove('is-dragging-card');
      setGhostTitle(null);
      setOver(null);
      const target = dropTarget(ev.clientX, ev.clientY);
      if (target !== null) dropOnDay(taskId, target || null);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onClick = (e: React.MouseEvent) => {
    if (justDragged.current) return;
    const target = e.target as Element;
    const chip = target.closest<HTMLElement>('[data-drag-task]');
    if (chip) return get().openTask(chip.dataset.dragTask!);
    if (target.closest('button')) return;
    const day = target.closest<HTMLElement>('[data-day]');
    if (day) get().newTask({ dueDate: day.dataset.day! });
  };

  return (
    <div className="cal" onPointerDown={onPointerDown} onClick={onClick}>
      <div className="cal-main">
        <div className="cal-nav">
          <h2 className="cal-month">{monthTitle(month.year, month.month)}</h2>
          <button type="button" className="tv-filter" aria-label="Mês anterior" title="Mês anterior" onClick={() => shift(-1)}>
            ‹
          </button>
          <button
            type="button"
            className="tv-filter"
            onClick={() => {
              const d = new Date();
              setMonth({ year: d.getFullYear(), month: d.getMonth() });
            }}
          >
            Hoje
          </button>
          <button type="button" className="tv-filter" aria-label="Próximo mês" title="Próximo mês" onClick={() => shift(1)}>
            ›
          </button>
        </div>
        <div className="cal-grid" style={{ gridTemplateRows: `auto repeat(${grid.length}, minmax(96px, 1fr))` }}>
          {WEEKDAY_HEADERS.map((d) => (
            <div key={d} className="cal-weekday">
              {d}
            </div>
          ))}
          {grid.flat().map((day) => {
            const list = byDay.get(day) ?? [];
            const open = expanded.has(day);
            const shown = open ? list : list.slice(0, DAY_CHIP_LIMIT);
            const rest = list.length - DAY_CHIP_LIMIT;
            return (
              <div
                key={day}
                data-day={day}
                className={`cal-day${day.startsWith(monthPrefix) ? '' : ' is-outside'}${day === today ? ' is-today' : ''}${over === day ? ' is-over' : ''}`}
              >
                <span className="cal-date">{Number(day.slice(8))}</span>
                {shown.map((t) => (
                  <Chip key={t.id} task={t} data={data} />
                ))}
                {rest > 0 && (
                  <button
                    type="button"
                    className="cal-more"
                    onClick={() =>
                      setExpanded((s) => {
                        const next = new Set(s);
                        if (open) next.delete(day);
                        else next.add(day);
                        return next;
                      })
                    }
                  >
                    {open ? 'Mostrar menos' : moreLabel(rest)}
                  </button>
                )}
              </div>
            );
          })}
        </div>
      </div>
      <aside className={`cal-side${over === '' ? ' is-over' : ''}`} data-no-due aria-label="Sem prazo">
        <h3>Sem prazo</h3>
        <p className="cal-hint">Arraste para um dia para dar prazo. Solte aqui para tirar o prazo.</p>
        {undated.length === 0 ? (
          <p className="cal-hint">Todas as tarefas abertas têm prazo.</p>
        ) : (
          undated.map((t) => <Chip key={t.id} task={t} data={data} />)
        )}
      </aside>
      {ghostTitle !== null && (
        <div className="cal-ghost" ref={ghost} aria-hidden>
          {ghostTitle}
        </div>
      )}
    </div>
  );
}
