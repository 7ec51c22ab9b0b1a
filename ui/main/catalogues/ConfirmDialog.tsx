// A small question before something that cannot be taken back. Escape, a click outside and
// "Cancelar" all leave things as they were.

import { useId, type ReactNode } from 'react';

export interface ConfirmDialogProps {
  text: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** Extra choices shown under the text (the column that receives the tasks). */
  children?: ReactNode;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({
  text,
  confirmLabel = 'Excluir',
  cancelLabel = 'Cancelar',
  children,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const textId = useId();
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div
        className="dialog confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-describedby={textId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      >
        <p id={textId} className="confirm-dialog-text">
          {text}
        </p>
        {children}
        <div className="confirm-dialog-actions">
          <button type="button" className="button" onClick={onCancel}>
            {cancelLabel}
          </button>
          <button type="button" className="button is-danger" autoFocus onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
