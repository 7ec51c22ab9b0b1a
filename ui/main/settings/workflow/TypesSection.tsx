// "Tipos de tarefa": rename, add, remove, and reorder by dragging the handle (or, with the
// handle focused, with the arrow keys).

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useStore } from 'zustand';

import { ConfirmDialog, DeleteButton, InlineName } from '../../catalogues';
import type { MainStoreApi } from '../../store';
import type { TaskType } from '../../store/types';
import { moveItem } from './order';

interface Drag {
  id: string;
  pointerId: number;
  /** Where the dragged type would land. */
  to: number;
}

export function TypesSection({ store }: { store: MainStoreApi }) {
  const types = useStore(store, (s) => s.types);
  const [name, setName] = useState('');
  const [drag, setDrag] = useState<Drag | null>(null);
  const [deleting, setDeleting] = useState<TaskType | null>(null);
  const [refocus, setRefocus] = useState<string | null>(null);
  const list = useRef<HTMLOListElement>(null);

  const ids = types.map((t) => t.id);
  const shown = drag ? moveItem(types, ids.indexOf(drag.id), drag.to) : types;

  useEffect(() => {
    if (!refocus) return;
    list.current?.querySelector<HTMLElement>(`[data-id="${refocus}"] .drag-handle`)?.focus();
    setRefocus(null);
  }, [refocus, types]);

  function reorder(id: string, to: number) {
    const from = ids.indexOf(id);
    if (from < 0 || to < 0 || to >= ids.length || to === from) return;
    store.getState().reorderTypes(moveItem(ids, from, to));
    setRefocus(id);
  }

  /** The place among the other rows the pointer is over: how many of their middles lie above it. */
  function dropIndex(id: string, y: number): number {
    const rows = [...(list.current?.querySelectorAll<HTMLElement>('[data-id]') ?? [])].filter(
      (r) => r.dataset.id !== id,
    );
    return rows.filter((r) => {
      const box = r.getBoundingClientRect();
      return y > box.top + box.height / 2;
    }).length;
  }

  const grab = (id: string) => (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDrag({ id, pointerId: e.pointerId, to: ids.indexOf(id) });
  };
  const follow = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const to = dropIndex(drag.id, e.clientY);
    if (to !== drag.to) setDrag({ ...drag, to });
  };
  const drop = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    setDrag(null);
    reorder(drag.id, drag.to);
  };

  return (
    <section className="settings-section" aria-labelledby="workflow-types-title">
      <h3 id="workflow-types-title" className="settings-section-title">
        Tipos de tarefa
      </h3>
      <p className="settings-section-text">
        Arraste pelo puxador para mudar a ordem, ou selecione o puxador e use ↑ e ↓.
      </p>
      <ol
        ref={list}
        className={`catalogue-list workflow-list${drag ? ' is-dragging' : ''}`}
        aria-label="Tipos de tarefa"
      >
        {shown.map((type) => (
          <li key={type.id} className={`catalogue-row${drag?.id === type.id ? ' is-dragged' : ''}`} data-id={type.id}>
            <button
              type="button"
              className="row-icon-button drag-handle"
              aria-label={`Mover ${type.name}`}
              title="Arraste para mudar a ordem (ou use ↑ e ↓)"
              onPointerDown={grab(type.id)}
              onPointerMove={follow}
              onPointerUp={drop}
              onPointerCancel={() => setDrag(null)}
              onKeyDown={(e) => {
                const step = e.key === 'ArrowUp' ? -1 : e.key === 'ArrowDown' ? 1 : 0;
                if (!step) return;
                e.preventDefault();
                reorder(type.id, ids.indexOf(type.id) + step);
              }}
            >
              <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true" fill="currentColor">
                {[3, 7, 11].map((y) => [5, 9].map((x) => <circle key={`${x}-${y}`} cx={x} cy={y} r="1.2" />))}
              </svg>
            </button>
            <InlineName
              name={type.name}
              label="Nome do tipo"
              className="catalogue-name"
              onRename={(next) => store.getState().saveType(next, type.id)}
            />
            <DeleteButton label={`Excluir ${type.name}`} onClick={() => setDeleting(type)} />
          </li>
        ))}
      </ol>
      <form
        className="workflow-add"
        onSubmit={(e) => {
          e.preventDefault();
          if (!name.trim()) return;
          store.getState().saveType(name);
          setName('');
        }}
      >
        <input
          className="field-input"
          aria-label="Novo tipo"
          placeholder="Novo tipo"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit" className="button" disabled={!name.trim()}>
          Adicionar
        </button>
      </form>
      {deleting && (
        <ConfirmDialog
          text={`Excluir o tipo “${deleting.name}”? As tarefas dele continuam, só ficam sem tipo.`}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            store.getState().deleteType(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </section>
  );
}
