// The keys the main window answers wherever the focus is.

import { isEditableTarget, matchesShortcut, type KeyStroke } from '../shortcuts';
import type { Toast } from '../store/types';

export type WindowKeyAction = 'settings' | 'palette' | 'shortcuts' | 'undo';

/** The window-wide action of a keystroke, or null when the window leaves it alone. */
export function windowKeyAction(
  event: KeyStroke & { target: EventTarget | null },
  toast: Toast | null,
  options: { mac?: boolean } = {},
): WindowKeyAction | null {
  if (matchesShortcut(event, 'app.settings', options)) return 'settings';
  if (matchesShortcut(event, 'app.palette', options)) return 'palette';
  if (matchesShortcut(event, 'app.shortcuts', options)) return 'shortcuts';
  // In a field Ctrl+Z is the field's own undo.
  if (matchesShortcut(event, 'app.undo', options) && !isEditableTarget(event.target) && toast?.action?.undo)
    return 'undo';
  return null;
}

/** The palette and the shortcuts list are never open together: opening one closes the other. */
export type Overlay = 'palette' | 'shortcuts' | null;

export function toggleOverlay(current: Overlay, which: Exclude<Overlay, null>): Overlay {
  return current === which ? null : which;
}
