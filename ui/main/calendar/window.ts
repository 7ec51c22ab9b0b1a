// The window's calendar: its store on the document's data layer, loaded after the notebook,
// registered with the reminders, and its day notes written before the app quits.

import { dataLayer } from '../../shared/db';
import { openMenu } from '../menu';
import { useNotebookStore } from '../notebook/window';
import { onStartupLoad } from '../startup/startup';
import { onPrepareQuit, useMainStore } from '../store';
import { todoMenu } from '../todos/todoMenu';
import { showTodo, useTodoStore } from '../todos/window';
import { createCalendarPage } from './CalendarPage';
import { startCalendarReminders } from './reminders';
import { createCalendarStore } from './store';

const showCalendarPage = () => {
  if (useMainStore.getState().page !== 'calendar') useMainStore.getState().setPage('calendar');
};

const storeDeps = {
  showToast: (...args: Parameters<ReturnType<typeof useMainStore.getState>['showToast']>) =>
    useMainStore.getState().showToast(...args),
  showCalendarPage,
};

export const useCalendarStore = createCalendarStore(dataLayer, storeDeps);

export const CalendarPage = createCalendarPage({
  calendar: useCalendarStore,
  main: useMainStore,
  todos: useTodoStore,
  notebook: useNotebookStore,
  openTodo: showTodo,
  todoMenu: (todo, at) => void openMenu(todoMenu(useTodoStore, todo, { inCalendar: true }), at),
});

let started = false;

/** Call once, after the to-dos were started, so that the calendar's load comes after theirs. */
export function startCalendar(): void {
  if (started) return;
  started = true;
  onStartupLoad(() => useCalendarStore.getState().load());
  startCalendarReminders(useCalendarStore, storeDeps);
  onPrepareQuit(async () => {
    useCalendarStore.getState().flush();
    await dataLayer.whenWritesDone();
  });
}
