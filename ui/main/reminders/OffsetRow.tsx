// One reminder time before a moment: a number, its unit, and the words that say what it means.

import { useEffect, useState } from 'react';

import './reminders.css';

import { offsetLabel } from './registry';

type Unit = 1 | 60 | 1440;

const UNITS: ReadonlyArray<{ size: Unit; one: string; many: string }> = [
  { size: 1, one: 'minuto', many: 'minutos' },
  { size: 60, one: 'hora', many: 'horas' },
  { size: 1440, one: 'dia', many: 'dias' },
];

/** Thirty days: the longest time a reminder may come before its moment. */
export const MAX_OFFSET_MIN = 43_200;

/** Days for a positive multiple of a day, hours for one of an hour, else minutes. */
export function offsetUnit(minutes: number): Unit {
  if (minutes > 0 && minutes % 1440 === 0) return 1440;
  if (minutes > 0 && minutes % 60 === 0) return 60;
  return 1;
}

/** The minutes a typed number means in a unit; null restores the previous value. */
export function readOffset(text: string, unit: Unit): number | null {
  const value = Number(text.trim().replace(',', '.'));
  if (!text.trim() || !Number.isFinite(value)) return null;
  const minutes = Math.round(value) * unit;
  return minutes < 0 || minutes > MAX_OFFSET_MIN ? null : minutes;
}

export function OffsetRow({
  minutes,
  onChange,
  onRemove,
  disabled,
  of,
}: {
  minutes: number;
  onChange(minutes: number): void;
  onRemove(): void;
  disabled?: boolean;
  /** What the time is before: "do prazo", "do início". */
  of: string;
}) {
  const [unit, setUnit] = useState<Unit>(() => offsetUnit(minutes));
  const [text, setText] = useState(() => String(minutes / offsetUnit(minutes)));
  useEffect(() => {
    const u = offsetUnit(minutes);
    setUnit(u);
    setText(String(minutes / u));
  }, [minutes]);

  const commit = (typed: string, size: Unit) => {
    const next = readOffset(typed, size);
    if (next === null) {
      setText(String(minutes / unit));
      return;
    }
    if (next === minutes) {
      setUnit(size);
      return;
    }
    onChange(next);
  };
  const count = Number(text.replace(',', '.'));
  const label = offsetLabel(minutes);
  return (
    <div className="offset-row">
      <input
        className="offset-number"
        inputMode="numeric"
        aria-label="Quanto tempo antes"
        value={text}
        disabled={disabled}
        onChange={(e) => setText(e.target.value.replace(/[^\d.,]/g, ''))}
        onBlur={() => commit(text, unit)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            commit(text, unit);
          }
        }}
      />
      <select
        className="offset-unit"
        aria-label="Unidade"
        value={unit}
        disabled={disabled}
        onChange={(e) => commit(text, Number(e.target.value) as Unit)}
      >
        {UNITS.map((u) => (
          <option key={u.size} value={u.size}>
            {count === 1 ? u.one : u.many}
          </option>
        ))}
      </select>
      <span className="offset-words">{minutes === 0 ? `na hora ${of}` : `antes ${of}`}</span>
      <span className="offset-label">{label}</span>
      <button
        type="button"
        className="offset-remove"
        aria-label={`Remover ${label}`}
        title="Remover"
        disabled={disabled}
        onClick={onRemove}
      >
        ×
      </button>
    </div>
  );
}
