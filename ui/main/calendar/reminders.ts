// The calendar as a source of reminders, and the in-app links that open it.

import { dayKey } from '../../shared/format';
import { addDays } from '../store/days';
import { validClock } from '../store/facts';
import { registerLinkHandler, registerReminderSource, type ReminderItem } from '../reminders/registry';
import { occurrencesIn, resolveOccurrence } from './occurrences';
import { EVENT_MISSING_TEXT, type CalendarDeps, type CalendarStoreApi } from './store';
import { UNTITLED, type CalEvent } from './types';

/** Whole-day events count their reminders from this time of their day. */
export const ALL_DAY_REMINDER_TIME = '09:00';
const MARGIN_DAYS = 2;

/**
 * The instant a day's wall clock shows `time`. Built from the date's parts, so that a day that
 * is 23 or 25 hours long still puts 10:00 at 10:00.
 */
function wallClock(day: string, time: string): number {
  const [y, m, d] = day.split('-').map(Number);
  const clock = validClock(time) ?? { h: 9, m: 0 };
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, clock.h, clock.m).getTime();
}

/** The occurrences from two days before `now` to two days past the largest offset after it. */
export function eventReminderItems(events: readonly CalEvent[], now: number, maxOffset: number): ReminderItem[] {
  // An event's own times may reach further ahead than the user's list.
  let reach = Math.max(0, maxOffset);
  for (const e of events) for (const m of e.reminders ?? []) if (m > reach) reach = m;
  const from = addDays(dayKey(new Date(now)), -MARGIN_DAYS);
  const to = addDays(dayKey(new Date(now + reach * 60_000)), MARGIN_DAYS);
  return occurrencesIn(events, from, to).map((o) => {
    const item: ReminderItem = {
      key: `event:${o.occId}`,
      title: o.title.trim() || UNTITLED,
      dueAt: wallClock(o.date, o.allDay ? ALL_DAY_REMINDER_TIME : (o.start ?? ALL_DAY_REMINDER_TIME)),
      allDay: o.allDay,
      kind: 'event',
      link: `abrir/evento/${o.occId}`,
    };
    if (o.location) item.detail = o.location;
    if (o.reminders !== null) item.offsets = [...o.reminders];
    return item;
  });
}

/**
 * Makes the calendar's occurrences a reminder source and binds the links `calendario` and
 * `evento`; returns what removes the source.
 */
export function startCalendarReminders(store: CalendarStoreApi, deps: CalendarDeps): () => void {
  registerLinkHandler('calendario', () => deps.showCalendarPage());
  registerLinkHandler('evento', (occId) => {
    const s = store.getState();
    const occurrence = resolveOccurrence(s.events, occId);
    if (!occurrence) {
      deps.showToast(EVENT_MISSING_TEXT, 'error');
      return;
    }
    s.setCursor(occurrence.date);
    s.openEvent(occurrence.occId);
  });
  return registerReminderSource((now, maxOffset) => eventReminderItems(store.getState().events, now, maxOffset));
}
