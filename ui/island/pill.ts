// The pill's own state: which shape it has and which menu or drop-down is open, moved by the
// pointer coming and going, the new-task form and the state the main window sends.

import type { IslandState } from '../main/island/state';
import type { Shape } from './shapes';

export type FormField = 'client' | 'type' | 'program';

/** A box in page coordinates, what a drop-down opens under. */
export interface Anchor {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type Popup =
  | { kind: 'context'; x: number; y: number }
  | { kind: 'mode'; anchor: Anchor }
  | { kind: 'field'; field: FormField; anchor: Anchor };

export interface PillState {
  shape: Shape;
  popup: Popup | null;
}

export type PillEvent =
  | { type: 'hover'; over: boolean }
  | { type: 'openForm' }
  | { type: 'closeForm' }
  | { type: 'open'; popup: Popup }
  | { type: 'close' }
  | { type: 'state'; state: Pick<IslandState, 'running' | 'idleNotice'> };

export const PILL_AT_REST: PillState = { shape: 'compact', popup: null };

/** The counting-mode drop-down only makes sense over a timer that counts with nothing to answer. */
const modeCanStayOpen = (s: Pick<IslandState, 'running' | 'idleNotice'>) => s.running && !s.idleNotice;

export function pillReducer(pill: PillState, event: PillEvent): PillState {
  switch (event.type) {
    case 'hover':
      if (event.over) return pill.shape === 'compact' ? { ...pill, shape: 'expanded' } : pill;
      return { shape: pill.shape === 'expanded' ? 'compact' : pill.shape, popup: null };
    case 'openForm':
      return { shape: 'form', popup: null };
    case 'closeForm':
      return pill.shape === 'form' ? { shape: 'compact', popup: null } : pill;
    case 'open':
      // The form has its own fields and no context menu; its drop-downs belong to it alone.
      if (event.popup.kind === 'context' && pill.shape === 'form') return pill;
      if (event.popup.kind === 'field' && pill.shape !== 'form') return pill;
      if (event.popup.kind === 'mode' && pill.shape !== 'expanded') return pill;
      return { ...pill, popup: event.popup };
    case 'close':
      return pill.popup ? { ...pill, popup: null } : pill;
    case 'state':
      return pill.popup?.kind === 'mode' && !modeCanStayOpen(event.state) ? { ...pill, popup: null } : pill;
  }
}

/** Elements that keep their own meaning for the pointer: pressing them never drags or recentres. */
const INTERACTIVE =
  'button, input, textarea, select, a, [role="button"], [role="combobox"], [role="listbox"], [role="option"], [role="menuitem"], [role="menuitemcheckbox"]';

export function onInteractive(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(INTERACTIVE) !== null;
}

/** How far, on the screen, the pointer must travel with the button down before it drags. */
export const DRAG_THRESHOLD = 4;

export function draggedFar(from: { x: number; y: number }, to: { x: number; y: number }): boolean {
  return Math.hypot(to.x - from.x, to.y - from.y) >= DRAG_THRESHOLD;
}
