// The notebook's public surface: its store, how it joins the rest of the window, and what the
// list reads from notes. The window's own instance is made where the window is wired.

export * from './types';
export {
  createNotebookStore,
  followTasks,
  onNoteDeleted,
  prepareNotebookQuit,
  type NoteDeletionHook,
  type NotebookData,
  type NotebookDeps,
  type NotebookStoreApi,
} from './store';
export { displayTitle, plainText, taskProgress } from './text';
export { notesInView, readNotesSort, sortNotes, viewCounts, type ViewCounts } from './order';
