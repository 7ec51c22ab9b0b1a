// "Calendário": the user's events, task deadlines and dated to-dos in a month, a week or a day,
// with the selected day's panel beside the grid.

import { useEffect, useMemo, type ComponentType } from 'react';
import { useStore } from 'zustand';

import { dayKey } from '../../shared/format';
import { useMinute } from '../home/minute';
import { openMenu } from '../menu';
import { isEditableTarget, matchesShortcut } from '../shortcuts/keys';
import { endOfDay } from '../store/facts';
import { addDays, clampedDay, weekday, yearMonth } from '../store/days';
import { timeOf } from '../store/times';
import { CalendarContext, useCalendarDeps, type CalendarPageDeps } from './context';
import { DayPanel } from './DayPanel';
import { EventDialog } from './EventDialog';
import { calendarItems, showFlags } from './items';
import { eventMenu } from './menus';
import { monthRange, MonthView, type ViewProps } from './MonthView';
import { moveItem, resizeEvent } from './moves';
import { isEmptyDayNote, occurrencesIn, resolveOccurrence } from './occurrences';
import { ScopeDialog } from './ScopeDialog';
import { NEW_EVENT, PAGE_TITLE, periodTitle, VIEWS, type CalendarView } from './texts';
import { TimeGrid } from './TimeGrid';
import type { CalendarItem } from './types';

import './calendar.css';

const FILTERS = [
  { id: 'event', label: 'Eventos' },
  { id: 'task', label: 'Tarefas' },
  { id: 'todo', label: 'To-dos' },
] as const;

export function viewOf(settings: Record<string, unknown>): CalendarView {
  const v = settings['calendar.view'];
  return v === 'week' || v === 'day' ? v : 'month';
}

const mondayOf = (day: string) => addDays(day, -((weekday(day) + 6) % 7));

/** The days a view shows around the cursor. */
export function viewRange(view: CalendarView, cursor: string): { from: string; to: string; days: string[] } {
  if (view === 'day') return { from: cursor, to: cursor, days: [cursor] };
  if (view === 'week') {
    const from = mondayOf(cursor);
    const days = Array.from({ length: 7 }, (_, i) => addDays(from, i));
    return { from, to: days[6]!, days };
  }
  const { from, to } = monthRange(cursor);
  return { from, to, days: [] };
}

/** The cursor one period before (-1) or after (+1). */
export function stepCursor(view: CalendarView, cursor: string, delta: -1 | 1): string {
  if (view === 'day') return addDays(cursor, delta);
  if (view === 'week') return addDays(cursor, 7 * delta);
  const { year, month } = yearMonth(cursor);
  return clampedDay(year, month + delta, Number(cursor.slice(8)));
}

/** How many ranges keep what they show. */
const RANGES_KEPT = 6;

/** The value kept for `key`, or `make`'s, kept; the least recently read one goes first. */
function remembered<T>(cache: Map<string, T>, key: string, make: () => T): T {
  let value = cache.get(key);
  if (value === undefined) {
    value = make();
    if (cache.size >= RANGES_KEPT) cache.delete(cache.keys().next().value!);
  } else cache.delete(key);
  cache.set(key, value);
  return value;
}

