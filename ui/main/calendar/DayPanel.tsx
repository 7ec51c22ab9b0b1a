// Beside the grid: one day's items, a button for a new event, and the day's own note.

import { useStore } from 'zustand';

import { RichEditor } from '../editor';
import { timeOf } from '../store/times';
import { useCalendarDeps } from './context';
import { itemKey } from './ItemChip';
import { DAY_NOTE, DAY_NOTE_PLACEHOLDER, KIND_LABELS, longDay, NEW_EVENT, NOTHING_TODAY } from './texts';
import type { CalendarItem } from './types';

export function itemTimeText(item: CalendarItem): string {
  if (item.allDay) return item.kind === 'event' ? 'Dia todo' : 'Sem horário';
  return item.kind === 'event' ? `${timeOf(item.start)}–${timeOf(item.end)}` : timeOf(item.start);
}

export function DayPanel({
  day,
  items,
  onClose,
  onOpen,
  onContext,
  onNewEvent,
}: {
  day: string;
  items: readonly CalendarItem[];
  /** Absent in the day view, where the panel always shows. */
  onClose?: () => void;
  onOpen(item: CalendarItem): void;
  onContext(item: CalendarItem, at: { x: number; y: number }): void;
  onNewEvent(day: string): void;
}) {
  const { calendar } = useCalendarDeps();
  // Read once per day: the editor keeps its own text while it is open.
  const noteHtml = useStore(calendar, (s) => s.dayNotes[day] ?? '');
  return (
    <aside className="cp-panel" aria-label={longDay(day)}>
      <header className="cp-panel-head">
        <h2 className="cp-panel-title">{longDay(day)}</h2>
        {onClose && (
          <button
            type="button"
            className="dialog-close"
            aria-label="Fechar o painel do dia"
            title="Fechar o painel do dia"
            onClick={onClose}
          >
            ×
          </button>
        )}
      </header>
      <ul className="cp-panel-items">
        {items.length === 0 && <li className="cp-panel-empty">{NOTHING_TODAY}</li>}
        {items.map((item) => (
          <li key={itemKey(item)}>
            <button
              type="button"
              className={`cp-panel-item is-${item.kind}${item.done ? ' is-done' : ''}${item.overdue ? ' is-overdue' : ''}`}
              data-task-id={item.kind === 'task' ? item.id : undefined}
              style={{ ['--item' as string]: item.color }}
              onClick={() => onOpen(item)}
              onContextMenu={(e) => {
                if (item.kind === 'task') return;
                e.preventDefault();
                onContext(item, { x: e.clientX, y: e.clientY });
              }}
            >
              <span className="cp-panel-item-title">{item.title}</span>
              <span className="cp-panel-item-meta">
                <span className="cp-kind">{KIND_LABELS[item.kind]}</span>
                <span>{itemTimeText(item)}</span>
                {item.location && <span className="cp-panel-where">{item.location}</span>}
              </span>
            </button>
          </li>
        ))}
      </ul>
      <button type="button" className="button cp-panel-new" onClick={() => onNewEvent(day)}>
        + {NEW_EVENT}
      </button>
      <section className="cp-daynote" aria-label={DAY_NOTE}>
        <h3 className="cp-daynote-title">{DAY_NOTE}</h3>
        <RichEditor
          key={day}
          initialHtml={noteHtml}
          onChange={(html) => calendar.getState().setDayNote(day, html)}
          placeholder={DAY_NOTE_PLACEHOLDER}
          ariaLabel={DAY_NOTE}
        />
      </section>
    </aside>
  );
}
