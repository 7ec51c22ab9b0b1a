import { shortcutLabel } from './keys';
import { ShortcutsList } from './ShortcutsList';

export const shortcutsDialogTitle = () => `Atalhos · ${shortcutLabel('app.shortcuts')}`;

/** The shortcuts list as a pop-up over the window. */
export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="dialog shortcuts-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcuts-dialog-title"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            onClose();
          }
        }}
      >
        <header className="dialog-header">
          <h2 id="shortcuts-dialog-title" className="dialog-title">
            {shortcutsDialogTitle()}
          </h2>
          <button type="button" className="dialog-close" aria-label="Fechar" title="Fechar" onClick={onClose}>
            ×
          </button>
        </header>
        <div className="dialog-body">
          <ShortcutsList autoFocus onEscapeEmpty={onClose} />
        </div>
      </div>
    </div>
  );
}
