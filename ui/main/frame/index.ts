export { Frame, type FrameProps, type PageContent, type SidebarExtras } from './Frame';
export { createInterimFrameStore, type FrameState, type FrameStoreApi } from './frameStore';
export type { TrayFeatures } from './tray';
export { PAGES, pageLabel } from './pages';
export { startWindowController, type WindowController } from './controller';
