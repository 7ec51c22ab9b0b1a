// "Notas vinculadas" in a task's notes tab: the notebook's notes linked to the task, opening
// one on the notes page, unlinking, and linking or making one more.

import type { ComponentType } from 'react';
import { useStore } from 'zustand';

import { relativeTime } from '../../shared/format';
import { matchScore } from '../../shared/text-match';
import { openMenu, type MenuEntry } from '../menu';
import type { MainStoreApi } from '../store/store';
import type { NotebookApi } from './context';
import { displayTitle } from './text';

export function linkedNotesSection(notebook: NotebookApi, main: MainStoreApi): ComponentType<{ taskId: string }> {
  const openOnPage = (id: string) => {
    main.getState().closeTask();
    notebook.getState().openNote(id);
  };

  const pick = (taskId: string, at: { x: number; y: number }) => {
    let query = '';
    const candidates = () => {
      const free = notebook
        .getState()
        .notes.filter((n) => !n.taskIds.includes(taskId))
        .sort((a, b) => b.updatedAt - a.updatedAt);
      if (!query.trim()) return free;
      return free
        .map((n) => ({ n, score: matchScore(query, `${displayTitle(n)} ${n.text}`) }))
        .filter((x) => x.score > 0)
        .sort((a, b) => b.score - a.score)
        .map((x) => x.n);
    };
    const createLinked = () => {
      const title = query.trim() || (main.getState().tasks.find((t) => t.id === taskId)?.title ?? '');
      const id = notebook.getState().createNote({ title, taskIds: [taskId] });
      openOnPage(id);
    };
    openMenu(() => {
      const list = candidates().slice(0, 60);
      return [
        { kind: 'input', placeholder: 'Buscar nota', onChange: (t) => void (query = t), onSubmit: createLinked },
        ...(list.length
          ? list.map((n): MenuEntry => ({
              kind: 'item',
              label: displayTitle(n),
              hint: relativeTime(n.updatedAt),
              run: () => notebook.getState().linkTask(n.id, taskId),
            }))
          : [{ kind: 'label', text: 'Nenhuma nota encontrada' } as MenuEntry]),
        { kind: 'separator' },
        {
          kind: 'item',
          label: query.trim() ? `Nova nota vinculada: “${query.trim()}”` : 'Nova nota vinculada',
          run: createLinked,
        },
      ];
    }, at);
  };

  return function LinkedNotes({ taskId }) {
    const notes = useStore(notebook, (s) => s.notes);
    const linked = notes.filter((n) => n.taskIds.includes(taskId)).sort((a, b) => b.updatedAt - a.updatedAt);
    return (
      <section className="tp-section tp-linked-notes">
        <div className="tp-section-head">
          <h3 className="tp-section-title">Notas vinculadas</h3>
          <button
            type="button"
            className="tp-link"
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              pick(taskId, { x: r.left, y: r.bottom + 4 });
            }}
          >
            Vincular nota
          </button>
        </div>
        {linked.length === 0 ? (
          <p className="tp-empty">Nenhuma nota da página Notas está vinculada a esta tarefa.</p>
        ) : (
          <ul className="tp-linked-list">
            {linked.map((n) => (
              <li key={n.id} className="tp-linked">
                <button
                  type="button"
                  className="tp-linked-open"
                  title="Abrir na página Notas"
                  onClick={() => openOnPage(n.id)}
                >
                  <span className="tp-linked-title">{displayTitle(n)}</span>
                  <span className={`tp-linked-text${n.text ? '' : ' is-empty'}`}>
                    {n.text ? n.text.slice(0, 120) : 'Nota vazia'}
                  </span>
                  <span className="tp-linked-time">{relativeTime(n.updatedAt)}</span>
                </button>
                <button
                  type="button"
                  className="tp-link"
                  aria-label="Desvincular"
                  title="Desvincular"
                  onClick={() => notebook.getState().unlinkTask(n.id, taskId)}
                >
                  Desvincular
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    );
  };
}
