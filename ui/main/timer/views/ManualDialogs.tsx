// "Adicionar tempo" / "Editar tempo manual" and "Ajustar sessão". One dialog at a time,
// opened from anywhere (the panel, the task menu, a list) through `DialogHost`.

import { useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';

import { dateTimeLabel, dayKey, longDate, timeLabel } from '../../../shared/format';
import { ConfirmDialog } from '../../catalogues/ConfirmDialog';
import type { Session } from '../../store/types';
import {
  checkEntry,
  editEntryForm,
  entryDuration,
  intervalLabel,
  largestFreeGap,
  manualTexts as T,
  newEntryForm,
  programChoices,
  readAdjust,
  type EntryForm,
  type EntryKind,
  type Interval,
  type Overlap,
} from '../manual';
import type { ManualTime } from '../manual-store';
import type { TimerStore } from '../engine';

export type OpenDialog =
  | { kind: 'add'; taskId: string; preset?: Interval }
  | { kind: 'edit'; sessionId: string }
  | { kind: 'adjust'; sessionId: string };

/** Which dialog is open; a tiny store of its own so any caller can open one. */
export function createDialogState() {
  let open: OpenDialog | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => open,
    set(next: OpenDialog | null) {
      open = next;
      for (const l of listeners) l();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
export type DialogState = ReturnType<typeof createDialogState>;

interface HostProps {
  state: DialogState;
  store: TimerStore;
  manual: ManualTime;
  clock: () => number;
}

export function DialogHost({ state, store, manual, clock }: HostProps) {
  const open = useSyncExternalStore(state.subscribe, state.get);
  if (!open) return null;
  const close = () => state.set(null);
  if (open.kind === 'adjust') {
    const session = store.getState().sessions.find((s) => s.id === open.sessionId);
    if (!session) return null;
    return (
      <AdjustDialog
        key={session.id}
        session={session}
        store={store}
        manual={manual}
        close={close}
        addManual={(preset) => state.set({ kind: 'add', taskId: session.taskId, preset })}
      />
    );
  }
  const session =
    open.kind === 'edit' ? (store.getState().sessions.find((s) => s.id === open.sessionId) ?? null) : null;
  if (open.kind === 'edit' && !session) return null;
  return (
    <EntryDialog
      key={open.kind === 'edit' ? open.sessionId : `${open.taskId}|${open.preset?.start ?? ''}`}
      taskId={session?.taskId ?? (open.kind === 'add' ? open.taskId : '')}
      session={session}
      preset={open.kind === 'add' ? open.preset : undefined}
      store={store}
      manual={manual}
      clock={clock}
      close={close}
    />
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="mt-field">
      <span className="mt-field-label">{label}</span>
      {children}
    </label>
  );
}

function Frame(props: { title: string; close: () => void; children: ReactNode; label?: string }) {
  return (
    <div className="overlay mt-overlay" onMouseDown={(e) => e.target === e.currentTarget && props.close()}>
      <div
        className="dialog mt-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={props.label ?? props.title}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && !e.defaultPrevented) {
            e.preventDefault();
            e.stopPropagation();
            props.close();
          }
        }}
      >
        <div className="dialog-header">
          <h2 className="dialog-title">{props.title}</h2>
          <button type="button" className="dialog-close" aria-label="Fechar" onClick={props.close}>
            ×
          </button>
        </div>
        {props.children}
      </div>
    </div>
  );
}

