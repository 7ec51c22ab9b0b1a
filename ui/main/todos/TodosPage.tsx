// "To-dos": the input on top with the day of the next to-do, then the to-dos grouped by when
// they are due, moved by dragging or from the keyboard.

import './todos.css';

import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentType,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import { useStore } from 'zustand';

import { openMenu } from '../menu';
import { useMinute } from '../home/minute';
import { matchesShortcut } from '../shortcuts';
import { endOfDay } from '../store/facts';
import type { MainStoreApi } from '../store/store';
import { dayTimeLabel } from '../store/times';
import { DayPicker } from './DayPicker';
import { Icon } from './icons';
import { dropDay, groupTodos, openCount, stepOrder, todoDay, type TodoGroups } from './groups';
import type { TodoStoreApi } from './store';
import { TodoItem } from './TodoItem';
import { todoMenu } from './todoMenu';
import { TODO_GROUPS, type Todo, type TodoGroup } from './types';
import { useTodoDrag, type DropTarget } from './useTodoDrag';

export const INPUT_PLACEHOLDER = 'Novo to-do… (Enter cria · Ctrl+T volta aqui)';

/** Whether a dialog, an alert or a menu holds the keys. */
const overlayOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"], .ctx-menu-layer') !== null;

export function pendingText(n: number): string {
  return n === 0 ? 'Nada pendente' : n === 1 ? '1 pendente' : `${n} pendentes`;
}

/** The to-dos in the order the page shows them, the collapsed "Concluídos" left out. */
function shownOrder(groups: TodoGroups, doneOpen: boolean): Todo[] {
  return TODO_GROUPS.flatMap(({ id }) => (id === 'done' && !doneOpen ? [] : groups[id]));
}

const focusTodo = (id: string) =>
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`.td-item[data-todo-id="${id}"]`)?.focus());

export function createTodosPage(store: TodoStoreApi, main: MainStoreApi): ComponentType {
  // The last focus request the page answered: a page mounted later answers only newer ones.
  let answeredSeq = store.getState().focusSeq;
  return function TodosPageRoot() {
    const focusSeq = useStore(store, (s) => s.focusSeq);
    const input = useRef<HTMLInputElement>(null);
    useEffect(() => {
      if (focusSeq === answeredSeq) return;
      answeredSeq = focusSeq;
      input.current?.focus();
    }, [focusSeq]);
    return <TodosPage store={store} main={main} input={input} />;
  };
}

function TodosPage({
  store,
  main,
  input,
}: {
  store: TodoStoreApi;
  main: MainStoreApi;
  input: RefObject<HTMLInputElement>;
}) {
  const todos = useStore(store, (s) => s.todos);
  const today = useStore(store, (s) => s.today);
  const eod = useStore(main, (s) => endOfDay(s.settings));
  const at = useMinute();
  const groups = useMemo(() => groupTodos(todos, todoDay(today)), [todos, today]);
  const [doneOpen, setDoneOpen] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const s = store.getState;

  // Ctrl+T brings the focus to the input, unless a dialog or menu is open.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || !matchesShortcut(e, 'todos.new') || overlayOpen()) return;
      e.preventDefault();
      input.current?.focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [input]);

  const onDrop = useCallback(
    (id: string, target: DropTarget) => {
      const state = s();
      const moved = state.todos.find((t) => t.id === id);
      if (!moved) return;
      const current = groupTodos(state.todos, todoDay(state.today));
      const order = current[target.group].filter((t) => t.id !== id);
      order.splice(target.index, 0, moved);
      state.reorder(
        order.map((t) => t.id),
        id,
        dropDay(target.group, order, id, state.today),
      );
      focusTodo(id);
    },
    [s],
  );
  const drag = useTodoDrag(list, onDrop);

  const onItemKey = useCallback(
    (e: KeyboardEvent<HTMLLIElement>, todo: Todo, group: TodoGroup) => {
      if (e.target !== e.currentTarget || overlayOpen()) return;
      const state = s();
      const current = groupTodos(state.todos, todoDay(state.today));
      const shown = shownOrder(current, doneOpen);
      const at = shown.findIndex((t) => t.id === todo.id);
      if (matchesShortcut(e, 'todos.move')) {
        e.preventDefault();
        const order = stepOrder(current[group], group, todo.id, e.key === 'ArrowUp' ? -1 : 1);
        if (order)
          state.reorder(
            order.map((t) => t.id),
            todo.id,
            todo.due,
          );
        focusTodo(todo.id);
      } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        if (e.ctrlKey || e.altKey || e.metaKey) return;
        e.preventDefault();
        const next = shown[at + (e.key === 'ArrowUp' ? -1 : 1)];
        if (next) focusTodo(next.id);
        else if (e.key === 'ArrowUp') input.current?.focus();
      } else if (matchesShortcut(e, 'todos.toggle')) {
        e.preventDefault();
        state.toggle(todo.id);
      } else if (matchesShortcut(e, 'todos.edit')) {
        e.preventDefault();
        state.setEditing(todo.id);
      } else if (matchesShortcut(e, 'todos.delete')) {
        e.preventDefault();
        const next = shown[at + 1] ?? shown[at - 1];
        state.trash(todo.id);
        if (next) focusTodo(next.id);
        else input.current?.focus();
      }
    },
    [s, doneOpen, input],
  );

  const onContextMenu = useCallback((todo: Todo, point: { x: number; y: number }) => {
    openMenu(todoMenu(store, todo), point);
  }, []);

  const dragging = drag.view;
  const open = openCount(todos);

  return (
    <div className={`page-view todos-page${dragging ? ' is-dragging' : ''}`}>
      <header className="page-header">
        <h1 className="page-title">To-dos</h1>
        <p className="page-subtitle td-count">{pendingText(open)}</p>
      </header>
      <NewTodo store={store} input={input} onFirst={() => shownOrder(groups, doneOpen)[0]} />
      {todos.length === 0 ? (
        <div className="empty-state td-empty">
          <p className="empty-state-title">Nenhum to-do ainda</p>
          <p className="empty-state-text">
            Escreva no campo acima e aperte Enter. Para coisas maiores, com tempo e cliente, use as Tarefas.
          </p>
        </div>
      ) : (
        <div className="td-groups" ref={list}>
          {TODO_GROUPS.map(({ id, label }) => {
            const items = groups[id];
            const droppable = !!dragging && id !== 'late' && id !== 'done';
            if (!items.length && !droppable) return null;
            const isDone = id === 'done';
            const collapsed = isDone && !doneOpen;
            const target = dragging?.target?.group === id ? dragging.target.index : null;
            return (
              <section key={id} className={`td-group is-${id}`} data-group={id} aria-label={label}>
                {isDone ? (
                  <button
                    type="button"
                    className="td-group-head td-done-toggle"
                    aria-expanded={doneOpen}
                    onClick={() => setDoneOpen((v) => !v)}
                  >
                    <span className={`td-chevron${doneOpen ? ' is-open' : ''}`}>
                      <Icon name="chevron" size={14} />
                    </span>
                    <span className="td-group-label">{label}</span>
                    <span className="td-group-count">{items.length}</span>
                    <span className="td-group-note">ficam aqui por 30 dias</span>
                  </button>
                ) : (
                  <h2 className="td-group-head">
                    <span className="td-group-label">{label}</span>
                    <span className="td-group-count">{items.filter((t) => t.doneAt === null).length}</span>
                  </h2>
                )}
                {!collapsed && (
                  <ul className="td-list">
                    {withDropLine(items, dragging?.id ?? null, target).map((entry) =>
                      entry === DROP_LINE ? (
                        <li key="drop" className="td-drop-line" aria-hidden="true" />
                      ) : (
                        <TodoItem
                          key={entry.id}
                          store={store}
                          todo={entry}
                          group={id}
                          at={at}
                          endOfDay={eod}
                          dragging={dragging?.id === entry.id}
                          onKeyDown={onItemKey}
                          onPointerDown={isDone ? ignore : drag.onPointerDown}
                          onContextMenu={onContextMenu}
                        />
                      ),
                    )}
                    {!items.length && <li className="td-drop-here">Solte aqui</li>}
                  </ul>
                )}
              </section>
            );
          })}
        </div>
      )}
      {dragging && (
        <div className="td-ghost" style={{ left: dragging.x + 12, top: dragging.y + 8 }} aria-hidden="true">
          {dragging.text}
        </div>
      )}
    </div>
  );
}

