// The island document: the pill drawn from the state the main window sends, and the user's
// gestures turned into actions for the main window and commands for the native side.

import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type ReactNode } from 'react';

import type { IslandAction } from '../main/island/actions';
import type { IslandState } from '../main/island/state';
import type { Bridge } from '../shared/bridge';
import { ChoiceList, ContextMenu } from './menus';
import { draggedFar, onInteractive, pillReducer, PILL_AT_REST, type FormField } from './pill';
import { hitBox, REDUCED_SPRING_MS, SHAPES, springFrames, SPRING_MS, WINDOW_GEOMETRY, type Shape } from './shapes';
import { contextMenu, islandTexts, modeChoices, NO_STATE, type MenuCommand } from './texts';
import {
  CompactView,
  ExpandedView,
  FIELD_LABEL,
  FIELD_VALUE,
  fieldChoices,
  FormView,
  freshForm,
  type FormValues,
} from './views';

export type IslandBridge = Pick<Bridge, 'invoke' | 'listen' | 'emitTo'>;

/** The island only shows and forwards: a failed command is logged and the pill carries on. */
const logFailure = (what: string) => (e: unknown) => console.error(`${what}:`, e);

/** How long the content of a shape being left stays, fading, after the change. */
const LEAVE_MS = 300;
/** The name field takes the keyboard once the native side let the island have it. */
const FOCUS_NAME_MS = 80;
const SHAPE_ORDER: readonly Shape[] = ['compact', 'expanded', 'form'];

const prefersReducedMotion = () =>
  typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

/** Sets the pill's box and springs to it from wherever the pill is now, even mid-way. */
function usePillShape(shape: Shape) {
  const ref = useRef<HTMLDivElement>(null);
  const shown = useRef<Shape | null>(null);
  const running = useRef<Animation | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const to = SHAPES[shape];
    const first = shown.current === null;
    const same = shown.current === shape;
    shown.current = shape;
    // Read before cancelling: while a spring runs, the computed size is where it is now.
    const now = getComputedStyle(el);
    const from = {
      width: parseFloat(now.width) || to.width,
      height: parseFloat(now.height) || to.height,
      radius: parseFloat(now.borderTopLeftRadius) || to.radius,
    };
    running.current?.cancel();
    running.current = null;
    el.style.width = `${to.width}px`;
    el.style.height = `${to.height}px`;
    el.style.borderRadius = `${to.radius}px`;
    if (first || same || typeof el.animate !== 'function') return;
    running.current = el.animate(springFrames(from, to) as unknown as Keyframe[], {
      duration: prefersReducedMotion() ? REDUCED_SPRING_MS : SPRING_MS,
      easing: 'linear',
    });
  }, [shape]);
  return ref;
}

/** The shapes whose content is still fading out, kept a moment after each change. */
function useLeaving(shape: Shape): readonly Shape[] {
  const [leaving, setLeaving] = useState<readonly Shape[]>([]);
  const previous = useRef(shape);
  const timers = useRef(new Map<Shape, ReturnType<typeof setTimeout>>());
  useLayoutEffect(() => {
    const left = previous.current;
    previous.current = shape;
    if (left === shape) return;
    const pending = timers.current;
    clearTimeout(pending.get(shape));
    pending.delete(shape);
    clearTimeout(pending.get(left));
    pending.set(
      left,
      setTimeout(() => {
        pending.delete(left);
        setLeaving((l) => l.filter((s) => s !== left));
      }, LEAVE_MS),
    );
    setLeaving((l) => [...l.filter((s) => s !== shape && s !== left), left]);
  }, [shape]);
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach((t) => clearTimeout(t));
  }, []);
  return leaving;
}

