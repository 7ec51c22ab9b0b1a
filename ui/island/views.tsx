// What each shape of the pill holds. These draw what they are given and report what the user
// does; the island keeps the state.

import type { MouseEvent, RefObject } from 'react';

import markUrl from '../shared/mark.svg';
import type { IslandAction } from '../main/island/actions';
import type { IslandState } from '../main/island/state';
import type { TrailEntry } from '../main/timer/types';
import { hoursClock, shortDuration } from '../shared/format';
import { isCounting, SEGMENT_COLORS } from '../shared/timer-words';
import type { Anchor, FormField } from './pill';
import { detailText, islandTexts as T, MODE_CHIPS, modeTooltip, slaPair, taskLine } from './texts';

/** The dot while nothing runs. */
const INACTIVE_DOT = '#5c6068';

export type Send = (action: IslandAction) => void;

/** The button's box, in page coordinates: what its drop-down opens under. */
export const anchorOf = (e: MouseEvent<HTMLElement>): Anchor => {
  const r = e.currentTarget.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

/**
 * The dot pulses in step with the clock: dimmed on odd seconds while the time counts. An
 * animation between the beats would redraw the whole translucent window every frame, which
 * without a GPU costs a large share of a core for as long as a timer runs.
 */
function Dot({ kind, sessionMs }: { kind: IslandState['segKind']; sessionMs: number }) {
  const dim = isCounting(kind) && Math.floor(sessionMs / 1000) % 2 === 1;
  return (
    <span
      className={dim ? 'isl-dot is-dim' : 'isl-dot'}
      style={{ background: SEGMENT_COLORS[kind] }}
      aria-hidden="true"
    />
  );
}

function Trail({ trail }: { trail: readonly TrailEntry[] }) {
  return (
    <span className="isl-trail" aria-hidden="true">
      {trail
        .filter((t) => t.ms > 0)
        .map((t, i) => (
          <span key={i} style={{ flexGrow: t.ms, background: SEGMENT_COLORS[t.kind] }} />
        ))}
    </span>
  );
}

function CompactExtra({ s }: { s: IslandState }) {
  if (s.extra === 'client') {
    if (!s.clientName) return null;
    return (
      <span className="isl-extra isl-client">
        <span className="isl-swatch" style={{ background: s.clientColor ?? undefined }} aria-hidden="true" />
        <span className="isl-ellipsis">{s.clientName}</span>
      </span>
    );
  }
  if (s.extra === 'focus') return <Trail trail={s.trail} />;
  const sla = slaPair(s);
  if (!sla) return null;
  return (
    <span className="isl-extra isl-sla" title={T.slaTip}>
      <span>
        <span className={sla.over ? 'is-over' : undefined}>{sla.task}</span>/{sla.typical}
      </span>
    </span>
  );
}

export function CompactView({ s, send }: { s: IslandState; send: Send }) {
  if (s.running && s.idleNotice) {
    const idle = shortDuration(s.idleNotice.ms);
    return (
      <div className="isl-compact is-asking">
        <span className="isl-ask isl-ellipsis">{T.restoreAsk}</span>
        <button
          type="button"
          className="isl-btn isl-btn-accent isl-btn-small"
          title={T.restoreTip(idle)}
          onClick={() => send({ type: 'restoreIdle' })}
        >
          {T.restoreShort(idle)}
        </button>
      </div>
    );
  }
  if (s.running)
    return (
      <div className="isl-compact">
        <Dot kind={s.segKind} sessionMs={s.sessionMs} />
        <span className="isl-clock">{hoursClock(s.sessionMs)}</span>
        <CompactExtra s={s} />
      </div>
    );
  return (
    <div className="isl-compact">
      <img className="isl-logo" src={markUrl} alt="" />
      <span className="isl-brand">{T.brand}</span>
      <span className="isl-muted">{T.stopped}</span>
    </div>
  );
}

const PlusIcon = () => (
  <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
    <path d="M8 3v10M3 8h10" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" fill="none" />
  </svg>
);
const OpenIcon = () => (
  <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
    <path
      d="M9 3h4v4M13 3 7.5 8.5M11.5 9.5V12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V5.5a1 1 0 0 1 1-1h2.5"
      stroke="currentColor"
      strokeWidth="1.4"
      strokeLinecap="round"
      strokeLinejoin="round"
      fill="none"
    />
  </svg>
);
export const Chevron = () => (
  <svg className="isl-chevron" viewBox="0 0 10 10" width="8" height="8" aria-hidden="true">
    <path d="m2 3.5 3 3 3-3" stroke="currentColor" strokeWidth="1.4" fill="none" strokeLinecap="round" />
  </svg>
);

function IconButton({ label, onClick, children }: { label: string; onClick(): void; children: JSX.Element }) {
  return (
    <button type="button" className="isl-btn isl-btn-icon" title={label} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}

export interface ExpandedProps {
  s: IslandState;
  send: Send;
  onNewTask(): void;
  modeOpen: boolean;
  onModeChip(anchor: Anchor): void;
}

export function ExpandedView({ s, send, onNewTask, modeOpen, onModeChip }: ExpandedProps) {
  if (!s.running)
    return (
      <div className="isl-expanded">
        <div className="isl-head">
          <span className="isl-dot" style={{ background: INACTIVE_DOT }} aria-hidden="true" />
          <span className="isl-title">{T.nothing}</span>
        </div>
        <div className="isl-line isl-ellipsis">
          {s.lastTask ? T.lastPrefix + taskLine(s.lastTask.typeName, s.lastTask.title) : T.noLast}
        </div>
        <div className="isl-actions">
          {s.lastTask && (
            <button
              type="button"
              className="isl-btn isl-btn-accent"
              title={T.resumeTip}
              onClick={() => send({ type: 'start', taskId: s.lastTask!.id })}
            >
              {T.resume}
            </button>
          )}
          <button type="button" className="isl-btn" onClick={onNewTask}>
            {T.newTask}
          </button>
          <span className="isl-grow" />
          <IconButton label={T.openApp} onClick={() => send({ type: 'open' })}>
            <OpenIcon />
          </IconButton>
        </div>
      </div>
    );
  const idle = s.idleNotice ? shortDuration(s.idleNotice.ms) : null;
  return (
    <div className="isl-expanded">
      <div className="isl-head">
        <Dot kind={s.segKind} sessionMs={s.sessionMs} />
        <span className="isl-title isl-ellipsis">{taskLine(s.typeName, s.title)}</span>
        <span className="isl-clock">{hoursClock(s.sessionMs)}</span>
      </div>
      {idle !== null ? (
        <div className="isl-line isl-restore">
          <span className="isl-ellipsis">{T.restoreLine(idle)}</span>
          <span className="isl-grow" />
          <button
            type="button"
            className="isl-btn isl-btn-accent isl-btn-small"
            onClick={() => send({ type: 'restoreIdle' })}
          >
            {T.restoreYes}
          </button>
          <button type="button" className="isl-btn isl-btn-small" onClick={() => send({ type: 'dismissIdle' })}>
            {T.restoreNo}
          </button>
        </div>
      ) : (
        <div className="isl-line">
          <span className="isl-ellipsis" title={`${s.label} · ${detailText(s)}`}>
            {s.label} · {detailText(s)}
          </span>
          {s.extra === 'focus' && <Trail trail={s.trail} />}
          <span className="isl-grow" />
          <button
            type="button"
            className={modeOpen ? 'isl-chip is-open' : 'isl-chip'}
            role="combobox"
            aria-expanded={modeOpen}
            aria-haspopup="listbox"
            title={modeTooltip(s)}
            onClick={(e) => onModeChip(anchorOf(e))}
          >
            {MODE_CHIPS[s.countMode]}
            <Chevron />
          </button>
        </div>
      )}
      <div className="isl-actions">
        <button type="button" className="isl-btn" onClick={() => send({ type: 'toggle' })}>
          {T.pause}
        </button>
        <button type="button" className="isl-btn" title={T.reviewTip} onClick={() => send({ type: 'review' })}>
          {T.review}
        </button>
        <button type="button" className="isl-btn isl-btn-accent" onClick={() => send({ type: 'done' })}>
          {T.done}
        </button>
        <span className="isl-grow" />
        <IconButton label={T.newTask} onClick={onNewTask}>
          <PlusIcon />
        </IconButton>
        <IconButton label={T.openTask} onClick={() => send({ type: 'open', taskId: s.taskId })}>
          <OpenIcon />
        </IconButton>
      </div>
    </div>
  );
}

export interface FormValues {
  title: string;
  clientId: string | null;
  typeId: string | null;
  programExe: string | null;
}

/** The form as it opens: an empty name and the first program, which most tasks are done in. */
export const freshForm = (s: IslandState): FormValues => ({
  title: '',
  clientId: null,
  typeId: null,
  programExe: s.lists.programs[0]?.exe ?? null,
});

/** A drop-down's choices: "none" first, then the list. */
export function fieldChoices(
  s: IslandState,
  field: FormField,
): Array<{ value: string | null; label: string; color?: string }> {
  switch (field) {
    case 'client':
      return [
        { value: null, label: T.form.noClient },
        ...s.lists.clients.map((c) => ({ value: c.id, label: c.name, color: c.color })),
      ];
    case 'type':
      return [{ value: null, label: T.form.noType }, ...s.lists.types.map((t) => ({ value: t.id, label: t.name }))];
    case 'program':
      return [
        { value: null, label: T.form.noProgram },
        ...s.lists.programs.map((p) => ({ value: p.exe, label: p.name })),
      ];
  }
}

export const FIELD_VALUE = { client: 'clientId', type: 'typeId', program: 'programExe' } as const;
export const FIELD_LABEL = { client: T.form.client, type: T.form.type, program: T.form.program } as const;

export interface FormProps {
  s: IslandState;
  values: FormValues;
  openField: FormField | null;
  nameRef: RefObject<HTMLInputElement>;
  onTitle(title: string): void;
  onField(field: FormField, anchor: Anchor): void;
  onCancel(): void;
  onCreate(start: boolean): void;
}

export function FormView({ s, values, openField, nameRef, onTitle, onField, onCancel, onCreate }: FormProps) {
  return (
    <div className="isl-form">
      <div className="isl-form-title">{T.form.title}</div>
      <input
        ref={nameRef}
        className="isl-input"
        placeholder={T.form.name}
        aria-label={T.form.name}
        value={values.title}
        onChange={(e) => onTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onCreate(false);
          }
        }}
      />
      <div className="isl-fields">
        {(['client', 'type', 'program'] as const).map((field) => {
          const choice = fieldChoices(s, field).find((c) => c.value === values[FIELD_VALUE[field]]);
          return (
            <button
              key={field}
              type="button"
              className={openField === field ? 'isl-chip isl-field is-open' : 'isl-chip isl-field'}
              role="combobox"
              aria-label={FIELD_LABEL[field]}
              aria-expanded={openField === field}
              aria-haspopup="listbox"
              title={FIELD_LABEL[field]}
              onClick={(e) => onField(field, anchorOf(e))}
            >
              {choice?.color && <span className="isl-swatch" style={{ background: choice.color }} aria-hidden="true" />}
              <span className="isl-ellipsis">{choice?.label ?? ''}</span>
              <Chevron />
            </button>
          );
        })}
      </div>
      <div className="isl-actions">
        <span className="isl-grow" />
        <button type="button" className="isl-btn" onClick={onCancel}>
          {T.form.cancel}
        </button>
        <button type="button" className="isl-btn" onClick={() => onCreate(false)}>
          {T.form.create}
        </button>
        <button
          type="button"
          className="isl-btn isl-btn-accent"
          title={T.form.createAndStartTip}
          onClick={() => onCreate(true)}
        >
          {T.form.createAndStart}
        </button>
      </div>
    </div>
  );
}
