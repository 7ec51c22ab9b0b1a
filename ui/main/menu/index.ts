export { ContextMenuHost } from './ContextMenu';
export { CONFIRM_DELETE, closeMenu, hasContent, openMenu, refreshMenu, tidy, useMenu, type MenuEntry } from './menu';
export { installTextMenu, type TextMenuDeps } from './textMenu';