function Choice<V extends string>(props: {
  label: string;
  value: V;
  options: readonly (readonly [V, string])[];
  onChange: (v: V) => void;
}) {
  return (
    <div className="mt-field">
      <span className="mt-field-label">{props.label}</span>
      <div className="mt-segmented" role="radiogroup" aria-label={props.label}>
        {props.options.map(([value, text]) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={props.value === value}
            className={props.value === value ? 'is-on' : ''}
            onClick={() => props.onChange(value)}
          >
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function overlapWhen(o: Overlap, withDate: boolean): string {
  return withDate ? `${dateTimeLabel(o.start)}–${timeLabel(o.end)}` : intervalLabel(o);
}

interface EntryProps {
  taskId: string;
  session: Session | null;
  preset?: Interval;
  store: TimerStore;
  manual: ManualTime;
  clock: () => number;
  close: () => void;
}

function EntryDialog({ taskId, session, preset, store, manual, clock, close }: EntryProps) {
  const [form, setForm] = useState<EntryForm>(() => (session ? editEntryForm(session) : newEntryForm(clock(), preset)));
  const [kind, setKind] = useState<EntryKind>(session && session.activeMs > 0 ? 'program' : 'support');
  const [program, setProgram] = useState(session?.program ?? '');
  const [note, setNote] = useState(session?.note ?? '');
  const [overlaps, setOverlaps] = useState<Overlap[] | null>(null);
  const [confirming, setConfirming] = useState(false);
  const { settings, programs } = store.getState();
  const choices = useMemo(
    () => programChoices(settings, programs, session?.program ?? null),
    [settings, programs, session],
  );
  const check = checkEntry(form, clock());
  const set = (patch: Partial<EntryForm>) => {
    setOverlaps(null);
    setForm((f) => ({ ...f, ...patch }));
  };

  function commit(interval: Interval, hasClock: boolean, cut: boolean) {
    const entry = { taskId, ...interval, hasClock, kind, program: program || null, note };
    const toast = store.getState().showToast;
    if (session) manual.editManual(session.id, entry);
    else manual.addManual(entry);
    if (cut) toast(T.cutTo(intervalLabel(interval)));
    else toast(session ? T.updated : T.added(entryDuration(interval)));
    close();
  }

  function save() {
    if (!check.ok) return;
    if (check.hasClock) {
      const found = manual.overlaps(check.start, check.end, session?.id ?? null);
      if (found.length > 0) {
        setOverlaps(found);
        return;
      }
    }
    commit(check, check.hasClock, false);
  }

  const gap = check.ok && overlaps ? largestFreeGap(check.start, check.end, overlaps) : null;
  const entryDay = check.ok ? dayKey(new Date(check.start)) : '';
  const withDate =
    !!overlaps &&
    overlaps.some((o) => dayKey(new Date(o.start)) !== entryDay || dayKey(new Date(o.end - 1)) !== entryDay);

  return (
    <Frame title={session ? T.editTitle : T.addTitle} close={close}>
      <div className="dialog-body mt-form">
        <Choice
          label={T.howLabel}
          value={form.mode}
          options={[
            ['range', T.modeRange],
            ['duration', T.modeDuration],
          ]}
          onChange={(mode) => set({ mode })}
        />
        <div className="mt-row">
          <Field label={T.date}>
            <input
              type="date"
              className="mt-input"
              max={dayKey(new Date(clock()))}
              value={form.date}
              onChange={(e) => set({ date: e.target.value })}
            />
          </Field>
          {form.mode === 'range' ? (
            <>
              <Field label={T.start}>
                <input
                  type="time"
                  className="mt-input"
                  value={form.start}
                  onChange={(e) => set({ start: e.target.value })}
                />
              </Field>
              <Field label={T.end}>
                <input
                  type="time"
                  className="mt-input"
                  value={form.end}
                  onChange={(e) => set({ end: e.target.value })}
                />
              </Field>
            </>
          ) : (
            <Field label={T.duration}>
              <input
                className="mt-input"
                placeholder={T.durationPlaceholder}
                value={form.duration}
                autoFocus
                onChange={(e) => set({ duration: e.target.value })}
              />
            </Field>
          )}
        </div>
        {form.mode === 'duration' && <p className="mt-hint">{T.noClockHint}</p>}
        <Choice
          label={T.kindLabel}
          value={kind}
          options={[
            ['program', T.kindProgram],
            ['support', T.kindSupport],
          ]}
          onChange={setKind}
        />
        <Field label={T.programLabel}>
          <select className="mt-input" value={program} onChange={(e) => setProgram(e.target.value)}>
            <option value="">{T.noProgram}</option>
            {choices.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </Field>
        <Field label={T.note}>
          <input
            className="mt-input"
            placeholder={T.notePlaceholder}
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
        </Field>
        {overlaps && check.ok && (
          <div className="mt-overlaps" role="alert" ref={(el) => el?.scrollIntoView?.({ block: 'nearest' })}>
            <p className="mt-overlaps-title">{T.overlapTitle}</p>
            <ul>
              {overlaps.map((o, i) => (
                <li key={i}>
                  <span className="mt-overlap-task">{o.title}</span>
                  <span className="mt-overlap-when">{overlapWhen(o, withDate)}</span>
                </li>
              ))}
            </ul>
            <div className="mt-overlaps-actions">
              <button type="button" className="button" onClick={() => setOverlaps(null)}>
                {T.back}
              </button>
              <button
                type="button"
                className="button"
                disabled={!gap}
                title={gap ? T.keeps(intervalLabel(gap)) : T.cutNone}
                onClick={() => gap && commit(gap, true, true)}
              >
                {T.cut}
              </button>
              <button type="button" className="button is-primary" onClick={() => commit(check, true, false)}>
                {T.saveAnyway}
              </button>
            </div>
          </div>
        )}
      </div>
      <div className="dialog-actions mt-actions">
        <span className={`mt-summary${check.ok ? '' : ' is-error'}`} role="status">
          {check.ok ? entryDuration(check) : check.error}
        </span>
        {session && (
          <button type="button" className="button mt-delete" onClick={() => setConfirming(true)}>
            {T.delete}
          </button>
        )}
        <button type="button" className="button" onClick={close}>
          {T.cancel}
        </button>
        {!overlaps && (
          <button type="button" className="button is-primary" disabled={!check.ok} onClick={save}>
            {T.save}
          </button>
        )}
      </div>
      {confirming && session && (
        <ConfirmDialog
          text={T.confirmDelete}
          onCancel={() => setConfirming(false)}
          onConfirm={() => {
            manual.deleteManual(session.id);
            store.getState().showToast(T.deleted);
            close();
          }}
        />
      )}
    </Frame>
  );
}

interface AdjustProps {
  session: Session;
  store: TimerStore;
  manual: ManualTime;
  close: () => void;
  addManual: (preset: Interval) => void;
}

function AdjustDialog({ session, store, manual, close, addManual }: AdjustProps) {
  const [start, setStart] = useState<string | null>(null);
  const [end, setEnd] = useState<string | null>(null);
  const reading = readAdjust(session, {
    start: start ?? '',
    end: end ?? '',
    startTouched: start !== null,
    endTouched: end !== null,
  });
  const kept = reading.kept;
  const error = !reading.typed ? T.missingTime : !kept ? T.emptyKept : null;

  function apply() {
    if (kept && reading.changed) manual.trimSession(session.id, kept.start, kept.end);
  }

  return (
    <Frame title={T.adjustTitle} close={close}>
      <div className="dialog-body mt-form">
        <p className="dialog-text">
          {T.adjustIntro(
            longDate(session.startedAt),
            intervalLabel({ start: session.startedAt, end: session.endedAt }),
          )}
        </p>
        <div className="mt-row">
          <Field label={T.start}>
            <input
              type="time"
              className="mt-input"
              value={start ?? timeLabel(session.startedAt)}
              onChange={(e) => setStart(e.target.value)}
            />
          </Field>
          <Field label={T.end}>
            <input
              type="time"
              className="mt-input"
              value={end ?? timeLabel(session.endedAt)}
              onChange={(e) => setEnd(e.target.value)}
            />
          </Field>
        </div>
        {reading.outside.map((stretch) => (
          <div key={stretch.start} className="mt-outside">
            <p>{T.outside(intervalLabel(stretch), entryDuration(stretch))}</p>
            <button
              type="button"
              className="button"
              onClick={() => {
                apply();
                addManual(stretch);
              }}
            >
              {T.addAsManual}
            </button>
          </div>
        ))}
      </div>
      <div className="dialog-actions mt-actions">
        <span className={`mt-summary${error ? ' is-error' : ''}`} role="status">
          {error ?? (kept && reading.changed ? T.keeps(intervalLabel(kept)) : T.noChange)}
        </span>
        <button type="button" className="button" onClick={close}>
          {T.cancel}
        </button>
        <button
          type="button"
          className="button is-primary"
          disabled={!!error || !reading.changed}
          onClick={() => {
            apply();
            store.getState().showToast(T.adjusted);
            close();
          }}
        >
          {T.save}
        </button>
      </div>
    </Frame>
  );
}
