import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { now } from '../../shared/clock';
import { dueLabel, today as todayKey } from '../../shared/format';
import { useMainStore } from '../store';
import type { Task } from '../store/types';
import { PRIORITIES } from '../store/vocab';
import {
  chipsShown,
  DAY_CHIP_LIMIT,
  dayOrder,
  monthGrid,
  monthTitle,
  moreLabel,
  shortTime,
  tasksByDay,
  WEEKDAY_HEADERS,
} from './calendar';
import { dueClearedText, dueSetText, UNDO } from './texts';
import type { TaskData } from './useTaskData';

const get = useMainStore.getState;
const DRAG_THRESHOLD = 5;
const MIN_WEEK_HEIGHT = 64;
const DAY_LIST_WIDTH = 240;

/** The month that holds the injected clock's today. */
function currentMonth() {
  const d = new Date(now());
  return { year: d.getFullYear(), month: d.getMonth() };
}

/** What a day cell holds under its date, in pixels, and one chip's height with its gap. */
interface CellRoom {
  room: number;
  step: number;
  more: number;
}

/**
 * Read from the drawn view: every day cell has the same height and every chip the same;
 * a chip's height is kept from the last time one was on screen.
 */
function measureRoom(grid: HTMLElement, chipHeight: { current: number }): CellRoom | null {
  const day = grid.querySelector<HTMLElement>('.cal-day');
  const date = day?.querySelector<HTMLElement>('.cal-date');
  const chip = [...(grid.closest('.cal')?.querySelectorAll<HTMLElement>('.cal-chip') ?? [])].find(
    (c) => c.offsetHeight > 0,
  );
  if (chip) chipHeight.current = chip.offsetHeight;
  if (!day || !date || !chipHeight.current) return null;
  const style = getComputedStyle(day);
  const gap = parseFloat(style.rowGap) || 0;
  const box = day.getBoundingClientRect();
  const bottom = box.top + day.clientTop + day.clientHeight - (parseFloat(style.paddingBottom) || 0);
  const room = bottom - (date.getBoundingClientRect().bottom + gap);
  return { room, step: chipHeight.current + gap, more: chipHeight.current };
}

const same = (a: CellRoom | null, b: CellRoom | null) =>
  a === b ||
  (!!a && !!b && Math.abs(a.room - b.room) < 0.5 && Math.abs(a.step - b.step) < 0.5 && Math.abs(a.more - b.more) < 0.5);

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
    <div
      className={`cal-chip${done ? ' is-done' : ''}${overdue ? ' is-overdue' : ''}`}
      data-task-id={task.id}
      data-drag-task={task.id}
      title={task.title}
      style={{ borderLeftColor: client?.color ?? 'var(--subtle)' }}
    >
      <span className="cal-title">
        {task.dueTime && <span className="cal-time">{shortTime(task.dueTime)} </span>}
        {task.title}
      </span>
      {task.priority >= 2 && <span className="cal-prio" style={{ background: PRIORITIES[task.priority]!.color }} />}
    </div>
  );
}

/** A full day's list, opened from its "+N" over the grid, as wide as a readable chip needs. */
function DayList({
  day,
  tasks,
  data,
  grid,
  onClose,
}: {
  day: string;
  tasks: Task[];
  data: TaskData;
  grid: HTMLElement | null;
  onClose(): void;
}) {
  const cellBox = grid?.querySelector(`[data-day="${day}"]`)?.getBoundingClientRect();
  const main = grid?.parentElement?.getBoundingClientRect();
  if (!cellBox || !main) return null;
  const width = Math.max(cellBox.width, DAY_LIST_WIDTH);
  const left = Math.min(cellBox.left - main.left, main.width - width);
  return (
    <div
      className="cal-daylist"
      role="dialog"
      aria-label={dueLabel(day)}
      style={{ left: Math.max(0, left), top: cellBox.top - main.top, width }}
    >
      <div className="cal-daylist-head">
        <span>{dueLabel(day)}</span>
        <button type="button" className="cal-more" onClick={onClose}>
          Mostrar menos
        </button>
      </div>
      {tasks.map((t) => (
        <Chip key={t.id} task={t} data={data} />
      ))}
    </div>
  );
}

