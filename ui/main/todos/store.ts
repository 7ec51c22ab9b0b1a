// The to-do store: every to-do in memory, changed at once, with the SQL that makes the
// database agree queued behind on the write queue.

import { create } from 'zustand';

import { now } from '../../shared/clock';
import { newId, num, type DataLayer, type Row } from '../../shared/db';
import { today as todayKey } from '../../shared/format';
import type { NewTaskFields, ToastAction } from '../store/types';
import { normalTime } from '../store/times';
import { UNDO } from '../tasks/texts';
import { manualOrder } from './groups';
import type { Todo, TodoState, TodoStore } from './types';

export const TODO_DELETE_DELAY_MS = 7_000;
export const DAY_CHECK_MS = 60_000;
/** Done to-dos older than this are deleted at the next load. */
export const DONE_KEPT_MS = 30 * 86_400_000;
export const TODO_DELETED_TEXT = 'To-do excluído';

export type TodoData = Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;

export interface TodoDeps {
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  /** Brings the to-dos page to the front when another page is shown. */
  showTodosPage(): void;
  /** Opens the new-task form with these fields; `onCreated` runs once the task exists. */
  newTask(defaults: NewTaskFields, onCreated: (taskId: string) => void): void;
}

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A real calendar day "AAAA-MM-DD", else null. */
export function validDay(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const m = DAY.exec(value);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d ? value : null;
}

function toTodo(r: Row): Todo {
  const due = validDay(r.due);
  return {
    id: String(r.id),
    text: r.text == null ? '' : String(r.text),
    due,
    time: due ? normalTime(r.due_time) : null,
    position: num(r.position) ?? 0,
    doneAt: num(r.done_at) ?? null,
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
  };
}

const initialState = (): TodoState => ({
  loaded: false,
  todos: [],
  focusSeq: 0,
  today: todayKey(),
  editingId: null,
  pickDateFor: null,
});

const INSERT = `INSERT INTO todos (id, text, due, due_time, position, done_at, created_at, updated_at)
  VALUES ($1, $2, $3, $4, $5, NULL, $6, $7)`;

/** Column of each field a change may touch, in the order the update names them. */
const COLUMNS = { text: 'text', due: 'due', time: 'due_time', position: 'position', doneAt: 'done_at' } as const;
type Field = keyof typeof COLUMNS;

