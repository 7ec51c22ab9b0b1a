// Right-click menus: every menu is a list of entries, opened at a point by one host mounted
// once in the window. An item with a confirmation text asks first and acts on the second
// selection; a menu with no entries does not open.

import { create } from 'zustand';

export const CONFIRM_DELETE = 'Excluir? Clique de novo';

export type MenuEntry =
  | {
      kind: 'item';
      label: string;
      run: () => void;
      /** Asked on the first selection; the item acts on the second. */
      confirm?: string;
      danger?: boolean;
      disabled?: boolean;
      /** A tick beside the label (the current choice of a list). */
      checked?: boolean;
      /** A colour dot before the label. */
      color?: string;
      hint?: string;
      /** The menu stays open after this item runs, its entries read again (a multi-choice list). */
      keepOpen?: boolean;
    }
  | { kind: 'separator' }
  | { kind: 'label'; text: string }
  | {
      kind: 'input';
      placeholder: string;
      /** Called on every keystroke; the entries below may depend on the text. */
      onChange?: (text: string) => void;
      /** Enter with non-empty text; the menu closes unless it returns false. */
      onSubmit: (text: string) => boolean | void;
    }
  | { kind: 'submenu'; label: string; entries: MenuEntry[]; disabled?: boolean };

export interface MenuState {
  open: { entries: MenuEntry[] | (() => MenuEntry[]); x: number; y: number } | null;
  /** Bumped when a builder's inputs change, so the host asks it again. */
  revision: number;
}

export const useMenu = create<MenuState>(() => ({ open: null, revision: 0 }));

/**
 * Opens a menu at a point of the window. `entries` may be a function, asked again on each
 * render of the menu (a menu whose text input filters its entries). Empty menus do not open.
 */
export function openMenu(entries: MenuEntry[] | (() => MenuEntry[]), at: { x: number; y: number }): boolean {
  const list = typeof entries === 'function' ? entries() : entries;
  if (!hasContent(list)) return false;
  useMenu.setState({ open: { entries, x: at.x, y: at.y } });
  return true;
}

export function closeMenu(): void {
  if (useMenu.getState().open) useMenu.setState({ open: null });
}

/** Asks the open menu to rebuild its entries (their inputs changed). */
export function refreshMenu(): void {
  useMenu.setState((s) => ({ revision: s.revision + 1 }));
}

/** A menu made only of separators and labels has nothing to choose. */
export function hasContent(entries: readonly MenuEntry[]): boolean {
  return entries.some((e) => e.kind !== 'separator' && e.kind !== 'label');
}

/** Drops separators at either end and doubled ones, so optional groups can be left out freely. */
export function tidy(entries: readonly (MenuEntry | false | null | undefined)[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const e of entries) {
    if (!e) continue;
    if (e.kind === 'separator' && (out.length === 0 || out[out.length - 1]!.kind === 'separator')) continue;
    out.push(e);
  }
  while (out.length && out[out.length - 1]!.kind === 'separator') out.pop();
  return out;
}
