import { CLOSE_NOTICE_TEXT, CLOSE_NOTICE_TITLE } from './lifecycle';

/** Shown the first time the user closes the main window; any way out counts as seen. */
export function CloseNoticeDialog({ onDismiss }: { onDismiss(): void }) {
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onDismiss()}>
      <div
        className="dialog close-notice"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="close-notice-title"
        aria-describedby="close-notice-text"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            onDismiss();
          }
        }}
      >
        <h2 id="close-notice-title" className="dialog-title">
          {CLOSE_NOTICE_TITLE}
        </h2>
        <p id="close-notice-text" className="dialog-text">
          {CLOSE_NOTICE_TEXT}
        </p>
        <div className="dialog-actions">
          <button type="button" className="button is-primary" autoFocus onClick={onDismiss}>
            Entendi
          </button>
        </div>
      </div>
    </div>
  );
}
