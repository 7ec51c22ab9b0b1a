// "Só este evento" or "Todos os eventos da série": asked before a repeating event changes.

import { create } from 'zustand';

import { SCOPE_TEXT } from './texts';
import type { Scope } from './types';

interface Asking {
  title: string;
  answer(scope: Scope | null): void;
}

const useAsking = create<{ asking: Asking | null }>(() => ({ asking: null }));

/** Opens the question; resolves with the choice, or null when cancelled. */
export function askScope(title: string): Promise<Scope | null> {
  useAsking.getState().asking?.answer(null);
  return new Promise((resolve) => {
    useAsking.setState({
      asking: {
        title,
        answer: (scope) => {
          useAsking.setState({ asking: null });
          resolve(scope);
        },
      },
    });
  });
}

export function ScopeDialog() {
  const asking = useAsking((s) => s.asking);
  if (!asking) return null;
  const answer = asking.answer;
  return (
    <div className="overlay is-above" onMouseDown={(e) => e.target === e.currentTarget && answer(null)}>
      <div
        className="dialog cp-scope"
        role="alertdialog"
        aria-modal="true"
        aria-label={asking.title}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            answer(null);
          }
        }}
      >
        <div className="dialog-header">
          <h2 className="dialog-title">{asking.title}</h2>
        </div>
        <div className="dialog-body">
          <p className="dialog-text">{SCOPE_TEXT}</p>
        </div>
        <div className="dialog-actions cp-scope-actions">
          <button type="button" className="button" onClick={() => answer(null)}>
            Cancelar
          </button>
          <button type="button" className="button" onClick={() => answer('all')}>
            Todos os eventos da série
          </button>
          <button type="button" className="button is-primary" autoFocus onClick={() => answer('one')}>
            Só este evento
          </button>
        </div>
      </div>
    </div>
  );
}
