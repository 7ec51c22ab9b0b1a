// To-dos: quick items without timer, client or column, grouped by when they are due.

export interface Todo {
  id: string;
  /** Trimmed, never empty. */
  text: string;
  /** "AAAA-MM-DD" or null. */
  due: string | null;
  /** "HH:MM" or null; always null without a due day. */
  time: string | null;
  /** Manual order, ascending. */
  position: number;
  doneAt: number | null;
  createdAt: number;
  updatedAt: number;
}

export type TodoGroup = 'late' | 'today' | 'next' | 'none' | 'done';

export const TODO_GROUPS: ReadonlyArray<{ id: TodoGroup; label: string }> = [
  { id: 'late', label: 'Atrasados' },
  { id: 'today', label: 'Hoje' },
  { id: 'next', label: 'Próximos' },
  { id: 'none', label: 'Sem data' },
  { id: 'done', label: 'Concluídos' },
];

export interface TodoState {
  loaded: boolean;
  todos: Todo[];
  /** Counter that asks the page to focus its input. */
  focusSeq: number;
  /** The day key when last loaded. */
  today: string;
  editingId: string | null;
  /** To-do whose date picker is open. */
  pickDateFor: string | null;
}

export interface TodoActions {
  load(): Promise<void>;
  /** The new to-do's id, or null for empty text. */
  add(text: string, due?: string | null, time?: string | null): string | null;
  setText(id: string, text: string): void;
  setDue(id: string, due: string | null): void;
  setTime(id: string, time: string | null): void;
  toggle(id: string): void;
  /** Manual order: `orderedIds` take the slots of those ids; the moved one may change day. */
  reorder(orderedIds: readonly string[], movedId: string, due: string | null): void;
  trash(id: string): void;
  flushTrash(): void;
  toTask(id: string): void;
  focusInput(): void;
  setEditing(id: string | null): void;
  setPickDate(id: string | null): void;
}

export type TodoStore = TodoState & TodoActions;
