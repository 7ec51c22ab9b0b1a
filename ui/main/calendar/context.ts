// The stores the calendar page reads and edits, handed in by whoever mounts it.

import { createContext, useContext } from 'react';
import type { StoreApi, UseBoundStore } from 'zustand';

import type { NotebookStore } from '../notebook/types';
import type { MainStoreApi } from '../store/store';
import type { Todo, TodoStore } from '../todos/types';
import type { CalendarStore } from './types';

export type CalendarApi = UseBoundStore<StoreApi<CalendarStore>>;
export type TodoApi = UseBoundStore<StoreApi<TodoStore>>;
export type NotebookApi = UseBoundStore<StoreApi<NotebookStore>>;

export interface CalendarPageDeps {
  calendar: CalendarApi;
  main: MainStoreApi;
  todos: TodoApi;
  notebook: NotebookApi;
  /** Shows the to-do on the to-dos page. */
  openTodo(id: string): void;
  /** The to-do's right-click menu as the calendar shows it. */
  todoMenu(todo: Todo, at: { x: number; y: number }): void;
}

export const CalendarContext = createContext<CalendarPageDeps | null>(null);

export function useCalendarDeps(): CalendarPageDeps {
  const value = useContext(CalendarContext);
  if (!value) throw new Error('a página do calendário precisa das lojas');
  return value;
}