export function CalendarView({ data }: { data: TaskData }) {
  const [month, setMonth] = useState(currentMonth);
  // The day whose whole list is open over the grid, and "Sem prazo" opened where it folds away.
  const [openDay, setOpenDay] = useState<string | null>(null);
  const [sideOpen, setSideOpen] = useState(false);
  const [cell, setCell] = useState<CellRoom | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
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
    () =>
      data.filtered.filter((t) => !t.dueDate && !data.doneIds.has(t.statusId)).sort((a, b) => b.priority - a.priority),
    [data],
  );
  const today = todayKey();
  const monthPrefix = `${month.year}-${String(month.month + 1).padStart(2, '0')}`;
  const shift = (delta: number) =>
    setMonth((m) => {
      const d = new Date(m.year, m.month + delta, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });

  // How many chips a cell holds depends on the window's size: measured from the drawn grid,
  // and again whenever it changes size.
  const remeasure = useRef(() => {});
  const chipHeight = useRef(0);
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!grid) return;
    const update = () => {
      const next = measureRoom(grid, chipHeight);
      setCell((old) => (same(old, next) ? old : next));
    };
    remeasure.current = update;
    const observer = new ResizeObserver(update);
    observer.observe(grid);
    return () => observer.disconnect();
  }, []);
  // Until a chip has been on screen its height is unknown; after that only a resize or a
  // month of another number of weeks changes the room.
  useLayoutEffect(() => {
    if (!cell) remeasure.current();
  });
  useLayoutEffect(() => remeasure.current(), [grid.length]);

  // The day's list and the "Sem prazo" drawer close on Escape and on a press elsewhere.
  useEffect(() => {
    if (!openDay && !sideOpen) return;
    const close = () => {
      setOpenDay(null);
      setSideOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && close();
    const onAway = (e: PointerEvent) => {
      const target = e.target as Element;
      if (openDay && !target.closest?.('.cal-daylist, .cal-more')) setOpenDay(null);
      if (sideOpen && !target.closest?.('.cal-side')) setSideOpen(false);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onAway, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onAway, true);
    };
  }, [openDay, sideOpen]);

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
        // The days under the open list or drawer are where the chip is going.
        setOpenDay(null);
        setSideOpen(false);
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
    if (target.closest('button, .cal-daylist')) return;
    const day = target.closest<HTMLElement>('[data-day]');
    if (day) get().newTask({ dueDate: day.dataset.day! });
  };

  return (
    <div className={`cal${sideOpen ? ' is-side-open' : ''}`} onPointerDown={onPointerDown} onClick={onClick}>
      <div className="cal-main">
        <div className="cal-nav">
          <h2 className="cal-month">{monthTitle(month.year, month.month)}</h2>
          <button
            type="button"
            className="tv-filter"
            aria-label="Mês anterior"
            title="Mês anterior"
            onClick={() => shift(-1)}
          >
            ‹
          </button>
          <button type="button" className="tv-filter" onClick={() => setMonth(currentMonth())}>
            Hoje
          </button>
          <button
            type="button"
            className="tv-filter"
            aria-label="Próximo mês"
            title="Próximo mês"
            onClick={() => shift(1)}
          >
            ›
          </button>
        </div>
        <div
          className="cal-grid"
          ref={gridRef}
          style={{ gridTemplateRows: `auto repeat(${grid.length}, minmax(${MIN_WEEK_HEIGHT}px, 1fr))` }}
        >
          {WEEKDAY_HEADERS.map((d) => (
            <div key={d} className="cal-weekday">
              {d}
            </div>
          ))}
          {grid.flat().map((day) => {
            const list = byDay.get(day) ?? [];
            const shown = cell
              ? chipsShown(list.length, cell.room, cell.step, cell.more)
              : Math.min(list.length, DAY_CHIP_LIMIT);
            const rest = list.length - shown;
            return (
              <div
                key={day}
                data-day={day}
                className={`cal-day${day.startsWith(monthPrefix) ? '' : ' is-outside'}${day === today ? ' is-today' : ''}${over === day ? ' is-over' : ''}`}
              >
                <span className="cal-date">{Number(day.slice(8))}</span>
                {list.slice(0, shown).map((t) => (
                  <Chip key={t.id} task={t} data={data} />
                ))}
                {rest > 0 && (
                  <button type="button" className="cal-more" onClick={() => setOpenDay(openDay === day ? null : day)}>
                    {moreLabel(rest)}
                  </button>
                )}
              </div>
            );
          })}
        </div>
        {openDay && (
          <DayList
            day={openDay}
            tasks={byDay.get(openDay) ?? []}
            data={data}
            grid={gridRef.current}
            onClose={() => setOpenDay(null)}
          />
        )}
      </div>
      <aside
        className={`cal-side${over === '' ? ' is-over' : ''}${sideOpen ? ' is-open' : ''}`}
        data-no-due
        aria-label="Sem prazo"
      >
        <button
          type="button"
          className="cal-side-toggle"
          aria-expanded={sideOpen}
          onClick={() => setSideOpen(!sideOpen)}
        >
          <span>Sem prazo</span>
          <span className="cal-side-count">{undated.length}</span>
        </button>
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
