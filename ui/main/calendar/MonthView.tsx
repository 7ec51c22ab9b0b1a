// The month: whole weeks from Monday, up to four items a day, and items dragged to other days.

import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { monthGrid, WEEKDAY_HEADERS } from '../tasks/calendar';
import { parseDay } from '../../shared/format';
import { ItemChip, itemKey } from './ItemChip';
import type { Drop } from './moves';
import { moreItems, NEW_EVENT } from './texts';
import type { CalendarItem } from './types';

export const MONTH_ITEM_LIMIT = 4;
const DRAG_THRESHOLD = 5;

export interface ViewProps {
  cursor: string;
  today: string;
  selectedDay: string | null;
  byDay: ReadonlyMap<string, CalendarItem[]>;
  /** Days that have a day note. */
  noteDays: ReadonlySet<string>;
  onSelectDay(day: string): void;
  onNewEvent(day: string, extra?: { allDay?: boolean; start?: number; end?: number }): void;
  onOpen(item: CalendarItem): void;
  onContext(item: CalendarItem, at: { x: number; y: number }): void;
  onMove(item: CalendarItem, drop: Drop): void;
  onResize(item: CalendarItem, end: number): void;
}

export function monthRange(cursor: string): { from: string; to: string; weeks: string[][] } {
  const d = parseDay(cursor);
  const weeks = monthGrid(d.getFullYear(), d.getMonth());
  return { from: weeks[0]![0]!, to: weeks[weeks.length - 1]![6]!, weeks };
}

export function MonthView(props: ViewProps) {
  const { cursor, today, selectedDay, byDay, noteDays } = props;
  const { weeks } = monthRange(cursor);
  const monthPrefix = cursor.slice(0, 7);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [over, setOver] = useState<string | null>(null);
  const [ghost, setGhost] = useState<{ title: string; x: number; y: number } | null>(null);
  const justDragged = useRef(false);

  const itemOf = (el: Element | null): CalendarItem | undefined => {
    const chip = el?.closest<HTMLElement>('[data-item]');
    const day = chip?.closest<HTMLElement>('[data-day]')?.dataset.day;
    if (!chip || !day) return undefined;
    return byDay.get(day)?.find((i) => itemKey(i) === chip.dataset.item);
  };
  const dayAt = (x: number, y: number) =>
    document.elementFromPoint(x, y)?.closest<HTMLElement>('.cp-month [data-day]')?.dataset.day ?? null;

  const onPointerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    const item = itemOf(e.target as Element);
    if (!item) return;
    const start = { x: e.clientX, y: e.clientY };
    let dragging = false;
    const move = (ev: PointerEvent) => {
      if (!dragging && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < DRAG_THRESHOLD) return;
      dragging = true;
      setGhost({ title: item.title, x: ev.clientX, y: ev.clientY });
      setOver(dayAt(ev.clientX, ev.clientY));
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (!dragging) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      setGhost(null);
      setOver(null);
      const day = dayAt(ev.clientX, ev.clientY);
      if (day && day !== item.day) props.onMove(item, { day, at: 'keep' });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onClick = (e: React.MouseEvent) => {
    if (justDragged.current) return;
    const target = e.target as Element;
    const item = itemOf(target);
    if (item) return props.onOpen(item);
    if (target.closest('button')) return;
    const day = target.closest<HTMLElement>('[data-day]')?.dataset.day;
    if (day) props.onSelectDay(day);
  };

  const onDoubleClick = (e: React.MouseEvent) => {
    const target = e.target as Element;
    if (target.closest('[data-item], button')) return;
    const day = target.closest<HTMLElement>('[data-day]')?.dataset.day;
    if (day) props.onNewEvent(day);
  };

  const onContextMenu = (e: React.MouseEvent) => {
    const item = itemOf(e.target as Element);
    // Tasks get the task menu from the window.
    if (!item || item.kind === 'task') return;
    e.preventDefault();
    props.onContext(item, { x: e.clientX, y: e.clientY });
  };

  const toggle = (day: string) =>
    setExpanded((old) => {
      const next = new Set(old);
      if (!next.delete(day)) next.add(day);
      return next;
    });

  return (
    <div
      className="cp-month"
      onPointerDown={onPointerDown}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      <div className="cp-month-head">
        {WEEKDAY_HEADERS.map((d) => (
          <div key={d} className="cp-weekday">
            {d}
          </div>
        ))}
      </div>
      <div className="cp-month-grid">
        {weeks.flat().map((day, i) => {
          const list = byDay.get(day) ?? [];
          const open = expanded.has(day);
          const shown = open ? list : list.slice(0, MONTH_ITEM_LIMIT);
          const rest = list.length - shown.length;
          const classes = [
            'cp-day',
            day.startsWith(monthPrefix) ? '' : 'is-outside',
            day === today ? 'is-today' : '',
            day === selectedDay ? 'is-selected' : '',
            over === day ? 'is-over' : '',
          ]
            .filter(Boolean)
            .join(' ');
          return (
            // Cells and chips are keyed by place: a switch of month updates them rather than
            // building the grid again.
            <div key={i} data-day={day} className={classes}>
              <div className="cp-day-head">
                <span className="cp-date">{Number(day.slice(8))}</span>
                {noteDays.has(day) && <span className="cp-note-mark" title="Nota do dia" aria-label="Nota do dia" />}
                <button
                  type="button"
                  className="cp-day-add"
                  aria-label={NEW_EVENT}
                  title={NEW_EVENT}
                  onClick={() => props.onNewEvent(day)}
                >
                  +
                </button>
              </div>
              {shown.map((item, j) => (
                <ItemChip key={j} item={item} />
              ))}
              {rest > 0 && (
                <button type="button" className="cp-more" onClick={() => toggle(day)}>
                  {moreItems(rest)}
                </button>
              )}
              {open && list.length > MONTH_ITEM_LIMIT && (
                <button type="button" className="cp-more" onClick={() => toggle(day)}>
                  Mostrar menos
                </button>
              )}
            </div>
          );
        })}
      </div>
      {ghost && (
        <div className="cp-ghost" aria-hidden style={{ transform: `translate(${ghost.x + 8}px, ${ghost.y + 8}px)` }}>
          {ghost.title}
        </div>
      )}
    </div>
  );
}
