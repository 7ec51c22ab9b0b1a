import { useState, type KeyboardEvent } from 'react';

import { relativeTime } from '../../../shared/format';
import { CONFIRM_DELETE } from '../../menu';
import { matchesShortcut } from '../../shortcuts';
import type { TaskComment } from '../../store/types';
import { useActions, useDetails } from './context';

export function CommentsTab() {
  const { details } = useActions();
  const comments = useDetails((s) => s.comments);
  const loading = useDetails((s) => s.loading);
  const [draft, setDraft] = useState('');

  const send = () => {
    if (details().addComment(draft)) setDraft('');
  };

  return (
    <section className="tp-section tp-comments">
      <div className="tp-compose">
        <textarea
          className="tp-input tp-textarea"
          aria-label="Novo comentário"
          placeholder="Escreva um comentário…"
          rows={3}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (matchesShortcut(e, 'tasks.comment')) {
              e.preventDefault();
              send();
            }
          }}
        />
        <div className="tp-compose-foot">
          <span className="tp-hint">Ctrl+Enter para enviar</span>
          <button type="button" className="button is-primary" disabled={!draft.trim()} onClick={send}>
            Comentar
          </button>
        </div>
      </div>
      {!loading && comments.length === 0 && <p className="tp-empty">Nenhum comentário ainda.</p>}
      <ul className="tp-comment-list">
        {comments.map((c) => (
          <CommentRow key={c.id} comment={c} />
        ))}
      </ul>
    </section>
  );
}

function CommentRow({ comment }: { comment: TaskComment }) {
  const { details } = useActions();
  const [editing, setEditing] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);

  const save = () => {
    if (editing !== null && editing.trim()) details().updateComment(comment.id, editing);
    setEditing(null);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (matchesShortcut(e, 'tasks.comment')) {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setEditing(null);
    }
  };

  return (
    <li className="tp-comment">
      <div className="tp-comment-meta">
        <span className="tp-comment-author">{comment.author ?? 'Você'}</span>
        {comment.source === 'trello' && <span className="tp-badge">Trello</span>}
        <span className="tp-comment-time">{relativeTime(comment.createdAt)}</span>
        <span className="tp-head-space" />
        {editing === null && (
          <>
            <button type="button" className="tp-link" onClick={() => setEditing(comment.text)}>
              Editar
            </button>
            <button
              type="button"
              className={`tp-link${asking ? ' is-danger' : ''}`}
              onBlur={() => setAsking(false)}
              onClick={() => (asking ? details().removeComment(comment.id) : setAsking(true))}
            >
              {asking ? CONFIRM_DELETE : 'Excluir'}
            </button>
          </>
        )}
      </div>
      {editing === null ? (
        <p className="tp-comment-text">{comment.text}</p>
      ) : (
        <div className="tp-compose">
          <textarea
            className="tp-input tp-textarea"
            aria-label="Editar comentário"
            rows={3}
            autoFocus
            value={editing}
            onChange={(e) => setEditing(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <div className="tp-compose-foot">
            <button type="button" className="button" onClick={() => setEditing(null)}>
              Cancelar
            </button>
            <button type="button" className="button is-primary" disabled={!editing.trim()} onClick={save}>
              Salvar
            </button>
          </div>
        </div>
      )}
    </li>
  );
}
