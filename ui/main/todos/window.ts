// The window's to-dos: their store on the document's data layer, loaded after the notebook,
// the page, the home card, and the deletions still pending carried out before the app quits.

import { useStore } from 'zustand';

import { dataLayer } from '../../shared/db';
import { onStartupLoad } from '../startup/startup';
import { onPrepareQuit, useMainStore } from '../store';
import { pendingCount } from './groups';
import { createHomeTodosCard } from './HomeTodosCard';
import { createTodoStore, prepareTodosQuit } from './store';
import { createTodosPage } from './TodosPage';

/** How long the page has to show before the to-do it should focus exists on it. */
export const SHOW_TODO_DELAY_MS = 150;

const showTodosPage = () => {
  if (useMainStore.getState().page !== 'todos') useMainStore.getState().setPage('todos');
};

export const useTodoStore = createTodoStore(dataLayer, {
  showToast: (text, tone, action) => useMainStore.getState().showToast(text, tone, action),
  showTodosPage,
  newTask: (defaults, onCreated) => useMainStore.getState().newTask(defaults, onCreated),
});

/** Shows the to-dos page with that to-do focused (the done ones are unfolded for it). */
export function showTodo(id: string): void {
  showTodosPage();
  setTimeout(() => {
    const find = () => document.querySelector<HTMLElement>(`.td-item[data-todo-id="${CSS.escape(id)}"]`);
    const unfold = document.querySelector<HTMLElement>('.td-done-toggle[aria-expanded="false"]');
    if (!find() && unfold) unfold.click();
    requestAnimationFrame(() => {
      const item = find();
      item?.scrollIntoView({ block: 'nearest' });
      item?.focus();
    });
  }, SHOW_TODO_DELAY_MS);
}

export const TodosPage = createTodosPage(useTodoStore, useMainStore);
export const HomeTodosCard = createHomeTodosCard(useTodoStore, useMainStore, showTodo);

/** The badge beside "To-dos": open to-dos due today or earlier. */
export const useTodosDue = (): number => useStore(useTodoStore, (s) => pendingCount(s.todos, s.today));

let started = false;

/** Call once, after the notebook was started, so that its load comes first. */
export function startTodos(): void {
  if (started) return;
  started = true;
  onStartupLoad(() => useTodoStore.getState().load());
  onPrepareQuit(() => prepareTodosQuit(useTodoStore, dataLayer));
}
