// Key texts of the registry: how they read, how an actual keystroke is matched against them.

import { findShortcut } from './registry';

export interface ParsedKey {
  /** `KeyboardEvent.key`, lower-cased. */
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

/** The part of a keyboard event the matching reads. */
export interface KeyStroke {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const KEY_NAMES: Record<string, string> = {
  del: 'delete',
  esc: 'escape',
  espaço: ' ',
  '↑': 'arrowup',
  '↓': 'arrowdown',
  '←': 'arrowleft',
  '→': 'arrowright',
};

/** A key text such as "Ctrl+Shift+K"; null when it names no key. */
export function parseKeyText(text: string): ParsedKey | null {
  const pieces = text.split('+').map((p) => p.trim().toLowerCase());
  const last = pieces.pop()!;
  if (last === '' || /\s/.test(last)) return null;
  return {
    key: KEY_NAMES[last] ?? last,
    ctrl: pieces.includes('ctrl'),
    shift: pieces.includes('shift'),
    alt: pieces.includes('alt'),
  };
}

const IS_MAC = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform ?? '');

/**
 * Whether the keystroke is one of the shortcut's keys. On a Mac the command key stands for
 * Ctrl. Shift is not compared for punctuation, so "Ctrl+/" matches however the keyboard
 * layout types "/" (Shift+7 on some).
 */
export function matchesShortcut(event: KeyStroke, id: string, options: { mac?: boolean } = {}): boolean {
  const entry = findShortcut(id);
  if (!entry) return false;
  const mac = options.mac ?? IS_MAC;
  const ctrl = event.ctrlKey || (mac && event.metaKey);
  const key = event.key.toLowerCase();
  return entry.keys.some((text) => {
    const want = parseKeyText(text);
    if (!want) return false;
    const shiftFree = want.key.length === 1 && !/[a-z0-9]/.test(want.key);
    return (
      want.ctrl === ctrl &&
      want.alt === event.altKey &&
      (shiftFree || want.shift === event.shiftKey) &&
      want.key === key
    );
  });
}

/** The shortcut's keys as the user reads them, alternatives joined by " / "; "" for an unknown id. */
export function shortcutLabel(id: string): string {
  return findShortcut(id)?.keys.join(' / ') ?? '';
}

/** Whether typing at this element belongs to the element (fields and editable regions). */
export function isEditableTarget(target: EventTarget | null | undefined): boolean {
  const element = target as Element | null | undefined;
  if (!element || typeof element.closest !== 'function') return false;
  return element.closest('input, textarea, select, [contenteditable]:not([contenteditable="false" i])') !== null;
}
