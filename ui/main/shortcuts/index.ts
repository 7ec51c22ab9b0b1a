export {
  SHORTCUTS,
  SHORTCUT_GROUPS,
  findShortcut,
  type Shortcut,
  type ShortcutGroup,
  type ShortcutScope,
} from './registry';
export { isEditableTarget, matchesShortcut, parseKeyText, shortcutLabel, type KeyStroke, type ParsedKey } from './keys';
export { searchShortcuts, type ShortcutSection } from './search';
export { ShortcutsList } from './ShortcutsList';
export { ShortcutsDialog, shortcutsDialogTitle } from './ShortcutsDialog';
export { ShortcutsSection } from './ShortcutsSection';
