// A name that turns into a field when clicked: Enter or leaving the field keeps the new
// text, Escape drops it, and an empty or unchanged text changes nothing.

import { useEffect, useRef, useState } from 'react';

export interface InlineNameProps {
  name: string;
  /** The field's accessible name ("Nome do cliente"). */
  label: string;
  onRename(name: string): void;
  /** Opens already editing (a column just added). */
  startEditing?: boolean;
  className?: string;
}

export function InlineName({ name, label, onRename, startEditing = false, className = '' }: InlineNameProps) {
  const [draft, setDraft] = useState<string | null>(startEditing ? name : null);
  const field = useRef<HTMLInputElement>(null);

  const editing = draft !== null;
  useEffect(() => {
    if (!editing) return;
    field.current?.focus();
    field.current?.select();
  }, [editing]);

  const finish = (keep: boolean) => {
    if (draft === null) return;
    const text = draft.trim();
    setDraft(null);
    if (keep && text && text !== name) onRename(text);
  };

  if (draft === null) {
    return (
      <button
        type="button"
        className={`inline-name ${className}`}
        title="Clique para renomear"
        onClick={() => setDraft(name)}
      >
        {name}
      </button>
    );
  }
  return (
    <input
      ref={field}
      className={`inline-name-field ${className}`}
      aria-label={label}
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(false);
        }
      }}
    />
  );
}