function CalendarPage() {
  const deps = useCalendarDeps();
  const { calendar, main, todos: todoStore } = deps;
  const settings = useStore(main, (s) => s.settings);
  const tasks = useStore(main, (s) => s.tasks);
  const statuses = useStore(main, (s) => s.statuses);
  const clients = useStore(main, (s) => s.clients);
  const events = useStore(calendar, (s) => s.events);
  const dayNotes = useStore(calendar, (s) => s.dayNotes);
  const cursor = useStore(calendar, (s) => s.cursor);
  const selectedDay = useStore(calendar, (s) => s.selectedDay);
  const todos = useStore(todoStore, (s) => s.todos);
  const at = useMinute();
  const today = dayKey(new Date(at));
  const view = viewOf(settings);
  const show = useMemo(() => showFlags(settings), [settings]);
  const eod = endOfDay(settings);
  const { from, to, days } = useMemo(() => viewRange(view, cursor), [view, cursor]);

  const doneStatusIds = useMemo(() => new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id)), [statuses]);
  // The last few ranges keep their items by day while the inputs stay the same: paging back
  // and forth between months reads them again instead of expanding every series anew. Only
  // the items are kept, the occurrences they come from are not: a smaller heap to collect.
  const dayCache = useMemo(
    () => new Map<string, Map<string, CalendarItem[]>>(),
    [events, show, tasks, doneStatusIds, clients, todos, at, eod],
  );
  const byDay = useMemo(
    () =>
      remembered(dayCache, `${from}|${to}`, () => {
        const occurrences = show.event ? occurrencesIn(events, from, to) : [];
        const items = calendarItems({
          occurrences,
          tasks,
          doneStatusIds,
          clients,
          todos,
          show,
          from,
          to,
          now: at,
          endOfDay: eod,
        });
        const map = new Map<string, CalendarItem[]>();
        for (const item of items) {
          const list = map.get(item.day);
          if (list) list.push(item);
          else map.set(item.day, [item]);
        }
        return map;
      }),
    [dayCache, events, show, tasks, doneStatusIds, clients, todos, from, to, at, eod],
  );
  const noteDays = useMemo(
    () => new Set(Object.keys(dayNotes).filter((d) => !isEmptyDayNote(dayNotes[d]!))),
    [dayNotes],
  );

  const panelDay = view === 'day' ? cursor : selectedDay;
  const newEventDay = selectedDay ?? (view === 'day' ? cursor : today);

  const actions = useMemo(() => {
    const cal = calendar.getState;
    return {
      newEvent(day: string, extra: { allDay?: boolean; start?: number; end?: number } = {}) {
        cal().newEvent({
          date: day,
          ...(extra.allDay ? { allDay: true } : {}),
          ...(extra.start !== undefined ? { start: timeOf(extra.start) } : {}),
          ...(extra.end !== undefined ? { end: timeOf(extra.end) } : {}),
        });
      },
      open(item: CalendarItem) {
        if (item.kind === 'event') cal().openEvent(item.id);
        else if (item.kind === 'task') main.getState().openTask(item.id);
        else deps.openTodo(item.id);
      },
      context(item: CalendarItem, point: { x: number; y: number }) {
        if (item.kind === 'event') {
          const occ = resolveOccurrence(cal().events, item.id);
          if (occ) openMenu(eventMenu(deps, occ), point);
        } else if (item.kind === 'todo') {
          const todo = deps.todos.getState().todos.find((t) => t.id === item.id);
          if (todo) deps.todoMenu(todo, point);
        }
      },
    };
  }, [calendar, main, deps]);

  const setView = (next: CalendarView) => main.getState().setSetting('calendar.view', next);
  const step = (delta: -1 | 1) => calendar.getState().setCursor(stepCursor(view, cursor, delta));
  const goToday = () => calendar.getState().setCursor(today);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"], .ctx-menu-layer')) return;
      if (isEditableTarget(e.target)) return;
      const run = (): boolean => {
        if (matchesShortcut(e, 'calendar.new')) actions.newEvent(newEventDay);
        else if (matchesShortcut(e, 'calendar.today')) goToday();
        else if (matchesShortcut(e, 'calendar.prev')) step(-1);
        else if (matchesShortcut(e, 'calendar.next')) step(1);
        else if (matchesShortcut(e, 'calendar.month')) setView('month');
        else if (matchesShortcut(e, 'calendar.week')) setView('week');
        else if (matchesShortcut(e, 'calendar.day')) setView('day');
        else return false;
        return true;
      };
      if (run()) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const viewProps: ViewProps = {
    cursor,
    today,
    selectedDay,
    byDay,
    noteDays,
    onSelectDay: (day) => calendar.getState().selectDay(day),
    onNewEvent: actions.newEvent,
    onOpen: actions.open,
    onContext: actions.context,
    onMove: (item, drop) => void moveItem(deps, item, drop),
    onResize: (item, end) => void resizeEvent(deps, item, end),
  };

  return (
    <div className="page-view cp-page">
      <div className="cp-head">
        <h1 className="page-title">{PAGE_TITLE}</h1>
        <button
          type="button"
          className="button is-primary cp-new"
          title="Novo evento (N)"
          onClick={() => actions.newEvent(newEventDay)}
        >
          + {NEW_EVENT}
        </button>
      </div>
      <header className="cp-bar">
        <div className="cp-nav">
          <button
            type="button"
            className="cp-tool"
            aria-label="Anterior (←)"
            title="Anterior (←)"
            onClick={() => step(-1)}
          >
            ‹
          </button>
          <button
            type="button"
            className="cp-tool"
            aria-label="Próximo (→)"
            title="Próximo (→)"
            onClick={() => step(1)}
          >
            ›
          </button>
          <button type="button" className="cp-tool" title="Hoje (T)" onClick={goToday}>
            Hoje
          </button>
          <h2 className="cp-period">{periodTitle(view, from, to, cursor)}</h2>
        </div>
        <div className="cp-filters" role="group" aria-label="Mostrar">
          {FILTERS.map((f) => (
            <button
              key={f.id}
              type="button"
              className={`cp-filter is-${f.id}${show[f.id] ? ' is-on' : ''}`}
              aria-pressed={show[f.id]}
              onClick={() => main.getState().setSetting('calendar.show', { ...show, [f.id]: !show[f.id] })}
            >
              <span className="cp-filter-dot" />
              {f.label}
            </button>
          ))}
        </div>
        <div className="cp-views" role="radiogroup" aria-label="Visão">
          {VIEWS.map((v) => (
            <button
              key={v.id}
              type="button"
              role="radio"
              aria-checked={view === v.id}
              className={`cp-view${view === v.id ? ' is-on' : ''}`}
              onClick={() => setView(v.id)}
            >
              {v.label}
            </button>
          ))}
        </div>
      </header>
      <div className={`cp-body${panelDay ? ' has-panel' : ''}`}>
        <div className="cp-main">
          {view === 'month' ? (
            <MonthView {...viewProps} />
          ) : (
            <TimeGrid {...viewProps} days={days} nowMinute={new Date(at).getHours() * 60 + new Date(at).getMinutes()} />
          )}
        </div>
        {panelDay && (
          <DayPanel
            day={panelDay}
            items={byDay.get(panelDay) ?? []}
            onClose={view === 'day' ? undefined : () => calendar.getState().selectDay(null)}
            onOpen={actions.open}
            onContext={actions.context}
            onNewEvent={actions.newEvent}
          />
        )}
      </div>
      <EventDialog />
      <ScopeDialog />
    </div>
  );
}

export function createCalendarPage(deps: CalendarPageDeps): ComponentType {
  return function CalendarPageRoot() {
    return (
      <CalendarContext.Provider value={deps}>
        <CalendarPage />
      </CalendarContext.Provider>
    );
  };
}
