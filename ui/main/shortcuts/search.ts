// The shortcuts list's search: accent- and case-blind, every word must occur somewhere in
// the entry's action, qualifier, keys or group name.

import { queryMatcher } from '../../shared/text-match';
import { SHORTCUT_GROUPS, SHORTCUTS, groupLabel, type Shortcut, type ShortcutGroup } from './registry';

const haystacks = new Map(
  SHORTCUTS.map((s) => [s, [s.action, s.where ?? '', s.keys.join(' '), groupLabel(s.group)].join(' ')]),
);

export interface ShortcutSection {
  group: ShortcutGroup;
  label: string;
  entries: Shortcut[];
}

/** The groups in display order with their matching entries; groups without a match are left out. */
export function searchShortcuts(query: string): ShortcutSection[] {
  const matches = queryMatcher(query);
  const hit = (s: Shortcut) => matches(haystacks.get(s)!);
  return SHORTCUT_GROUPS.map(({ id, label }) => ({
    group: id,
    label,
    entries: SHORTCUTS.filter((s) => s.group === id && hit(s)),
  })).filter((section) => section.entries.length > 0);
}

export function noMatchText(query: string): string {
  return `Nenhum atalho com “${query.trim()}”.`;
}