export function IslandApp({ bridge }: { bridge: IslandBridge }) {
  const [state, setState] = useState<IslandState>(NO_STATE);
  const [pill, dispatch] = useReducer(pillReducer, PILL_AT_REST);
  const [form, setForm] = useState<FormValues>(() => freshForm(NO_STATE));
  const nameRef = useRef<HTMLInputElement>(null);
  const pillRef = usePillShape(pill.shape);
  const leaving = useLeaving(pill.shape);
  const dragFrom = useRef<{ x: number; y: number } | null>(null);

  const send = useCallback(
    (action: IslandAction) => void bridge.emitTo('main', 'island-action', action).catch(logFailure('island-action')),
    [bridge],
  );

  useEffect(() => {
    const stopState = bridge.listen('island-state', (s) => {
      setState(s);
      dispatch({ type: 'state', state: s });
    });
    const stopHover = bridge.listen('island-hover', (over) => dispatch({ type: 'hover', over: over === true }));
    // Ask for the current state once it can be received.
    void stopState.ready.then(() => bridge.emitTo('main', 'island-ready').catch(logFailure('island-ready')));
    return () => {
      stopState();
      stopHover();
    };
  }, [bridge]);

  // The native side learns the window's geometry and the pill's box first; then, told the box
  // again with `resync`, it says afresh whether the pointer is over the pill.
  const shown = useRef<{ shape: Shape; full: boolean } | null>(null);
  const full = pill.popup !== null;
  useEffect(() => {
    const before = shown.current;
    shown.current = { shape: pill.shape, full };
    const hit = (resync: boolean) =>
      bridge.invoke('island_hit', { ...hitBox(pill.shape, full), resync }).catch(logFailure('island_hit'));
    if (!before) {
      void bridge
        .invoke('island_config', { ...WINDOW_GEOMETRY })
        .catch(logFailure('island_config'))
        .then(() => hit(true));
      return;
    }
    if (before.shape === pill.shape && before.full === full) return;
    if (pill.shape === 'form' && before.shape !== 'form') {
      // The form's box first, so that the keyboard arrives at a pill that already takes clicks.
      void hit(false).then(() =>
        bridge.invoke('island_focus_mode', { on: true }).catch(logFailure('island_focus_mode')),
      );
      return;
    }
    if (before.shape === 'form' && pill.shape !== 'form') {
      // Resync: the pointer may still be over the pill the form shrank back to.
      void bridge
        .invoke('island_focus_mode', { on: false })
        .catch(logFailure('island_focus_mode'))
        .then(() => hit(true));
      return;
    }
    void hit(false);
  }, [bridge, pill.shape, full]);

  useEffect(() => {
    if (pill.shape !== 'form') return;
    const t = setTimeout(() => nameRef.current?.focus(), FOCUS_NAME_MS);
    return () => clearTimeout(t);
  }, [pill.shape]);

  const openForm = () => {
    setForm(freshForm(state));
    dispatch({ type: 'openForm' });
  };
  const closeForm = () => dispatch({ type: 'closeForm' });
  const create = (start: boolean) => {
    const title = form.title.trim();
    if (!title) {
      nameRef.current?.focus();
      return;
    }
    send({ type: 'create', title, clientId: form.clientId, typeId: form.typeId, programExe: form.programExe, start });
    closeForm();
  };
  const runCommand = (command: MenuCommand) => {
    dispatch({ type: 'close' });
    if (command.kind === 'action') send(command.action);
    else if (command.kind === 'newTask') openForm();
    else void bridge.invoke('island_recenter').catch(logFailure('island_recenter'));
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      if (pill.popup) dispatch({ type: 'close' });
      else if (pill.shape === 'form') dispatch({ type: 'closeForm' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [pill.popup, pill.shape]);

  // Dragging is the native side's: past a few pixels it takes over and moves the window.
  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const from = dragFrom.current;
      if (!from || !draggedFar(from, { x: e.screenX, y: e.screenY })) return;
      dragFrom.current = null;
      void bridge.invoke('island_drag_start').catch(logFailure('island_drag_start'));
    };
    const forget = () => (dragFrom.current = null);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', forget);
    window.addEventListener('pointercancel', forget);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', forget);
      window.removeEventListener('pointercancel', forget);
    };
  }, [bridge]);

  const view = (shape: Shape): ReactNode => {
    switch (shape) {
      case 'compact':
        return <CompactView s={state} send={send} />;
      case 'expanded':
        return (
          <ExpandedView
            s={state}
            send={send}
            onNewTask={openForm}
            modeOpen={pill.popup?.kind === 'mode'}
            onModeChip={(anchor) =>
              pill.popup?.kind === 'mode'
                ? dispatch({ type: 'close' })
                : dispatch({ type: 'open', popup: { kind: 'mode', anchor } })
            }
          />
        );
      case 'form':
        return (
          <FormView
            s={state}
            values={form}
            openField={pill.popup?.kind === 'field' ? pill.popup.field : null}
            nameRef={nameRef}
            onTitle={(title) => setForm((f) => ({ ...f, title }))}
            onField={(field, anchor) =>
              pill.popup?.kind === 'field' && pill.popup.field === field
                ? dispatch({ type: 'close' })
                : dispatch({ type: 'open', popup: { kind: 'field', field, anchor } })
            }
            onCancel={closeForm}
            onCreate={create}
          />
        );
    }
  };

  const popup = pill.popup;
  const pickField = (field: FormField, value: string | null) => {
    setForm((f) => ({ ...f, [FIELD_VALUE[field]]: value }));
    dispatch({ type: 'close' });
  };

  return (
    <div
      className="isl-page"
      onPointerDown={(e) => {
        // A press outside the open menu closes it, as menus do.
        if (popup && !(e.target as Element).closest?.('.isl-menu, .isl-chip')) dispatch({ type: 'close' });
      }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div
        ref={pillRef}
        className="isl-pill"
        data-shape={pill.shape}
        onPointerDown={(e) => {
          if (e.button !== 0 || state.pinned || onInteractive(e.target)) return;
          dragFrom.current = { x: e.screenX, y: e.screenY };
        }}
        onDoubleClick={(e) => {
          if (onInteractive(e.target)) return;
          void bridge.invoke('island_recenter').catch(logFailure('island_recenter'));
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          dispatch({ type: 'open', popup: { kind: 'context', x: e.clientX, y: e.clientY } });
        }}
      >
        {SHAPE_ORDER.filter((s) => s === pill.shape || leaving.includes(s)).map((s) => (
          <div
            key={s}
            className={s === pill.shape ? 'isl-layer' : 'isl-layer is-leaving'}
            style={{ width: SHAPES[s].width, height: SHAPES[s].height, marginLeft: -SHAPES[s].width / 2 }}
            aria-hidden={s !== pill.shape}
          >
            {view(s)}
          </div>
        ))}
      </div>
      {popup?.kind === 'context' && (
        <ContextMenu entries={contextMenu(state)} at={{ x: popup.x, y: popup.y }} onRun={runCommand} />
      )}
      {popup?.kind === 'mode' && (
        <ChoiceList
          label={islandTexts.modeMenu}
          choices={modeChoices(state).map((c) => ({ value: c.mode, label: c.label }))}
          chosen={state.countMode}
          anchor={popup.anchor}
          onPick={(mode) => {
            dispatch({ type: 'close' });
            if (mode !== state.countMode) send({ type: 'mode', mode });
          }}
        />
      )}
      {popup?.kind === 'field' && (
        <ChoiceList
          label={FIELD_LABEL[popup.field]}
          choices={fieldChoices(state, popup.field)}
          chosen={form[FIELD_VALUE[popup.field]]}
          anchor={popup.anchor}
          onPick={(value) => pickField(popup.field, value)}
        />
      )}
    </div>
  );
}
