import type { Toast } from '../store/types';

/** The notice at the bottom of the window; how long it stays is the store's business. */
export function ToastView({ toast, onDismiss }: { toast: Toast | null; onDismiss(): void }) {
  if (!toast) return null;
  return (
    <div key={toast.id} className={`toast is-${toast.tone}`} role={toast.tone === 'error' ? 'alert' : 'status'}>
      <span className="toast-text">{toast.text}</span>
      {toast.action && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            toast.action!.run();
            onDismiss();
          }}
        >
          {toast.action.label}
        </button>
      )}
    </div>
  );
}
