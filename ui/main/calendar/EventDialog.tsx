// The event's dialog: every field of a new or existing event, the repeating event's scope, and
// the links to a task or a note.

import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';

import { today as todayKey } from '../../shared/format';
import { matchScore } from '../../shared/text-match';
import { Switch } from '../../shared/Switch';
import { openMenu, type MenuEntry } from '../menu';
import { matchesShortcut } from '../shortcuts/keys';
import { displayTitle } from '../notebook/text';
import { OffsetRow } from '../reminders/OffsetRow';
import { readOffsets } from '../reminders/registry';
import { minutesOf, normalTime, timeOf } from '../store/times';
import { useCalendarDeps, type CalendarPageDeps } from './context';
import { LAST_MINUTE, MIN_LENGTH } from './grid';
import { resolveOccurrence } from './occurrences';
import { askScope } from './ScopeDialog';
import { defaultRemindersLabel, repeatLabel, SCOPE_DELETE, SCOPE_SAVE, WHOLE_DAY_REMINDERS } from './texts';
import { DEFAULT_COLOR, PALETTE, type EventFields, type Occurrence, type Repeat } from './types';

const MAX_OFFSETS = 5;
const ADD_ORDER = [30, 60, 15, 1440, 0];

interface Form {
  title: string;
  date: string;
  allDay: boolean;
  start: string | null;
  end: string | null;
  repeat: Repeat | null;
  location: string;
  description: string;
  color: string;
  reminders: number[] | null;
  taskId: string | null;
  noteId: string | null;
}

function formOf(source: EventFields & { date: string }): Form {
  const allDay = source.allDay ?? false;
  const start = normalTime(source.start) ?? (allDay ? null : '09:00');
  const end = normalTime(source.end) ?? (start ? timeOf(Math.min((minutesOf(start) ?? 540) + 60, LAST_MINUTE)) : null);
  return {
    title: source.title ?? '',
    date: source.date,
    allDay,
    start,
    end,
    repeat: source.repeat ?? null,
    location: source.location ?? '',
    description: source.description ?? '',
    color: source.color || DEFAULT_COLOR,
    reminders: source.reminders ?? null,
    taskId: source.taskId ?? null,
    noteId: source.noteId ?? null,
  };
}

/** The fields to store: trimmed title, times cleared for a whole day, an end after the start. */
export function finalFields(form: Form): Required<EventFields> {
  let start: string | null = null;
  let end: string | null = null;
  if (!form.allDay) {
    const s = minutesOf(form.start) ?? 9 * 60;
    let e = minutesOf(form.end);
    if (e === null || e <= s) e = Math.min(s + 30, LAST_MINUTE);
    start = timeOf(s);
    end = timeOf(e);
  }
  return {
    title: form.title.trim(),
    date: form.date,
    allDay: form.allDay,
    start,
    end,
    location: form.location.trim(),
    description: form.description.trim() ? form.description : '',
    color: form.color,
    reminders: form.reminders,
    taskId: form.taskId,
    noteId: form.noteId,
    repeat: form.repeat,
  };
}

/** Only what differs from the occurrence. */
function changedFields(occ: Occurrence, fields: Required<EventFields>): EventFields {
  const out: EventFields = {};
  for (const [key, value] of Object.entries(fields) as [keyof EventFields, unknown][])
    if (JSON.stringify(occ[key]) !== JSON.stringify(value)) (out as Record<string, unknown>)[key] = value;
  return out;
}

/** The first of 30, 60, 15, 1440 and 0 minutes not yet in the list (60 when all are). */
export function nextOffset(list: readonly number[]): number {
  return ADD_ORDER.find((m) => !list.includes(m)) ?? 60;
}

const sortOffsets = (list: readonly number[]) => [...new Set(list)].sort((a, b) => b - a).slice(0, MAX_OFFSETS);

interface PickerItem {
  id: string;
  label: string;
  hint?: string;
  /** The text a query is matched against. */
  search: string;
}

