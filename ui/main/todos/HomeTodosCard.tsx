// "To-dos de hoje" on "Início": what is late and what is for today, and an input that adds
// for today.

import './todos.css';

import { useMemo, useState, type ComponentType } from 'react';
import { useStore } from 'zustand';

import { useMinute } from '../home/minute';
import { deadlineInstant, endOfDay } from '../store/facts';
import type { MainStoreApi } from '../store/store';
import { dayTimeLabel } from '../store/times';
import { homeRows, pendingCount, todoDay } from './groups';
import { Icon } from './icons';
import type { TodoStoreApi } from './store';
import type { Todo } from './types';

export function headText(pending: number): string {
  if (pending === 0) return 'Ver todos';
  return `${pending} ${pending === 1 ? 'pendente' : 'pendentes'} · ver todos`;
}

export function createHomeTodosCard(
  store: TodoStoreApi,
  main: MainStoreApi,
  showTodo: (id: string) => void,
): ComponentType {
  return function HomeTodosCard() {
    const todos = useStore(store, (s) => s.todos);
    const today = useStore(store, (s) => s.today);
    const eod = useStore(main, (s) => endOfDay(s.settings));
    const at = useMinute();
    const { rows, more } = useMemo(() => homeRows(todos, todoDay(today)), [todos, today]);
    const pending = useMemo(() => pendingCount(todos, today), [todos, today]);
    const [text, setText] = useState('');

    return (
      <section className="home-card home-todos" aria-label="To-dos de hoje">
        <header className="home-card-head">
          <h2 className="home-card-title">To-dos de hoje</h2>
          <button type="button" className="home-todos-head-button" onClick={() => main.getState().setPage('todos')}>
            {headText(pending)}
          </button>
        </header>
        {rows.length === 0 ? (
          <p className="home-empty">Nada para hoje. Anote abaixo o que não pode esquecer.</p>
        ) : (
          <ul className="td-list">
            {rows.map((todo) => (
              <Row key={todo.id} todo={todo} today={today} at={at} eod={eod} store={store} onOpen={showTodo} />
            ))}
          </ul>
        )}
        {more > 0 && (
          <p className="home-more">
            <button type="button" className="home-todos-head-button" onClick={() => main.getState().setPage('todos')}>
              + {more} na página To-dos
            </button>
          </p>
        )}
        <input
          className="home-todos-input"
          aria-label="Novo to-do para hoje"
          placeholder="Novo to-do para hoje"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              if (store.getState().add(text, today)) setText('');
            } else if (e.key === 'Escape') setText('');
          }}
        />
      </section>
    );
  };
}

function Row(props: {
  todo: Todo;
  today: string;
  at: number;
  eod: string;
  store: TodoStoreApi;
  onOpen(id: string): void;
}) {
  const { todo, today } = props;
  const done = todo.doneAt !== null;
  const late = todo.due !== null && todo.due < today;
  const overdue = !done && todo.due !== null && props.at >= deadlineInstant(todo.due, todo.time, props.eod);
  const when = late ? dayTimeLabel(todo.due!, todo.time) : (todo.time ?? '');
  return (
    <li className={`td-item${done ? ' is-done' : ''}`} data-todo-id={todo.id}>
      <button
        type="button"
        className="td-check"
        aria-label={done ? 'Reabrir' : 'Concluir'}
        title={done ? 'Reabrir' : 'Concluir'}
        onClick={() => props.store.getState().toggle(todo.id)}
      >
        {done && <Icon name="check" size={13} />}
      </button>
      <button type="button" className="home-row-open td-open" onClick={() => props.onOpen(todo.id)}>
        <span className="home-row-title td-text">{todo.text}</span>
      </button>
      {when && <span className={`td-when${overdue ? ' is-overdue' : ''}`}>{when}</span>}
    </li>
  );
}