const ignore = () => undefined;
const DROP_LINE = Symbol('drop line');

/** The group's items with the drop line where the dragged to-do would land. */
function withDropLine(
  items: readonly Todo[],
  draggedId: string | null,
  index: number | null,
): Array<Todo | typeof DROP_LINE> {
  if (index === null) return [...items];
  const out: Array<Todo | typeof DROP_LINE> = [];
  let seen = 0;
  for (const item of items) {
    if (item.id !== draggedId) {
      if (seen === index) out.push(DROP_LINE);
      seen++;
    }
    out.push(item);
  }
  if (seen <= index && !out.includes(DROP_LINE)) out.push(DROP_LINE);
  return out;
}

/** The input on top and the day (and time) the next to-do gets. */
function NewTodo({
  store,
  input,
  onFirst,
}: {
  store: TodoStoreApi;
  input: RefObject<HTMLInputElement>;
  onFirst(): Todo | undefined;
}) {
  const today = useStore(store, (s) => s.today);
  const [text, setText] = useState('');
  const [due, setDue] = useState<string | null>(null);
  const [time, setTime] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const closePicker = useCallback(() => setPicking(false), []);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (matchesShortcut(e, 'todos.create')) {
      e.preventDefault();
      if (store.getState().add(text, due, due ? time : null)) setText('');
    } else if (e.key === 'Escape') {
      if (text) e.preventDefault();
      setText('');
    } else if (e.key === 'ArrowDown' && text === '') {
      const first = onFirst();
      if (!first) return;
      e.preventDefault();
      focusTodo(first.id);
    }
  };

  return (
    <div className="td-new">
      <input
        ref={input}
        className="td-input"
        aria-label="Novo to-do"
        placeholder={INPUT_PLACEHOLDER}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <span className="td-picker-anchor">
        <button
          type="button"
          className={`td-day-button${due ? ' has-day' : ''}`}
          aria-label="Data do próximo to-do"
          title="Data do próximo to-do"
          aria-expanded={picking}
          onClick={() => setPicking((v) => !v)}
        >
          {due ? dayTimeLabel(due, time) : 'Sem data'}
        </button>
        {picking && (
          <DayPicker
            today={today}
            due={due}
            time={time}
            label="Data do próximo to-do"
            onDue={(day) => {
              setDue(day);
              if (!day) setTime(null);
            }}
            onTime={setTime}
            onClose={() => {
              closePicker();
              input.current?.focus();
            }}
          />
        )}
      </span>
    </div>
  );
}
