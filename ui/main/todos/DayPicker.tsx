// The small pop-over that picks a to-do's day and, with a day, an optional time.

import { useEffect, useRef, type KeyboardEvent } from 'react';

import { quickDays } from './todoMenu';

export interface DayPickerProps {
  today: string;
  due: string | null;
  time: string | null;
  label: string;
  onDue(due: string | null): void;
  onTime(time: string | null): void;
  onClose(): void;
}

export function DayPicker(props: DayPickerProps) {
  const { today, due, time, onDue, onTime, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    box.current?.querySelector<HTMLElement>('.td-picker-day.is-current, .td-picker-day')?.focus();
    // The anchor holds the button that opened the pop-over: that button's own click toggles it.
    const outside = (e: PointerEvent) => {
      const anchor = box.current?.parentElement ?? box.current;
      if (e.target instanceof Node && !anchor?.contains(e.target)) close.current();
    };
    // Capture: the press that opens another picker closes this one first.
    window.addEventListener('pointerdown', outside, true);
    return () => window.removeEventListener('pointerdown', outside, true);
  }, []);

  const onKeyDown = (e: KeyboardEvent) => {
    // The list's keys (Espaço, Del, arrows) are not for the to-do behind the pop-over.
    e.stopPropagation();
    if (e.key === 'Escape' || (e.key === 'Enter' && e.target instanceof HTMLInputElement)) {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div className="td-picker" role="dialog" aria-label={props.label} ref={box} onKeyDown={onKeyDown}>
      <div className="td-picker-days">
        {quickDays(today).map(({ label, day }) => (
          <button
            key={label}
            type="button"
            className={`td-picker-day${due === day ? ' is-current' : ''}`}
            aria-pressed={due === day}
            onClick={() => {
              onDue(day);
              if (day === null) onClose();
            }}
          >
            {label}
          </button>
        ))}
      </div>
      <label className="td-picker-field">
        <span>Escolher dia</span>
        <input type="date" value={due ?? ''} onChange={(e) => e.target.value && onDue(e.target.value)} />
      </label>
      {due && (
        <label className="td-picker-field">
          <span>Horário (opcional, para lembrar)</span>
          <input type="time" value={time ?? ''} onChange={(e) => onTime(e.target.value || null)} />
        </label>
      )}
    </div>
  );
}
