import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { minutesLabel, readMinutes } from '../../../shared/format';
import { openMenu } from '../../menu';
import { endOfDay } from '../../store/facts';
import { foldName } from '../../store/names';
import type { CountMode, TaskPatch } from '../../store/types';
import { COUNT_MODES, PRIORITIES } from '../../store/vocab';
import { useActions, useMain } from './context';
import { clientChoice, currentModeKey, modeOptions, projectChoice, projectOptions, type PanelFields } from './rules';

/** The detail fields, for a task being created (local values) or an open task (patched at once). */
export function TaskFields({ value, onPatch }: { value: PanelFields; onPatch(patch: TaskPatch): void }) {
  const statuses = useMain((s) => s.statuses);
  const types = useMain((s) => s.types);
  const clients = useMain((s) => s.clients);
  const projects = useMain((s) => s.projects);
  const defaultMode = useMain((s) => (s.settings['timer.defaultMode'] === 'focus' ? 'focus' : 'all'));
  const projectList = projectOptions(projects, value.clientId, value.projectId);

  return (
    <div className="tp-fields">
      <Field label="Status">
        <select
          className="tp-select"
          aria-label="Status"
          value={value.statusId}
          onChange={(e) => onPatch({ statusId: e.target.value })}
        >
          {statuses.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Prioridade">
        <div className="tp-priorities" role="group" aria-label="Prioridade">
          {PRIORITIES.map((p) => (
            <button
              key={p.value}
              type="button"
              className="tp-priority"
              aria-pressed={value.priority === p.value}
              style={{ ['--priority' as string]: p.color }}
              onClick={() => onPatch({ priority: p.value })}
            >
              {p.label}
            </button>
          ))}
        </div>
      </Field>
      <Field label="Tipo">
        <Choice
          label="Tipo"
          none="Sem tipo"
          value={value.typeId}
          options={types}
          onChange={(typeId) => onPatch({ typeId })}
        />
      </Field>
      <Field label="Cliente">
        <Choice
          label="Cliente"
          none="Sem cliente"
          value={value.clientId}
          options={clients.filter((c) => !c.archived || c.id === value.clientId)}
          onChange={(clientId) => onPatch(clientChoice(clientId, value, projects))}
        />
      </Field>
      <Field label="Projeto">
        <Choice
          label="Projeto"
          none="Sem projeto"
          value={value.projectId}
          options={projectList}
          onChange={(projectId) => onPatch(projectChoice(projectId, projects))}
        />
      </Field>
      <Field label="Programa">
        <ModeField
          fields={{ countMode: value.countMode ?? defaultMode, programExe: value.programExe }}
          onPatch={onPatch}
        />
      </Field>
      <Field label="Prazo">
        <DueField dueDate={value.dueDate} dueTime={value.dueTime} onPatch={onPatch} />
      </Field>
      <Field label="Estimado">
        <EstimateField minutes={value.estimateMin} onChange={(estimateMin) => onPatch({ estimateMin })} />
      </Field>
      <Field label="Etiquetas">
        <TagsField tagIds={value.tagIds} onChange={(tagIds) => onPatch({ tagIds })} />
      </Field>
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="tp-field">
      <span className="tp-field-label">{label}</span>
      <div className="tp-field-value">{children}</div>
    </div>
  );
}

function Choice({
  label,
  none,
  value,
  options,
  onChange,
}: {
  label: string;
  none: string;
  value: string | null;
  options: ReadonlyArray<{ id: string; name: string }>;
  onChange(id: string | null): void;
}) {
  return (
    <select
      className="tp-select"
      aria-label={label}
      value={value ?? ''}
      onChange={(e) => onChange(e.target.value || null)}
    >
      <option value="">{none}</option>
      {options.map((o) => (
        <option key={o.id} value={o.id}>
          {o.name}
        </option>
      ))}
    </select>
  );
}

function ModeField({
  fields,
  onPatch,
}: {
  fields: { countMode: CountMode; programExe: string | null };
  onPatch(patch: TaskPatch): void;
}) {
  const programs = useMain((s) => s.programs);
  const options = modeOptions(programs, fields.programExe);
  const key = currentModeKey(fields);
  const shown =
    options.find((o) => o.key === key)?.label ?? COUNT_MODES.find((m) => m.value === fields.countMode)?.label ?? '';
  return (
    <button
      type="button"
      className="tp-select tp-menu-button"
      aria-label="Programa"
      aria-haspopup="menu"
      onClick={(e) => {
        const box = e.currentTarget.getBoundingClientRect();
        openMenu(
          options.map((o) => ({
            kind: 'item' as const,
            label: o.label,
            hint: o.hint,
            checked: o.key === key,
            run: () => onPatch(o.patch),
          })),
          { x: box.left, y: box.bottom + 4 },
        );
      }}
    >
      {shown}
    </button>
  );
}

function DueField({
  dueDate,
  dueTime,
  onPatch,
}: {
  dueDate: string | null;
  dueTime: string | null;
  onPatch(patch: TaskPatch): void;
}) {
  const eod = useMain((s) => endOfDay(s.settings));
  return (
    <div className="tp-due">
      <input
        type="date"
        className="tp-input"
        aria-label="Data do prazo"
        value={dueDate ?? ''}
        onChange={(e) => onPatch(e.target.value ? { dueDate: e.target.value } : { dueDate: null })}
      />
      <input
        type="time"
        className="tp-input"
        aria-label="Horário do prazo"
        title={`Sem horário: vence no fim do dia (${eod})`}
        disabled={!dueDate}
        value={dueTime ?? ''}
        onChange={(e) => onPatch({ dueTime: e.target.value || null })}
      />
      {dueDate && (
        <button type="button" className="tp-link" onClick={() => onPatch({ dueDate: null, dueTime: null })}>
          Tirar prazo
        </button>
      )}
    </div>
  );
}

function EstimateField({ minutes, onChange }: { minutes: number | null; onChange(minutes: number | null): void }) {
  // The text while it is being typed, and kept with its error when it reads as no time.
  const [text, setText] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const errorId = useId();
  const commit = () => {
    if (text === null) return;
    const read = readMinutes(text);
    if (!read.ok) {
      setError(read.error);
      return;
    }
    setText(null);
    setError(null);
    if (read.minutes !== minutes) onChange(read.minutes);
  };
  return (
    <div className="tp-estimate-field">
      <input
        className="tp-input tp-estimate"
        aria-label="Estimado"
        aria-invalid={error !== null}
        aria-describedby={error ? errorId : undefined}
        placeholder="ex.: 2h30"
        value={text ?? minutesLabel(minutes)}
        onFocus={() => setText((t) => t ?? minutesLabel(minutes))}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            // Leaving the field saves; text that reads as no time stays to be corrected.
            if (readMinutes(text ?? '').ok) e.currentTarget.blur();
            else commit();
          } else if (e.key === 'Escape' && error !== null) {
            // The first Escape gives the saved value back; the next one closes the panel.
            e.preventDefault();
            setText(minutesLabel(minutes));
            setError(null);
          }
        }}
      />
      {error && (
        <p id={errorId} className="tp-field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function TagsField({ tagIds, onChange }: { tagIds: string[]; onChange(tagIds: string[]): void }) {
  const tags = useMain((s) => s.tags);
  const { main } = useActions();
  const [query, setQuery] = useState('');
  const folded = foldName(query);
  const shown = useMemo(() => (folded ? tags.filter((t) => foldName(t.name).includes(folded)) : tags), [tags, folded]);
  const latest = useRef(tagIds);
  useEffect(() => {
    latest.current = tagIds;
  }, [tagIds]);

  const toggle = (id: string) =>
    onChange(latest.current.includes(id) ? latest.current.filter((t) => t !== id) : [...latest.current, id]);

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === 'Enter' && query.trim()) {
      e.preventDefault();
      const id = main().ensureTag(query);
      if (id && !latest.current.includes(id)) onChange([...latest.current, id]);
      setQuery('');
    } else if (e.key === 'Escape' && query) {
      // The first Escape empties the search; the next one closes the panel.
      e.preventDefault();
      setQuery('');
    }
  }

  return (
    <div className="tp-tags">
      {shown.map((t) => (
        <button
          key={t.id}
          type="button"
          className="tp-tag"
          aria-pressed={tagIds.includes(t.id)}
          style={{ ['--tag' as string]: t.color }}
          onClick={() => toggle(t.id)}
        >
          {t.name}
        </button>
      ))}
      <input
        className="tp-input tp-tag-input"
        aria-label="Buscar ou criar etiqueta"
        placeholder="Buscar ou criar…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}