/** A menu with a search field over a list, most relevant first once something is typed. */
function openPicker(
  at: DOMRect,
  options: { placeholder: string; empty: string; items: () => PickerItem[]; pick(id: string): void },
): void {
  let query = '';
  const candidates = () => {
    const all = options.items();
    const ranked = query.trim()
      ? all
          .map((item) => ({ item, score: matchScore(query, item.search) }))
          .filter((x) => x.score > 0)
          .sort((a, b) => b.score - a.score)
          .map((x) => x.item)
      : all;
    return ranked.slice(0, 60);
  };
  openMenu(
    () => {
      const list = candidates();
      return [
        {
          kind: 'input',
          placeholder: options.placeholder,
          onChange: (text) => void (query = text),
          onSubmit: () => {
            const first = candidates()[0];
            if (first) options.pick(first.id);
          },
        },
        ...(list.length
          ? list.map((item): MenuEntry => ({
              kind: 'item',
              label: item.label,
              hint: item.hint,
              run: () => options.pick(item.id),
            }))
          : [{ kind: 'label', text: options.empty } as MenuEntry]),
      ];
    },
    { x: at.left, y: at.bottom + 4 },
  );
}

/** A link of the event: its chip (opens it, "Tirar vínculo"), or the button that picks one. */
function LinkSlot(props: {
  kind: string;
  title: string | undefined;
  onOpen(): void;
  onRemove(): void;
  onPick(at: DOMRect): void;
}) {
  if (props.title === undefined)
    return (
      <button type="button" className="button" onClick={(e) => props.onPick(e.currentTarget.getBoundingClientRect())}>
        {props.kind}
      </button>
    );
  return (
    <span className="cp-link-chip">
      <span className="cp-link-kind">{props.kind}</span>
      <button type="button" className="cp-link-open" onClick={props.onOpen}>
        {props.title}
      </button>
      <button
        type="button"
        className="cp-link-remove"
        aria-label="Tirar vínculo"
        title="Tirar vínculo"
        onClick={props.onRemove}
      >
        ×
      </button>
    </span>
  );
}

function Field({ label, children, wide }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <label className={`cp-field${wide ? ' is-wide' : ''}`}>
      <span className="cp-field-label">{label}</span>
      {children}
    </label>
  );
}

export function EventDialog() {
  const deps = useCalendarDeps();
  const { calendar } = deps;
  const editor = useStore(calendar, (s) => s.editor);
  const events = useStore(calendar, (s) => s.events);
  const occurrence = useMemo(
    () => (editor && 'occId' in editor ? resolveOccurrence(events, editor.occId) : null),
    [editor, events],
  );
  const gone = !!editor && 'occId' in editor && !occurrence;
  useEffect(() => {
    // Deleted elsewhere (another computer, the menu): nothing left to edit.
    if (gone) calendar.getState().closeEditor();
  }, [gone, calendar]);
  if (!editor || gone) return null;
  const key = 'occId' in editor ? editor.occId : `new:${JSON.stringify(editor.draft)}`;
  return <EventForm key={key} deps={deps} occurrence={occurrence} draft={'draft' in editor ? editor.draft : null} />;
}

