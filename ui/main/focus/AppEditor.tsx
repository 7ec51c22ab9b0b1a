// The app editor: adds or edits one focus app. The settings page opens it, and so does the
// task's flow report (rename an entry, add an entry as an app).

import { useEffect, useId, useRef, useState, type FormEvent } from 'react';

import { DISTRACTION, ICON_NAMES, defaultIcon } from './builtins';
import { saveApp } from './config';
import { FocusIcon } from './icons';
import { focusTexts } from './texts';
import type { AppDraft, FocusCategory, FocusHost } from './types';

export interface AppEditorProps {
  host: FocusHost;
  /** An app with an id is edited; without one it is added. */
  draft: AppDraft;
  categories: readonly FocusCategory[];
  onClose(): void;
}

export function AppEditor({ host, draft: initial, categories, onClose }: AppEditorProps) {
  const [draft, setDraft] = useState(initial);
  const titleId = useId();
  const nameRef = useRef<HTMLInputElement>(null);
  const isNew = !initial.id;
  const canSave = draft.name.trim() !== '' && categories.some((c) => c.id === draft.categoryId);
  const shownIcon = draft.icon || defaultIcon(draft.categoryId);

  useEffect(() => {
    nameRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const set = (patch: Partial<AppDraft>) => setDraft((d) => ({ ...d, ...patch }));

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!canSave) return;
    saveApp(host, { ...draft, exe: draft.exe.trim(), title: draft.title.trim() });
    onClose();
  };

  return (
    <div
      className="focus-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <form className="focus-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} onSubmit={submit}>
        <h2 id={titleId} className="focus-dialog-title">
          {isNew ? focusTexts.editorTitleNew : focusTexts.editorTitleEdit}
        </h2>

        <label className="focus-field">
          <span className="focus-field-label">Nome</span>
          <input
            ref={nameRef}
            className="focus-input"
            value={draft.name}
            placeholder="Ex.: Lightroom, Behance"
            onChange={(e) => set({ name: e.target.value })}
          />
        </label>

        <fieldset className="focus-field">
          <legend className="focus-field-label">Categoria</legend>
          <div className="focus-choices" role="radiogroup">
            {categories.map((c) => (
              <button
                key={c.id}
                type="button"
                role="radio"
                aria-checked={draft.categoryId === c.id}
                className={draft.categoryId === c.id ? 'focus-choice is-selected' : 'focus-choice'}
                onClick={() => set({ categoryId: c.id })}
              >
                <span className="focus-dot" style={{ background: c.color }} />
                {c.name}
                {c.id === DISTRACTION && <span className="focus-choice-hint">não conta</span>}
              </button>
            ))}
          </div>
        </fieldset>

        <fieldset className="focus-field">
          <legend className="focus-field-label">Ícone</legend>
          <div className="focus-icon-grid">
            {ICON_NAMES.map((name) => (
              <button
                key={name}
                type="button"
                aria-label={name}
                aria-pressed={shownIcon === name}
                title={name}
                className={shownIcon === name ? 'focus-icon-choice is-selected' : 'focus-icon-choice'}
                onClick={() => set({ icon: name })}
              >
                <FocusIcon name={name} size={18} />
              </button>
            ))}
          </div>
        </fieldset>

        <div className="focus-recognise">
          <p className="focus-recognise-text">
            Como reconhecer: pelo programa, por um trecho do título da aba do navegador, ou pelos dois. Um site que o
            Nuvra já conhece (Canva, Pinterest…) entra só pelo nome. Separe alternativas com |.
          </p>
          <label className="focus-field">
            <span className="focus-field-label">Executável</span>
            <input
              className="focus-input"
              value={draft.exe}
              placeholder="Lightroom.exe"
              spellCheck={false}
              onChange={(e) => set({ exe: e.target.value })}
            />
          </label>
          <label className="focus-field">
            <span className="focus-field-label">Título da aba contém</span>
            <input
              className="focus-input"
              value={draft.title}
              placeholder="behance"
              spellCheck={false}
              onChange={(e) => set({ title: e.target.value })}
            />
          </label>
        </div>

        <div className="focus-dialog-actions">
          <button type="button" className="focus-button" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="focus-button is-primary" disabled={!canSave}>
            {isNew ? 'Adicionar' : 'Salvar'}
          </button>
        </div>
      </form>
    </div>
  );
}