export function createTodoStore(data: TodoData, deps: TodoDeps) {
  const { exec, query } = data;

  return create<TodoStore>()((set, get) => {
    // To-dos out of the list and waiting to be deleted for good.
    const trash = new Map<string, { todo: Todo; timer: ReturnType<typeof setTimeout> }>();
    let dayWatch: ReturnType<typeof setInterval> | null = null;
    let writesQueued = 0;
    let loadSeq = 0;

    const write = (job: () => Promise<unknown>) => {
      writesQueued++;
      return data.queueWrite(job);
    };

    const todoOf = (id: string) => get().todos.find((t) => t.id === id);

    /** Memory first, then an update of exactly the changed columns and `updated_at`. */
    const change = (id: string, fields: Partial<Pick<Todo, Field>>) => {
      const at = now();
      set((s) => ({ todos: s.todos.map((t) => (t.id === id ? { ...t, ...fields, updatedAt: at } : t)) }));
      const names = Object.keys(fields) as Field[];
      const sets = names.map((f, i) => `${COLUMNS[f]} = $${i + 2}`);
      const sql = `UPDATE todos SET ${sets.join(', ')}, updated_at = $${names.length + 2} WHERE id = $1`;
      void write(() => exec(sql, [id, ...names.map((f) => fields[f]), at]));
    };

    const deleteRows = (ids: readonly string[]) => {
      if (!ids.length) return;
      void write(async () => {
        for (const id of ids) await exec('DELETE FROM todos WHERE id = $1', [id]);
      });
    };

    const watchDay = () => {
      if (dayWatch) return;
      dayWatch = setInterval(() => {
        if (todayKey() !== get().today) void get().load();
      }, DAY_CHECK_MS);
    };

    return {
      ...initialState(),

      async load() {
        const seq = ++loadSeq;
        const cutoff = now() - DONE_KEPT_MS;
        void write(() => exec('DELETE FROM todos WHERE done_at IS NOT NULL AND done_at < $1', [cutoff]));
        let rows: Row[];
        // Reads that ran beside a write of this store may miss it: read again after it.
        for (;;) {
          const queuedBefore = writesQueued;
          await data.whenWritesDone();
          rows = await query('SELECT * FROM todos ORDER BY position, created_at');
          if (queuedBefore === writesQueued) break;
        }
        if (seq !== loadSeq) return;
        const todos = rows
          .map(toTodo)
          .filter((t) => !trash.has(t.id) && (t.doneAt === null || t.doneAt >= cutoff) && t.text !== '');
        set({ todos, today: todayKey(), loaded: true });
        watchDay();
      },

      add(text, due = null, time = null) {
        const trimmed = text.trim();
        if (!trimmed) return null;
        const day = due === null ? null : validDay(due);
        if (due !== null && !day) return null;
        const clock = day && time !== null ? normalTime(time) : null;
        if (day && time !== null && !clock) return null;
        const at = now();
        const lowest = get().todos.reduce((low, t) => Math.min(low, t.position), 0);
        const todo: Todo = {
          id: newId(),
          text: trimmed,
          due: day,
          time: clock,
          position: lowest - 1,
          doneAt: null,
          createdAt: at,
          updatedAt: at,
        };
        set((s) => ({ todos: [...s.todos, todo] }));
        void write(() => exec(INSERT, [todo.id, todo.text, todo.due, todo.time, todo.position, at, at]));
        return todo.id;
      },

      setText(id, text) {
        const todo = todoOf(id);
        const trimmed = text.trim();
        if (!todo || !trimmed || trimmed === todo.text) return;
        change(id, { text: trimmed });
      },

      setDue(id, due) {
        const todo = todoOf(id);
        const day = due === null ? null : validDay(due);
        if (!todo || (due !== null && !day) || day === todo.due) return;
        change(id, day === null && todo.time !== null ? { due: null, time: null } : { due: day });
      },

      setTime(id, time) {
        const todo = todoOf(id);
        const clock = time === null ? null : normalTime(time);
        if (!todo || !todo.due || (time !== null && !clock) || clock === todo.time) return;
        change(id, { time: clock });
      },

      toggle(id) {
        const todo = todoOf(id);
        if (!todo) return;
        change(id, { doneAt: todo.doneAt === null ? now() : null });
      },

      reorder(orderedIds, movedId, due) {
        const todos = get().todos;
        const byId = new Map(todos.map((t) => [t.id, t]));
        const moved = byId.get(movedId);
        if (!moved) return;
        const day = due === null ? null : validDay(due);
        if (due !== null && !day) return;
        const given = [...new Set(orderedIds)].filter((id) => byId.has(id));
        const slots = new Set(given);
        const positions = new Map<string, number>();
        let next = 0;
        manualOrder(todos).forEach((todo, index) => {
          const id = slots.has(todo.id) ? given[next++]! : todo.id;
          if (byId.get(id)!.position !== index) positions.set(id, index);
        });
        const dayChange: Partial<Pick<Todo, 'due' | 'time'>> =
          day === moved.due ? {} : day === null && moved.time !== null ? { due: null, time: null } : { due: day };
        const dated = 'due' in dayChange;
        if (!positions.size && !dated) return;
        const at = now();
        set((s) => ({
          todos: s.todos.map((t) => {
            const position = positions.get(t.id) ?? t.position;
            if (t.id === movedId && dated) return { ...t, ...dayChange, position, updatedAt: at };
            return position === t.position ? t : { ...t, position };
          }),
        }));
        void write(async () => {
          for (const [id, position] of positions)
            await exec('UPDATE todos SET position = $2 WHERE id = $1', [id, position]);
          if ('time' in dayChange)
            await exec('UPDATE todos SET due = $2, due_time = $3, updated_at = $4 WHERE id = $1', [
              movedId,
              null,
              null,
              at,
            ]);
          else if (dated)
            await exec('UPDATE todos SET due = $2, updated_at = $3 WHERE id = $1', [movedId, dayChange.due, at]);
        });
      },

      trash(id) {
        const todo = todoOf(id);
        if (!todo) return;
        set((s) => ({
          todos: s.todos.filter((t) => t.id !== id),
          ...(s.editingId === id ? { editingId: null } : {}),
          ...(s.pickDateFor === id ? { pickDateFor: null } : {}),
        }));
        clearTimeout(trash.get(id)?.timer);
        trash.set(id, {
          todo,
          timer: setTimeout(() => {
            trash.delete(id);
            deleteRows([id]);
          }, TODO_DELETE_DELAY_MS),
        });
        const undo = () => {
          const entry = trash.get(id);
          if (!entry) return;
          clearTimeout(entry.timer);
          trash.delete(id);
          set((s) => ({ todos: s.todos.some((t) => t.id === id) ? s.todos : [...s.todos, entry.todo] }));
        };
        deps.showToast(TODO_DELETED_TEXT, 'info', { label: UNDO, run: undo, undo: true });
      },

      flushTrash() {
        const ids = [...trash.keys()];
        for (const entry of trash.values()) clearTimeout(entry.timer);
        trash.clear();
        deleteRows(ids);
      },

      toTask(id) {
        const todo = todoOf(id);
        if (!todo) return;
        const defaults: NewTaskFields = { title: todo.text };
        if (todo.due) defaults.dueDate = todo.due;
        if (todo.time) defaults.dueTime = todo.time;
        deps.newTask(defaults, () => {
          if (!todoOf(id)) return;
          set((s) => ({
            todos: s.todos.filter((t) => t.id !== id),
            ...(s.editingId === id ? { editingId: null } : {}),
            ...(s.pickDateFor === id ? { pickDateFor: null } : {}),
          }));
          deleteRows([id]);
        });
      },

      focusInput() {
        deps.showTodosPage();
        set((s) => ({ focusSeq: s.focusSeq + 1 }));
      },

      setEditing(id) {
        if (id === null || todoOf(id)) set({ editingId: id });
      },

      setPickDate(id) {
        if (id === null || todoOf(id)) set({ pickDateFor: id });
      },
    };
  });
}

export type TodoStoreApi = ReturnType<typeof createTodoStore>;

/** Before quitting: the to-dos waiting for their deletion are deleted and written. */
export async function prepareTodosQuit(todos: TodoStoreApi, data: Pick<DataLayer, 'whenWritesDone'>): Promise<void> {
  todos.getState().flushTrash();
  await data.whenWritesDone();
}