function EventForm({
  deps,
  occurrence,
  draft,
}: {
  deps: CalendarPageDeps;
  occurrence: Occurrence | null;
  draft: EventFields | null;
}) {
  const { calendar, main, notebook } = deps;
  const [form, setForm] = useState<Form>(() =>
    formOf(occurrence ?? { ...(draft ?? {}), date: draft?.date ?? todayKey() }),
  );
  const settings = useStore(main, (s) => s.settings);
  const tasks = useStore(main, (s) => s.tasks);
  const clients = useStore(main, (s) => s.clients);
  const notes = useStore(notebook, (s) => s.notes);
  const defaults = useMemo(() => readOffsets(settings), [settings]);
  const title = useRef<HTMLInputElement>(null);
  const set = (patch: Partial<Form>) => setForm((f) => ({ ...f, ...patch }));
  const close = () => calendar.getState().closeEditor();

  useEffect(() => {
    if (!occurrence) title.current?.focus();
  }, [occurrence]);

  /** Saves; false when the user cancelled the scope question and the dialog stays. */
  const save = async (): Promise<boolean> => {
    const fields = finalFields(form);
    if (!occurrence) {
      calendar.getState().create(fields);
      close();
      return true;
    }
    const changes = changedFields(occurrence, fields);
    if (!Object.keys(changes).length) {
      close();
      return true;
    }
    let scope: 'one' | 'all' = 'one';
    if (occurrence.series) {
      if ('repeat' in changes) scope = 'all';
      else {
        const asked = await askScope(SCOPE_SAVE);
        if (!asked) return false;
        scope = asked;
      }
    }
    calendar.getState().saveOccurrence(occurrence, changes, scope);
    close();
    return true;
  };

  const remove = async () => {
    if (!occurrence) return;
    let scope: 'one' | 'all' = 'one';
    if (occurrence.series) {
      const asked = await askScope(SCOPE_DELETE);
      if (!asked) return;
      scope = asked;
    }
    close();
    calendar.getState().deleteOccurrence(occurrence, scope);
  };

  const setStart = (text: string) => {
    const start = normalTime(text);
    if (!start) return set({ start: text || null });
    const s = minutesOf(start)!;
    const length = Math.max(MIN_LENGTH, (minutesOf(form.end) ?? s + 60) - (minutesOf(form.start) ?? s));
    set({ start, end: timeOf(Math.min(s + length, LAST_MINUTE)) });
  };

  const setAllDay = (allDay: boolean) => {
    if (allDay || (normalTime(form.start) && normalTime(form.end))) set({ allDay });
    else set({ allDay, start: '09:00', end: '10:00' });
  };

  const reminderMode = form.reminders === null ? 'default' : form.reminders.length ? 'custom' : 'none';
  const setReminderMode = (mode: string) =>
    set({
      reminders: mode === 'default' ? null : mode === 'none' ? [] : sortOffsets(defaults.length ? defaults : [60]),
    });
  const setOffset = (i: number, minutes: number) =>
    set({ reminders: sortOffsets((form.reminders ?? []).map((m, j) => (j === i ? minutes : m))) });
  const removeOffset = (i: number) => set({ reminders: (form.reminders ?? []).filter((_, j) => j !== i) });

  /** Opens a linked task or note: the event is saved first. */
  const saveThen = (open: () => void) =>
    void save().then((saved) => {
      if (saved) open();
    });

  const clientName = (id: string | null) => (id ? (clients.find((c) => c.id === id)?.name ?? '') : '');

  const pickTask = (at: DOMRect) =>
    openPicker(at, {
      placeholder: 'Buscar tarefa',
      empty: 'Nenhuma tarefa encontrada',
      items: () =>
        tasks
          .filter((t) => !t.archivedAt)
          .sort((a, b) => b.updatedAt - a.updatedAt)
          .map((t) => ({
            id: t.id,
            label: t.title,
            hint: clientName(t.clientId),
            search: `${t.title} ${clientName(t.clientId)}`,
          })),
      pick: (taskId) => set({ taskId }),
    });

  const pickNote = (at: DOMRect) =>
    openPicker(at, {
      placeholder: 'Buscar nota',
      empty: 'Nenhuma nota encontrada',
      items: () =>
        [...notes]
          .sort((a, b) => b.updatedAt - a.updatedAt)
          .map((n) => ({ id: n.id, label: displayTitle(n), search: `${displayTitle(n)} ${n.text.slice(0, 400)}` })),
      pick: (noteId) => set({ noteId }),
    });

  const linkedTask = form.taskId ? tasks.find((t) => t.id === form.taskId) : undefined;
  const linkedNote = form.noteId ? notes.find((n) => n.id === form.noteId) : undefined;

  return (
    <div className="overlay is-tall" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div
        className="dialog cp-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={occurrence ? 'Evento' : 'Novo evento'}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && !e.defaultPrevented) {
            e.preventDefault();
            e.stopPropagation();
            close();
          } else if (matchesShortcut(e, 'calendar.save')) {
            e.preventDefault();
            void save();
          }
        }}
      >
        <div className="dialog-header">
          <h2 className="dialog-title">
            {occurrence ? 'Evento' : 'Novo evento'}
            {occurrence?.series && <span className="cp-badge">Repetido</span>}
          </h2>
          <button type="button" className="dialog-close" aria-label="Fechar" onClick={close}>
            ×
          </button>
        </div>
        <div className="dialog-body cp-form">
          <input
            ref={title}
            className="cp-title-input"
            placeholder="Título do evento"
            aria-label="Título do evento"
            value={form.title}
            onChange={(e) => set({ title: e.target.value })}
          />
          <div className="cp-when">
            <input
              type="date"
              className="cp-input"
              aria-label="Data"
              value={form.date}
              onChange={(e) => e.target.value && set({ date: e.target.value })}
            />
            {!form.allDay && (
              <>
                <input
                  type="time"
                  className="cp-input"
                  aria-label="Início"
                  title="Início"
                  value={form.start ?? ''}
                  onChange={(e) => setStart(e.target.value)}
                />
                <span className="cp-until">até</span>
                <input
                  type="time"
                  className="cp-input"
                  aria-label="Fim"
                  title="Fim"
                  value={form.end ?? ''}
                  onChange={(e) => set({ end: e.target.value || null })}
                />
              </>
            )}
            <span className="cp-switch">
              <Switch label="Dia inteiro" checked={form.allDay} onChange={setAllDay} />
              <span>Dia inteiro</span>
            </span>
          </div>
          <Field label="Repetir">
            <select
              className="cp-input"
              value={form.repeat ?? ''}
              onChange={(e) => set({ repeat: (e.target.value || null) as Repeat | null })}
            >
              {([null, 'daily', 'weekly', 'monthly'] as const).map((r) => (
                <option key={r ?? ''} value={r ?? ''}>
                  {repeatLabel(r, form.date)}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Local">
            <input
              className="cp-input"
              placeholder="Onde (opcional)"
              value={form.location}
              onChange={(e) => set({ location: e.target.value })}
            />
          </Field>
          <Field label="Descrição" wide>
            <textarea
              className="cp-input cp-description"
              placeholder="Descrição (opcional)"
              rows={3}
              value={form.description}
              onChange={(e) => set({ description: e.target.value })}
            />
          </Field>
          <div className="cp-field">
            <span className="cp-field-label">Cor</span>
            <div className="cp-colours" role="radiogroup" aria-label="Cor">
              {PALETTE.map((p) => (
                <button
                  key={p.color}
                  type="button"
                  role="radio"
                  aria-checked={form.color === p.color}
                  aria-label={p.name}
                  title={p.name}
                  className={`cp-colour${form.color === p.color ? ' is-on' : ''}`}
                  style={{ background: p.color }}
                  onClick={() => set({ color: p.color })}
                />
              ))}
            </div>
          </div>
          <div className="cp-field is-wide">
            <span className="cp-field-label">Lembretes</span>
            <select
              className="cp-input"
              aria-label="Lembretes"
              value={reminderMode}
              onChange={(e) => setReminderMode(e.target.value)}
            >
              <option value="default">{defaultRemindersLabel(defaults)}</option>
              <option value="custom">Escolher para este evento</option>
              <option value="none">Sem lembrete</option>
            </select>
            {reminderMode === 'custom' && (
              <div className="cp-offsets">
                {form.reminders!.map((m, i) => (
                  <OffsetRow
                    key={`${i}:${m}`}
                    minutes={m}
                    of="do início"
                    onChange={(next) => setOffset(i, next)}
                    onRemove={() => removeOffset(i)}
                  />
                ))}
                <button
                  type="button"
                  className="button cp-add-offset"
                  disabled={form.reminders!.length >= MAX_OFFSETS}
                  onClick={() => set({ reminders: sortOffsets([...form.reminders!, nextOffset(form.reminders!)]) })}
                >
                  Adicionar tempo
                </button>
              </div>
            )}
            {form.allDay && reminderMode !== 'none' && <p className="cp-hint">{WHOLE_DAY_REMINDERS}</p>}
          </div>
          <div className="cp-field is-wide">
            <span className="cp-field-label">Vínculo</span>
            <div className="cp-links">
              <LinkSlot
                kind="Tarefa"
                title={linkedTask?.title}
                onOpen={() => linkedTask && saveThen(() => main.getState().openTask(linkedTask.id))}
                onRemove={() => set({ taskId: null })}
                onPick={pickTask}
              />
              <LinkSlot
                kind="Nota"
                title={linkedNote && displayTitle(linkedNote)}
                onOpen={() => linkedNote && saveThen(() => notebook.getState().openNote(linkedNote.id))}
                onRemove={() => set({ noteId: null })}
                onPick={pickNote}
              />
            </div>
          </div>
        </div>
        <div className="dialog-actions cp-actions">
          {occurrence && (
            <>
              <button type="button" className="button is-danger" onClick={() => void remove()}>
                Excluir
              </button>
              <button
                type="button"
                className="button"
                onClick={() => {
                  close();
                  calendar.getState().duplicate(occurrence);
                }}
              >
                Duplicar
              </button>
            </>
          )}
          <span className="cp-actions-gap" />
          <button type="button" className="button" onClick={close}>
            Cancelar
          </button>
          <button type="button" className="button is-primary" onClick={() => void save()}>
            {occurrence ? 'Salvar' : 'Criar evento'}
          </button>
        </div>
      </div>
    </div>
  );
}
