// One to-do of the list: its check button, its text (edited in place), its day and time, and
// on hover the date button and "Excluir".

import { memo, useCallback, useEffect, useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { useStore } from 'zustand';

import { dayKey, dueLabel } from '../../shared/format';
import { deadlineInstant } from '../store/facts';
import { dayTimeLabel } from '../store/times';
import { DayPicker } from './DayPicker';
import { Icon } from './icons';
import type { TodoStoreApi } from './store';
import type { Todo, TodoGroup } from './types';

export interface TodoItemProps {
  store: TodoStoreApi;
  todo: Todo;
  group: TodoGroup;
  /** The minute the labels are read at, and the settings' end of the day. */
  at: number;
  endOfDay: string;
  dragging: boolean;
  onKeyDown(e: KeyboardEvent<HTMLLIElement>, todo: Todo, group: TodoGroup): void;
  onPointerDown(e: PointerEvent<HTMLLIElement>, todo: Todo): void;
  onContextMenu(todo: Todo, at: { x: number; y: number }): void;
}

/** What the item says of its day: the day for late and coming ones, else the time alone. */
function whenText(todo: Todo, group: TodoGroup): string {
  if (todo.doneAt !== null) return `concluído ${dueLabel(dayKey(new Date(todo.doneAt))).toLowerCase()}`;
  if (!todo.due) return '';
  if (group === 'late' || group === 'next') return dayTimeLabel(todo.due, todo.time);
  return todo.time ?? '';
}

export const TodoItem = memo(function TodoItem(props: TodoItemProps) {
  const { store, todo, group } = props;
  const editing = useStore(store, (s) => s.editingId === todo.id);
  const picking = useStore(store, (s) => s.pickDateFor === todo.id);
  const today = useStore(store, (s) => s.today);
  const item = useRef<HTMLLIElement>(null);
  const done = todo.doneAt !== null;
  const overdue = !done && todo.due !== null && props.at >= deadlineInstant(todo.due, todo.time, props.endOfDay);
  const when = whenText(todo, group);
  const s = store.getState;

  const closePicker = useCallback(() => {
    if (s().pickDateFor === todo.id) s().setPickDate(null);
  }, [s, todo.id]);

  return (
    <li
      ref={item}
      className={`td-item${done ? ' is-done' : ''}${props.dragging ? ' is-dragging' : ''}${picking ? ' is-picking' : ''}`}
      data-todo-id={todo.id}
      tabIndex={0}
      onKeyDown={(e) => props.onKeyDown(e, todo, group)}
      onPointerDown={(e) => props.onPointerDown(e, todo)}
      onContextMenu={(e) => {
        e.preventDefault();
        props.onContextMenu(todo, { x: e.clientX, y: e.clientY });
      }}
    >
      <button
        type="button"
        className="td-check"
        aria-label={done ? 'Reabrir' : 'Concluir'}
        title={done ? 'Reabrir' : 'Concluir'}
        onClick={() => s().toggle(todo.id)}
      >
        {done && <Icon name="check" size={13} />}
      </button>
      {editing ? (
        <TextEditor
          text={todo.text}
          onDone={(text) => {
            if (text !== null) s().setText(todo.id, text);
            s().setEditing(null);
            item.current?.focus();
          }}
        />
      ) : (
        <span className="td-text" onDoubleClick={() => s().setEditing(todo.id)}>
          {todo.text}
        </span>
      )}
      {when && <span className={`td-when${overdue ? ' is-overdue' : ''}`}>{when}</span>}
      <span className="td-actions">
        <span className="td-picker-anchor">
          <button
            type="button"
            className="td-icon-button"
            aria-label="Mudar data"
            title="Mudar data"
            onClick={() => s().setPickDate(picking ? null : todo.id)}
          >
            <Icon name="calendar" />
          </button>
          {picking && (
            <DayPicker
              today={today}
              due={todo.due}
              time={todo.time}
              label="Data do to-do"
              onDue={(due) => s().setDue(todo.id, due)}
              onTime={(time) => s().setTime(todo.id, time)}
              onClose={() => {
                closePicker();
                item.current?.focus();
              }}
            />
          )}
        </span>
        <button
          type="button"
          className="td-icon-button is-danger"
          aria-label="Excluir"
          title="Excluir"
          onClick={() => s().trash(todo.id)}
        >
          <Icon name="trash" />
        </button>
      </span>
    </li>
  );
});

/** The text in place: Enter or leaving keeps it, Escape gives up. */
function TextEditor({ text, onDone }: { text: string; onDone(text: string | null): void }) {
  const input = useRef<HTMLInputElement>(null);
  const finished = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (value: string | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(value);
  };
  return (
    <input
      ref={input}
      className="td-edit"
      aria-label="Texto do to-do"
      defaultValue={text}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(e.currentTarget.value);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          finish(null);
        }
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
      onPointerDown={(e) => e.stopPropagation()}
    />
  );
}
