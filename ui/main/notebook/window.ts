// The window's notebook: its store on the document's data layer, loaded right after the main
// store, following the main store's tasks, and written out before the app quits.

import { removeAttachmentFolder } from '../../shared/attachment-folder';
import { dataLayer } from '../../shared/db';
import { onStartupLoad } from '../startup/startup';
import { onPrepareQuit, useMainStore } from '../store';
import { createNotesPage } from './NotesPage';
export { setNoteSlots } from './NotePane';
import { linkedNotesSection } from './LinkedNotes';
import { createNotebookStore, followTasks, prepareNotebookQuit } from './store';

export const useNotebookStore = createNotebookStore(dataLayer, {
  showToast: (text, tone, action) => useMainStore.getState().showToast(text, tone, action),
  showNotesPage: () => {
    if (useMainStore.getState().page !== 'notes') useMainStore.getState().setPage('notes');
  },
  removeAttachmentFolder,
});

export const NotesPage = createNotesPage(useNotebookStore, useMainStore);
export const LinkedNotes = linkedNotesSection(useNotebookStore, useMainStore);

let started = false;

/** Call once, after the main store was started, so that its load comes first. */
export function startNotebook(): void {
  if (started) return;
  started = true;
  onStartupLoad(() => useNotebookStore.getState().load());
  followTasks(useNotebookStore, useMainStore);
  onPrepareQuit(() => prepareNotebookQuit(useNotebookStore, dataLayer));
}
