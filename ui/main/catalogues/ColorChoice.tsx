// A colour dot that opens the palette beside it; picking a colour closes it.

import { useEffect, useRef, useState } from 'react';

import { PALETTE } from '../../shared/palette';
import { COLOR_NAMES } from './rules';

export interface ColorChoiceProps {
  color: string;
  /** What the colour belongs to, for the button's name ("Cor do cliente"). */
  label: string;
  onChange(color: string): void;
}

export function ColorChoice({ color, label, onChange }: ColorChoiceProps) {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!open) return;
    const away = (e: Event) => {
      if (!(e.target instanceof Node) || !holder.current?.contains(e.target)) setOpen(false);
    };
    window.addEventListener('pointerdown', away, true);
    return () => window.removeEventListener('pointerdown', away, true);
  }, [open]);

  return (
    <span
      className="color-choice"
      ref={holder}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && open) {
          e.stopPropagation();
          setOpen(false);
        }
      }}
    >
      <button
        type="button"
        className="color-choice-button"
        aria-label={label}
        aria-haspopup="true"
        aria-expanded={open}
        data-color={color}
        title={COLOR_NAMES[color.toLowerCase()] ?? color}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="color-dot" style={{ background: color }} />
      </button>
      {open && (
        <span className="color-choice-palette" role="group" aria-label={label}>
          {PALETTE.map((c) => (
            <button
              key={c}
              type="button"
              className="color-choice-swatch"
              aria-label={COLOR_NAMES[c]}
              aria-pressed={c === color.toLowerCase()}
              data-color={c}
              style={{ background: c }}
              onClick={() => {
                setOpen(false);
                if (c !== color.toLowerCase()) onChange(c);
              }}
            />
          ))}
        </span>
      )}
    </span>
  );
}
