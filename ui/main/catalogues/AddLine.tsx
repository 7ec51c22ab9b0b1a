// The line above a catalogue list: a colour, a name and, for projects, more fields; Enter
// or "Adicionar" adds.

import { useState, type ReactNode } from 'react';

import { ColorChoice } from './ColorChoice';

export interface AddLineProps {
  placeholder: string;
  color: string;
  colorLabel: string;
  onColor(color: string): void;
  /** Answers whether the name was taken; a refused name stays in the field. */
  onAdd(name: string): boolean;
  /** Fields between the name and the button. */
  children?: ReactNode;
}

export function AddLine({ placeholder, color, colorLabel, onColor, onAdd, children }: AddLineProps) {
  const [name, setName] = useState('');
  return (
    <form
      className="add-line"
      onSubmit={(e) => {
        e.preventDefault();
        if (!name.trim()) return;
        if (onAdd(name.trim())) setName('');
      }}
    >
      <ColorChoice color={color} label={colorLabel} onChange={onColor} />
      <input
        className="add-line-name"
        aria-label={placeholder}
        placeholder={placeholder}
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      {children}
      <button type="submit" className="button is-primary" disabled={!name.trim()}>
        Adicionar
      </button>
    </form>
  );
}
