// The calendar's public surface: its store, the occurrences of events, what the views draw and
// how the reminders see it. The window's own instance is made where the window is wired.

export * from './types';
export {
  eventFromRow,
  eventRow,
  EVENT_COLUMNS,
  exceptionId,
  isDayKey,
  isEmptyDayNote,
  occurrencesIn,
  resolveOccurrence,
} from './occurrences';
export { calendarItems, NEUTRAL_COLOR, showFlags, type CalendarItemsInput, type ShowFlags } from './items';
export {
  checkFields,
  createCalendarStore,
  DAY_NOTE_SAVE_DELAY_MS,
  displayTitle,
  EVENT_MISSING_TEXT,
  type CalendarData,
  type CalendarDeps,
  type CalendarStoreApi,
} from './store';
export { eventReminderItems, startCalendarReminders } from './reminders';
