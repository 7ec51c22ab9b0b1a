import { useState } from 'react';

import type { ChecklistItem } from '../../store/types';
import { useActions, useDetails } from './context';

export function ChecklistTab() {
  const { details } = useActions();
  const items = useDetails((s) => s.checklist);
  const loading = useDetails((s) => s.loading);
  const [draft, setDraft] = useState('');
  const [dragged, setDragged] = useState<string | null>(null);
  const done = items.filter((i) => i.done).length;

  function drop(targetId: string) {
    if (!dragged || dragged === targetId) return;
    const ids = items.map((i) => i.id).filter((id) => id !== dragged);
    ids.splice(ids.indexOf(targetId) + (indexOf(items, dragged) < indexOf(items, targetId) ? 1 : 0), 0, dragged);
    details().reorderChecklist(ids);
  }

  return (
    <section className="tp-section tp-checklist">
      {items.length > 0 && (
        <div className="tp-progress" aria-label={`${done} de ${items.length} itens feitos`}>
          <span className="tp-progress-bar" style={{ width: `${(done / items.length) * 100}%` }} />
        </div>
      )}
      <ul className="tp-items">
        {items.map((item, i) => (
          <li key={item.id}>
            {item.group && item.group !== items[i - 1]?.group && <h4 className="tp-group">{item.group}</h4>}
            <div
              className={`tp-item${item.done ? ' is-done' : ''}${dragged === item.id ? ' is-dragged' : ''}`}
              draggable
              onDragStart={(e) => {
                e.dataTransfer.effectAllowed = 'move';
                setDragged(item.id);
              }}
              onDragEnd={() => setDragged(null)}
              onDragOver={(e) => dragged && e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                drop(item.id);
                setDragged(null);
              }}
            >
              <span className="tp-grip" aria-hidden="true">
                ⋮⋮
              </span>
              <input
                type="checkbox"
                checked={item.done}
                aria-label={item.done ? 'Desmarcar item' : 'Marcar item como feito'}
                onChange={(e) => details().updateChecklistItem(item.id, { done: e.target.checked })}
              />
              <ItemText item={item} onSave={(text) => details().updateChecklistItem(item.id, { text })} />
              <button
                type="button"
                className="tp-icon-button is-small"
                aria-label="Remover item"
                title="Remover item"
                onClick={() => details().removeChecklistItem(item.id)}
              >
                ×
              </button>
            </div>
          </li>
        ))}
      </ul>
      {!loading && items.length === 0 && <p className="tp-empty">Nenhum item ainda.</p>}
      <input
        className="tp-input tp-add"
        aria-label="Novo item"
        placeholder="Adicionar item…"
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && draft.trim()) {
            e.preventDefault();
            details().addChecklistItem(draft);
            setDraft('');
          }
        }}
      />
    </section>
  );
}

const indexOf = (items: readonly ChecklistItem[], id: string) => items.findIndex((i) => i.id === id);

/** Edited in place; leaving or Enter saves, Escape goes back, an empty text keeps the old one. */
function ItemText({ item, onSave }: { item: ChecklistItem; onSave(text: string): void }) {
  const [text, setText] = useState<string | null>(null);
  const commit = () => {
    if (text !== null && text.trim() && text.trim() !== item.text) onSave(text.trim());
    setText(null);
  };
  return (
    <input
      className="tp-item-text"
      aria-label="Texto do item"
      value={text ?? item.text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          e.currentTarget.blur();
        } else if (e.key === 'Escape' && text !== null) {
          e.preventDefault();
          setText(null);
        }
      }}
    />
  );
}
