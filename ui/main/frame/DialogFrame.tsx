// A modal dialog's frame: the dimmed overlay (a click on it closes), Escape to close, and the
// header with its title and close button; the body and actions are the children.

import type { ReactNode } from 'react';

export function DialogFrame({
  title,
  className,
  onClose,
  children,
}: {
  title: string;
  /** Classes beside "dialog", for the dialog's own size and parts. */
  className: string;
  onClose(): void;
  children: ReactNode;
}) {
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className={`dialog ${className}`}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          }
        }}
      >
        <div className="dialog-header">
          <h2 className="dialog-title">{title}</h2>
          <button type="button" className="dialog-close" aria-label="Fechar" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
