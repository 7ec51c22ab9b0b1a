// The week and day views: a whole-day row and 24 hours of time grid, where items are drawn at
// their times, moved, resized, and new events drawn with the pointer.

import { useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import { parseDay } from '../../shared/format';
import { timeOf } from '../store/times';
import { WEEKDAY_HEADERS } from '../tasks/calendar';
import {
  clickedSlot,
  drawnRange,
  initialScrollMinute,
  layoutColumns,
  movedEnd,
  movedLength,
  movedStart,
  resizedEnd,
} from './grid';
import { ItemChip, itemKey } from './ItemChip';
import type { ViewProps } from './MonthView';
import { ALL_DAY_ROW_HINT } from './texts';
import type { CalendarItem } from './types';

export const HOUR_PX = 44;
const MOVE_THRESHOLD = 4;
const EDGE_PX = 28;
const EDGE_STEP_PX = 12;
const HOURS = Array.from({ length: 23 }, (_, i) => i + 1);

type Gesture =
  | { kind: 'draw'; day: string; press: number }
  | { kind: 'move'; item: CalendarItem; offset: number }
  | { kind: 'resize'; item: CalendarItem };

interface Preview {
  day: string;
  allDay: boolean;
  start: number;
  end: number;
  title: string;
  color: string;
  /** The item being moved or resized, drawn faded where it was. */
  key: string | null;
}

const pxOf = (minutes: number) => (minutes * HOUR_PX) / 60;

export function TimeGrid(props: ViewProps & { days: readonly string[]; nowMinute: number }) {
  const { days, byDay, today, selectedDay, nowMinute } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const allDayRow = useRef<HTMLDivElement>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const justGestured = useRef(false);

  const columns = useMemo(
    () =>
      days.map((day) => {
        const list = byDay.get(day) ?? [];
        return {
          day,
          allDay: list.filter((i) => i.allDay),
          timed: layoutColumns(list.filter((i) => !i.allDay)),
        };
      }),
    [days, byDay],
  );
  const todayShown = days.includes(today);
  const rangeKey = `${days[0]}:${days.length}`;

  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = pxOf(initialScrollMinute(todayShown, nowMinute));
    // Only a new range scrolls: the clock moving on must not pull the grid back.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rangeKey]);

  // The header rows stay in line with the columns beside the grid's scroll bar.
  const root = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const update = () => root.current?.style.setProperty('--scrollbar', `${el.offsetWidth - el.clientWidth}px`);
    update();
    const observer = new ResizeObserver(update);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const itemOf = (el: Element | null): CalendarItem | undefined => {
    const node = el?.closest<HTMLElement>('[data-item]');
    const day = node?.closest<HTMLElement>('[data-col-day], [data-allday-day]');
    const key = node?.dataset.item;
    const d = day?.dataset.colDay ?? day?.dataset.alldayDay;
    if (!key || !d) return undefined;
    return byDay.get(d)?.find((i) => itemKey(i) === key);
  };

  /** The day column under x, the minute under y, and whether y is in the whole-day row. */
  const locate = (x: number, y: number) => {
    const cols = [...(body.current?.querySelectorAll<HTMLElement>('[data-col-day]') ?? [])];
    let day: string | null = null;
    for (const c of cols) {
      const r = c.getBoundingClientRect();
      if (x >= r.left && x < r.right) day = c.dataset.colDay!;
    }
    if (!day && cols.length) {
      const first = cols[0]!.getBoundingClientRect();
      day = x < first.left ? cols[0]!.dataset.colDay! : cols[cols.length - 1]!.dataset.colDay!;
    }
    const top = body.current?.getBoundingClientRect().top ?? 0;
    const row = allDayRow.current?.getBoundingClientRect();
    return {
      day,
      minute: ((y - top) / HOUR_PX) * 60,
      inAllDay: !!row && y >= row.top && y < row.bottom,
    };
  };

  const previewFor = (g: Gesture, x: number, y: number): Preview | null => {
    const at = locate(x, y);
    if (!at.day) return null;
    if (g.kind === 'draw') {
      const { start, end } = drawnRange(g.press, at.minute);
      return { day: g.day, allDay: false, start, end, title: '', color: 'var(--accent)', key: null };
    }
    const key = itemKey(g.item);
    if (g.kind === 'resize')
      return {
        day: g.item.day,
        allDay: false,
        start: g.item.start,
        end: resizedEnd(at.minute, g.item.start),
        title: g.item.title,
        color: g.item.color,
        key,
      };
    if (at.inAllDay)
      return { day: at.day, allDay: true, start: 0, end: 0, title: g.item.title, color: g.item.color, key };
    const length = movedLength(g.item);
    const start = movedStart(at.minute, g.offset, length);
    return {
      day: at.day,
      allDay: false,
      start,
      end: movedEnd(start, length),
      title: g.item.title,
      color: g.item.color,
      key,
    };
  };

  const begin = (g: Gesture, e: ReactPointerEvent) => {
    const from = { x: e.clientX, y: e.clientY };
    let last = from;
    let moved = false;
    let frame = 0;
    const update = () => setPreview(previewFor(g, last.x, last.y));
    // Near the top or bottom edge the grid scrolls by itself while the pointer stays still.
    const edgeScroll = () => {
      const el = scroller.current;
      if (el) {
        const r = el.getBoundingClientRect();
        const step = last.y < r.top + EDGE_PX ? -EDGE_STEP_PX : last.y > r.bottom - EDGE_PX ? EDGE_STEP_PX : 0;
        if (step && !(g.kind === 'move' && last.y < r.top)) {
          el.scrollTop += step;
          update();
        }
      }
      frame = requestAnimationFrame(edgeScroll);
    };
    const move = (ev: PointerEvent) => {
      last = { x: ev.clientX, y: ev.clientY };
      if (!moved && Math.hypot(last.x - from.x, last.y - from.y) < MOVE_THRESHOLD) return;
      if (!moved) {
        moved = true;
        frame = requestAnimationFrame(edgeScroll);
      }
      update();
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      cancelAnimationFrame(frame);
      justGestured.current = true;
      setTimeout(() => (justGestured.current = false), 0);
      last = { x: ev.clientX, y: ev.clientY };
      const result = moved ? previewFor(g, last.x, last.y) : null;
      setPreview(null);
      if (!moved) {
        if (g.kind === 'draw') {
          const slot = clickedSlot(g.press);
          props.onNewEvent(g.day, slot);
        } else props.onOpen(g.item);
        return;
      }
      if (!result) return;
      if (g.kind === 'draw') props.onNewEvent(result.day, { start: result.start, end: result.end });
      else if (g.kind === 'resize') {
        if (result.end !== g.item.end) props.onResize(g.item, result.end);
      } else if (result.allDay) {
        if (!g.item.allDay || result.day !== g.item.day) props.onMove(g.item, { day: result.day, at: 'allDay' });
      } else if (g.item.allDay || result.day !== g.item.day || result.start !== g.item.start)
        props.onMove(g.item, { day: result.day, at: 'time', start: result.start });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    const target = e.target as Element;
    if (target.closest('button')) return;
    const item = itemOf(target);
    if (item) {
      e.preventDefault();
      if (target.closest('.cp-tg-resize') && item.kind === 'event' && !item.allDay) begin({ kind: 'resize', item }, e);
      else {
        const at = locate(e.clientX, e.clientY);
        begin({ kind: 'move', item, offset: item.allDay ? 0 : at.minute - item.start }, e);
      }
      return;
    }
    const col = target.closest<HTMLElement>('[data-col-day]');
    if (col) {
      e.preventDefault();
      begin({ kind: 'draw', day: col.dataset.colDay!, press: locate(e.clientX, e.clientY).minute }, e);
    }
  };

  const onClick = (e: React.MouseEvent) => {
    if (justGestured.current) return;
    const target = e.target as Element;
    const row = target.closest<HTMLElement>('[data-allday-day]');
    if (row && !target.closest('[data-item]')) props.onNewEvent(row.dataset.alldayDay!, { allDay: true });
  };

  const onContextMenu = (e: React.MouseEvent) => {
    const item = itemOf(e.target as Element);
    if (!item || item.kind === 'task') return;
    e.preventDefault();
    props.onContext(item, { x: e.clientX, y: e.clientY });
  };

  return (
    <div
      ref={root}
      className="cp-tg"
      style={{ ['--days' as string]: days.length }}
      onPointerDown={onPointerDown}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      <div className="cp-tg-head">
        <div className="cp-tg-gutter" />
        {days.map((day) => (
          <button
            key={day}
            type="button"
            className={`cp-tg-dayhead${day === today ? ' is-today' : ''}${day === selectedDay ? ' is-selected' : ''}`}
            onClick={() => props.onSelectDay(day)}
          >
            <span className="cp-tg-wd">{WEEKDAY_HEADERS[(parseDay(day).getDay() + 6) % 7]}</span>
            <span className="cp-tg-dn">{Number(day.slice(8))}</span>
          </button>
        ))}
      </div>
      <div className="cp-tg-allday" ref={allDayRow}>
        <div className="cp-tg-gutter cp-tg-allday-label">dia todo</div>
        {columns.map(({ day, allDay }) => (
          <div key={day} className="cp-tg-allday-col" data-allday-day={day} title={ALL_DAY_ROW_HINT}>
            {allDay.map((item) => (
              <ItemChip key={itemKey(item)} item={item} />
            ))}
            {preview?.allDay && preview.day === day && (
              <div className="cp-chip cp-preview" style={{ ['--item' as string]: preview.color }}>
                {preview.title}
              </div>
            )}
          </div>
        ))}
      </div>
      <div className="cp-tg-scroll" ref={scroller}>
        <div className="cp-tg-body" ref={body} style={{ height: pxOf(24 * 60) }}>
          <div className="cp-tg-hours" aria-hidden>
            {HOURS.map((h) => (
              <span key={h} className="cp-tg-hour" style={{ top: pxOf(h * 60) }}>
                {`${String(h).padStart(2, '0')}:00`}
              </span>
            ))}
          </div>
          {columns.map(({ day, timed }) => (
            <div key={day} className={`cp-tg-col${day === today ? ' is-today' : ''}`} data-col-day={day}>
              {timed.map(({ item, col, cols }) => (
                <div
                  key={itemKey(item)}
                  className={`cp-tg-item is-${item.kind}${item.done ? ' is-done' : ''}${item.overdue ? ' is-overdue' : ''}${preview?.key === itemKey(item) ? ' is-moving' : ''}`}
                  data-item={itemKey(item)}
                  data-task-id={item.kind === 'task' ? item.id : undefined}
                  title={item.title}
                  style={{
                    top: pxOf(item.start),
                    height: Math.max(pxOf(item.end - item.start), 16),
                    left: `calc(${(col / cols) * 100}% + 1px)`,
                    width: `calc(${100 / cols}% - 3px)`,
                    ['--item' as string]: item.color,
                  }}
                >
                  <span className="cp-tg-item-title">{item.title}</span>
                  <span className="cp-tg-item-time">
                    {item.kind === 'event' ? `${timeOf(item.start)}–${timeOf(item.end)}` : timeOf(item.start)}
                  </span>
                  {item.kind === 'event' && <span className="cp-tg-resize" aria-hidden />}
                </div>
              ))}
              {preview && !preview.allDay && preview.day === day && (
                <div
                  className="cp-tg-item cp-preview"
                  style={{
                    top: pxOf(preview.start),
                    height: pxOf(preview.end - preview.start),
                    left: 1,
                    right: 2,
                    ['--item' as string]: preview.color,
                  }}
                >
                  <span className="cp-tg-item-title">{preview.title}</span>
                  <span className="cp-tg-item-time">{`${timeOf(preview.start)}–${timeOf(preview.end)}`}</span>
                </div>
              )}
              {day === today && <div className="cp-tg-now" style={{ top: pxOf(nowMinute) }} aria-hidden />}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
