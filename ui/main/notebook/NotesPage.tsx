import './notes.css';

import { useEffect, useMemo, useRef, useState, type ComponentType } from 'react';

import { matchesShortcut, isEditableTarget } from '../shortcuts';
import type { MainStoreApi } from '../store/store';
import { NotesStoresContext, useMainState, useNotesActions, type NotebookApi } from './context';
import { FolderPane } from './FolderPane';
import { NoteList, visibleNotes } from './NoteList';
import { NotePane } from './NotePane';

/** Whether the folder pane shows: unless the setting says false. */
const navShown = (settings: Record<string, unknown>) =>
  settings['notes.nav'] !== false && settings['notes.nav'] !== 'false';

export function createNotesPage(notebook: NotebookApi, main: MainStoreApi): ComponentType {
  const stores = { notebook, main };
  return function NotesPageRoot() {
    return (
      <NotesStoresContext.Provider value={stores}>
        <NotesPage />
      </NotesStoresContext.Provider>
    );
  };
}

function NotesPage() {
  const { notebook, main } = useNotesActions();
  const nav = useMainState((s) => navShown(s.settings));
  const [query, setQuery] = useState('');
  const page = useRef<HTMLDivElement>(null);

  // Ctrl+T makes a note, Del trashes the open one (outside its text), unless something else
  // took the key or a dialog or menu is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const creating = matchesShortcut(e, 'notes.new');
      if (!creating && !matchesShortcut(e, 'notes.delete')) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"], .ctx-menu-layer')) return;
      if (creating) {
        e.preventDefault();
        const id = notebook().createNote();
        notebook().openNote(id);
        return;
      }
      const target = e.target as Element | null;
      const here = target === document.body || !!(target && page.current?.contains(target));
      const open = notebook().openNoteId;
      if (!here || isEditableTarget(target) || !open) return;
      e.preventDefault();
      const list = visibleNotes(notebook(), main().settings, query);
      const at = list.findIndex((n) => n.id === open);
      const next = list[at + 1] ?? list[at - 1] ?? null;
      notebook().trashNote(open);
      if (next) {
        notebook().openNote(next.id);
        requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-note-id="${next.id}"]`)?.focus());
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [notebook, main, query]);

  return (
    <div className={`notes-page${nav ? '' : ' is-nav-hidden'}`} ref={page}>
      {nav && <FolderPane />}
      <NoteList query={query} onQuery={setQuery} />
      <NotePane />
    </div>
  );
}
