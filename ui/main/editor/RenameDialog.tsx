// Renaming an image or a file as the note shows it; the stored file keeps its name.

import { useState } from 'react';

export function RenameDialog({
  initial,
  onSave,
  onCancel,
}: {
  initial: string;
  onSave(name: string): void;
  onCancel(): void;
}) {
  const [name, setName] = useState(initial);
  const save = () => name.trim() && onSave(name.trim());
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div
        className="dialog rt-rename"
        role="dialog"
        aria-modal="true"
        aria-label="Renomear"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      >
        <div className="dialog-header">
          <h2 className="dialog-title">Renomear</h2>
        </div>
        <div className="dialog-body">
          <label className="rt-rename-field">
            <span>Nome</span>
            <input
              className="tp-input"
              autoFocus
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  save();
                }
              }}
            />
          </label>
          <p className="dialog-text">Muda o nome mostrado na nota. O arquivo guardado continua o mesmo.</p>
        </div>
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onCancel}>
            Cancelar
          </button>
          <button type="button" className="button is-primary" disabled={!name.trim()} onClick={save}>
            Salvar
          </button>
        </div>
      </div>
    </div>
  );
}
