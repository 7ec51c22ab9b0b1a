// The notebook store: every note and folder in memory, changed at once so the page follows
// the user, with the SQL that makes the database agree queued behind.

import { create } from 'zustand';

import { now } from '../../shared/clock';
import { noteFolder } from '../../shared/attachments';
import { bool, newId, num, type DataLayer, type Row } from '../../shared/db';
import { sortByName } from '../store/names';
import type { MainStoreApi } from '../store/store';
import { DUPLICATE_SUFFIX } from '../store/tasks';
import type { ToastAction } from '../store/types';
import { UNDO } from '../tasks/texts';
import { notesInView, reorder } from './order';
import { plainText } from './text';
import type { CreateNoteOptions, NbFolder, NbNote, NotebookState, NotebookStore, NotebookView } from './types';

export const BODY_SAVE_DELAY_MS = 600;
export const DELETE_DELAY_MS = 7_000;
export const NOTE_DELETED_TEXT = 'Nota excluída';
export const NEW_FOLDER_NAME = 'Nova pasta';

export type NotebookData = Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;

export interface NotebookDeps {
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  /** Brings the notes page to the front when another page is shown. */
  showNotesPage(): void;
  removeAttachmentFolder(folder: string): Promise<void> | void;
}

/**
 * Runs for a note deleted for good, once its rows are written and outside the write queue, so
 * it may queue writes of its own and wait for them.
 */
export type NoteDeletionHook = (noteId: string) => Promise<void> | void;

const deletionHooks: NoteDeletionHook[] = [];

/** Adds a hook to every note deletion; returns what removes it. */
export function onNoteDeleted(hook: NoteDeletionHook): () => void {
  deletionHooks.push(hook);
  return () => {
    const i = deletionHooks.indexOf(hook);
    if (i >= 0) deletionHooks.splice(i, 1);
  };
}

// The hooks and file removals still running, which quitting waits for.
const deletionsFinishing = new Set<Promise<void>>();

const text = (v: unknown) => (v == null ? '' : String(v));
const textOrNull = (v: unknown) => (v == null ? null : String(v));

function toFolder(r: Row): NbFolder {
  return {
    id: text(r.id),
    name: text(r.name),
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
    externalId: textOrNull(r.external_id),
  };
}

/** A note from its row; what memory already knows of it (transcript, plain text) is kept. */
function toNote(r: Row, taskIds: string[], known: NbNote | undefined): NbNote {
  const html = text(r.html);
  return {
    id: text(r.id),
    title: text(r.title),
    html,
    text: known?.html === html ? known.text : plainText(html),
    transcript: known?.transcript ?? '',
    folderId: textOrNull(r.folder_id),
    pinned: bool(r.pinned),
    fav: bool(r.fav),
    position: num(r.position) ?? 0,
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
    taskIds,
    source: textOrNull(r.source),
    externalId: textOrNull(r.external_id),
  };
}

/** Whether the view leaves the note out of the list. */
function hides(view: NotebookView, note: NbNote, folders: readonly NbFolder[]): boolean {
  return view.kind !== 'all' && notesInView([note], folders, view).length === 0;
}

const initialState = (): NotebookState => ({
  loaded: false,
  notes: [],
  folders: [],
  view: { kind: 'all' },
  openNoteId: null,
  saving: {},
});

const INSERT_NOTE = `INSERT INTO nb_notes (id, title, html, folder_id, pinned, fav, position, created_at, updated_at, source, external_id)
  VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`;
const INSERT_FOLDER =
  'INSERT INTO nb_folders (id, name, created_at, updated_at, external_id) VALUES ($1, $2, $3, $4, $5)';
const INSERT_LINK = 'INSERT OR IGNORE INTO nb_note_tasks (note_id, task_id) VALUES ($1, $2)';

export function createNotebookStore(data: NotebookData, deps: NotebookDeps) {
  const { exec, query } = data;

  return create<NotebookStore>()((set, get) => {
    // The latest body of a note not written yet, and the timer that will write it.
    const pendingBodies = new Map<string, string>();
    const saveTimers = new Map<string, ReturnType<typeof setTimeout>>();
    // The last body write queued per note: only its end may say "saved".
    const bodyWrites = new Map<string, number>();
    let bodyWriteSeq = 0;
    // Notes out of the list and waiting for their deletion, with what undoing needs.
    const trash = new Map<string, { note: NbNote; wasOpen: boolean; timer: ReturnType<typeof setTimeout> }>();
    let writesQueued = 0;
    let loadSeq = 0;

    const write = (job: () => Promise<unknown>) => {
      writesQueued++;
      return data.queueWrite(job);
    };

    const noteOf = (id: string) => get().notes.find((n) => n.id === id);

    /** Applies `change` to the note in the list and to its copy waiting in the trash. */
    const updateNotes = (change: (note: NbNote) => NbNote) => {
      for (const entry of trash.values()) entry.note = change(entry.note);
      const notes = get().notes;
      const next = notes.map(change);
      if (next.some((n, i) => n !== notes[i])) set({ notes: next });
    };

    const setSaving = (id: string, value: boolean) => {
      if (get().saving[id] !== value) set((s) => ({ saving: { ...s.saving, [id]: value } }));
    };

    const writeBodies = (ids: readonly string[]) => {
      const bodies: Array<{ id: string; html: string; updatedAt: number; seq: number }> = [];
      for (const id of ids) {
        clearTimeout(saveTimers.get(id));
        saveTimers.delete(id);
        const html = pendingBodies.get(id);
        pendingBodies.delete(id);
        const note = noteOf(id) ?? trash.get(id)?.note;
        if (html === undefined || !note) continue;
        const seq = ++bodyWriteSeq;
        bodyWrites.set(id, seq);
        bodies.push({ id, html, updatedAt: note.updatedAt, seq });
      }
      if (!bodies.length) return;
      void write(async () => {
        for (const b of bodies)
          await exec('UPDATE nb_notes SET html = $2, updated_at = $3 WHERE id = $1', [b.id, b.html, b.updatedAt]);
      }).then((written) => {
        // A failed write keeps "Salvando…": the failure toast has said what happened.
        if (!written) return;
        for (const b of bodies) if (bodyWrites.get(b.id) === b.seq && !pendingBodies.has(b.id)) setSaving(b.id, false);
      });
    };

    const insertNotes = async (notes: readonly NbNote[]) => {
      for (const n of notes) {
        await exec(INSERT_NOTE, [
          n.id,
          n.title,
          n.html,
          n.folderId,
          n.pinned,
          n.fav,
          n.position,
          n.createdAt,
          n.updatedAt,
          n.source,
          n.externalId,
        ]);
        for (const taskId of n.taskIds) await exec(INSERT_LINK, [n.id, taskId]);
      }
    };

    const lowestPosition = () => get().notes.reduce((low, n) => Math.min(low, n.position), 0);

    /** What follows the deleted rows: the other parts' clean-up, then the attachment folder. */
    const finishDeletion = async (id: string) => {
      for (const hook of [...deletionHooks]) {
        try {
          await hook(id);
        } catch (e) {
          console.error('Ao excluir a nota:', e);
        }
      }
      try {
        await deps.removeAttachmentFolder(noteFolder(id));
      } catch (e) {
        console.error('Ao remover os anexos da nota:', e);
      }
    };

    return {
      ...initialState(),

      async load() {
        const seq = ++loadSeq;
        let rows: [Row[], Row[], Row[]];
        // Reads that ran beside a write of this store may miss it: read again after it.
        for (;;) {
          const queuedBefore = writesQueued;
          await data.whenWritesDone();
          rows = await Promise.all([
            query('SELECT * FROM nb_notes ORDER BY position, updated_at DESC'),
            query('SELECT * FROM nb_folders ORDER BY name COLLATE NOCASE'),
            query('SELECT note_id, task_id FROM nb_note_tasks ORDER BY rowid'),
          ]);
          if (queuedBefore === writesQueued) break;
        }
        if (seq !== loadSeq) return;
        const [noteRows, folderRows, linkRows] = rows;
        const links = new Map<string, string[]>();
        for (const r of linkRows) {
          const noteId = text(r.note_id);
          const list = links.get(noteId);
          if (list) list.push(text(r.task_id));
          else links.set(noteId, [text(r.task_id)]);
        }
        const current = new Map(get().notes.map((n) => [n.id, n]));
        const notes: NbNote[] = [];
        for (const r of noteRows) {
          const id = text(r.id);
          if (trash.has(id)) continue;
          const known = current.get(id);
          const note = toNote(r, links.get(id) ?? [], known);
          // A body typed and not yet written wins over the stored one.
          notes.push(
            known && pendingBodies.has(id)
              ? { ...note, html: known.html, text: known.text, updatedAt: known.updatedAt }
              : note,
          );
        }
        set({ notes, folders: sortByName(folderRows.map(toFolder)), loaded: true });
      },

      setView(view) {
        set({ view });
      },

      openNote(id) {
        if (id === null) {
          set({ openNoteId: null });
          return;
        }
        const note = noteOf(id);
        if (!note) return;
        deps.showNotesPage();
        const { view, folders } = get();
        set(hides(view, note, folders) ? { openNoteId: id, view: { kind: 'all' } } : { openNoteId: id });
      },

      createNote(options: CreateNoteOptions = {}) {
        const { view } = get();
        const at = now();
        const note: NbNote = {
          id: newId(),
          title: options.title ?? '',
          html: options.html ?? '',
          text: plainText(options.html ?? ''),
          transcript: '',
          folderId: options.folderId !== undefined ? options.folderId : view.kind === 'folder' ? view.id : null,
          pinned: false,
          fav: options.fav ?? view.kind === 'fav',
          position: lowestPosition() - 1,
          createdAt: at,
          updatedAt: at,
          taskIds: [...new Set(options.taskIds ?? [])],
          source: null,
          externalId: null,
        };
        set((s) => ({ notes: [note, ...s.notes] }));
        void write(() => insertNotes([note]));
        return note.id;
      },

      setTitle(id, title) {
        if (!noteOf(id)) return;
        const at = now();
        updateNotes((n) => (n.id === id ? { ...n, title, updatedAt: at } : n));
        void write(() => exec('UPDATE nb_notes SET title = $2, updated_at = $3 WHERE id = $1', [id, title, at]));
      },

      saveHtml(id, html) {
        if (!noteOf(id)) return;
        const at = now();
        const body = plainText(html);
        updateNotes((n) => (n.id === id ? { ...n, html, text: body, updatedAt: at } : n));
        pendingBodies.set(id, html);
        setSaving(id, true);
        clearTimeout(saveTimers.get(id));
        saveTimers.set(
          id,
          setTimeout(() => writeBodies([id]), BODY_SAVE_DELAY_MS),
        );
      },

      flush() {
        writeBodies([...pendingBodies.keys()]);
      },

      patchNote(id, patch) {
        const note = noteOf(id);
        if (!note) return;
        const folderId = patch.folderId !== undefined ? patch.folderId : note.folderId;
        // A folder that is not here (any more) would file the note nowhere visible.
        if (folderId !== null && folderId !== note.folderId && !get().folders.some((f) => f.id === folderId)) return;
        const next = { ...note, folderId, pinned: patch.pinned ?? note.pinned, fav: patch.fav ?? note.fav };
        if (next.folderId === note.folderId && next.pinned === note.pinned && next.fav === note.fav) return;
        updateNotes((n) => (n.id === id ? next : n));
        void write(() =>
          exec('UPDATE nb_notes SET folder_id = $2, pinned = $3, fav = $4 WHERE id = $1', [
            id,
            next.folderId,
            next.pinned,
            next.fav,
          ]),
        );
      },

      reorderNotes(orderedIds, movedId, pinned) {
        const { positions, pinChange } = reorder(get().notes, orderedIds, movedId, pinned);
        if (!positions.length && !pinChange) return;
        const moved = new Map(positions.map((p) => [p.id, p.position]));
        updateNotes((n) => {
          const position = moved.get(n.id) ?? n.position;
          const flag = pinChange && n.id === movedId ? pinned : n.pinned;
          return position === n.position && flag === n.pinned ? n : { ...n, position, pinned: flag };
        });
        void write(async () => {
          for (const p of positions) await exec('UPDATE nb_notes SET position = $2 WHERE id = $1', [p.id, p.position]);
          if (pinChange) await exec('UPDATE nb_notes SET pinned = $2 WHERE id = $1', [movedId, pinned]);
        });
      },

      duplicateNote(id) {
        const source = noteOf(id);
        if (!source) return null;
        return get().createNote({
          title: source.title.trim() ? `${source.title}${DUPLICATE_SUFFIX}` : '',
          html: source.html,
          folderId: source.folderId,
          fav: source.fav,
          taskIds: source.taskIds,
        });
      },

      trashNote(id) {
        const note = noteOf(id);
        if (!note) return;
        writeBodies([id]);
        const wasOpen = get().openNoteId === id;
        set((s) => ({
          notes: s.notes.filter((n) => n.id !== id),
          ...(wasOpen ? { openNoteId: null } : {}),
        }));
        clearTimeout(trash.get(id)?.timer);
        trash.set(id, { note, wasOpen, timer: setTimeout(() => get().deleteNote(id), DELETE_DELAY_MS) });
        const undo = () => {
          const entry = trash.get(id);
          if (!entry) return;
          clearTimeout(entry.timer);
          trash.delete(id);
          set((s) => ({
            notes: s.notes.some((n) => n.id === id) ? s.notes : [entry.note, ...s.notes],
            ...(entry.wasOpen ? { openNoteId: id } : {}),
          }));
        };
        deps.showToast(NOTE_DELETED_TEXT, 'info', { label: UNDO, run: undo, undo: true });
      },

      flushTrash() {
        for (const id of [...trash.keys()]) get().deleteNote(id);
      },

      deleteNote(id) {
        const trashed = trash.get(id);
        if (!trashed && !noteOf(id)) return;
        clearTimeout(trashed?.timer);
        trash.delete(id);
        clearTimeout(saveTimers.get(id));
        saveTimers.delete(id);
        pendingBodies.delete(id);
        bodyWrites.delete(id);
        set((s) => {
          const saving = { ...s.saving };
          delete saving[id];
          return {
            notes: s.notes.filter((n) => n.id !== id),
            saving,
            ...(s.openNoteId === id ? { openNoteId: null } : {}),
          };
        });
        const finishing = write(async () => {
          await exec('DELETE FROM nb_note_tasks WHERE note_id = $1', [id]);
          await exec('DELETE FROM nb_notes WHERE id = $1', [id]);
        }).then(async (written) => {
          // Rows still there keep their recordings and files: the note comes back at the next load.
          if (written) await finishDeletion(id);
        });
        deletionsFinishing.add(finishing);
        void finishing.finally(() => deletionsFinishing.delete(finishing));
      },

      linkTask(noteId, taskId) {
        const note = noteOf(noteId);
        if (!note || note.taskIds.includes(taskId)) return;
        updateNotes((n) => (n.id === noteId ? { ...n, taskIds: [...n.taskIds, taskId] } : n));
        void write(() => exec(INSERT_LINK, [noteId, taskId]));
      },

      unlinkTask(noteId, taskId) {
        if (!noteOf(noteId)) return;
        updateNotes((n) =>
          n.id === noteId && n.taskIds.includes(taskId) ? { ...n, taskIds: n.taskIds.filter((t) => t !== taskId) } : n,
        );
        void write(() => exec('DELETE FROM nb_note_tasks WHERE note_id = $1 AND task_id = $2', [noteId, taskId]));
      },

      setTranscripts(byNote) {
        updateNotes((n) => {
          const transcript = byNote[n.id] ?? '';
          return transcript === n.transcript ? n : { ...n, transcript };
        });
      },

      forgetTask(taskId) {
        updateNotes((n) => (n.taskIds.includes(taskId) ? { ...n, taskIds: n.taskIds.filter((t) => t !== taskId) } : n));
      },

      createFolder(name) {
        const at = now();
        const folder: NbFolder = {
          id: newId(),
          name: name.trim() || NEW_FOLDER_NAME,
          createdAt: at,
          updatedAt: at,
          externalId: null,
        };
        set((s) => ({ folders: sortByName([...s.folders, folder]) }));
        void write(() => exec(INSERT_FOLDER, [folder.id, folder.name, at, at, null]));
        return folder.id;
      },

      renameFolder(id, name) {
        const trimmed = name.trim();
        if (!trimmed || !get().folders.some((f) => f.id === id)) return;
        const at = now();
        set((s) => ({
          folders: sortByName(s.folders.map((f) => (f.id === id ? { ...f, name: trimmed, updatedAt: at } : f))),
        }));
        void write(() => exec('UPDATE nb_folders SET name = $2, updated_at = $3 WHERE id = $1', [id, trimmed, at]));
      },

      deleteFolder(id) {
        if (!get().folders.some((f) => f.id === id)) return;
        set((s) => ({
          folders: s.folders.filter((f) => f.id !== id),
          ...(s.view.kind === 'folder' && s.view.id === id ? { view: { kind: 'all' } as const } : {}),
        }));
        updateNotes((n) => (n.folderId === id ? { ...n, folderId: null } : n));
        void write(async () => {
          await exec('UPDATE nb_notes SET folder_id = NULL WHERE folder_id = $1', [id]);
          await exec('DELETE FROM nb_folders WHERE id = $1', [id]);
        });
      },

      applyImport(plan) {
        const { notes, folders } = get();
        const folderIds = new Set(folders.map((f) => f.id));
        const noteIds = new Set([...notes.map((n) => n.id), ...trash.keys()]);
        const newFolders = plan.folders.filter((f) => !folderIds.has(f.id));
        const newNotes = plan.notes
          .filter((n) => !noteIds.has(n.id))
          .map((n) => ({ ...n, text: plainText(n.html), transcript: '' }));
        set({
          folders: sortByName([...folders, ...newFolders]),
          notes: [...newNotes, ...notes],
          view: { kind: 'all' },
        });
        if (!newFolders.length && !newNotes.length) return;
        void write(async () => {
          for (const f of newFolders) await exec(INSERT_FOLDER, [f.id, f.name, f.createdAt, f.updatedAt, f.externalId]);
          await insertNotes(newNotes);
        });
      },
    };
  });
}

export type NotebookStoreApi = ReturnType<typeof createNotebookStore>;

/** Notes forget the tasks that leave the main store (their link rows go with the task). */
export function followTasks(notebook: NotebookStoreApi, main: MainStoreApi): () => void {
  return main.subscribe((state, previous) => {
    if (state.tasks === previous.tasks) return;
    const present = new Set(state.tasks.map((t) => t.id));
    for (const task of previous.tasks) if (!present.has(task.id)) notebook.getState().forgetTask(task.id);
  });
}

/** Before quitting: pending bodies and deletions are written, and their clean-up is over. */
export async function prepareNotebookQuit(
  notebook: NotebookStoreApi,
  data: Pick<DataLayer, 'whenWritesDone'>,
): Promise<void> {
  notebook.getState().flush();
  notebook.getState().flushTrash();
  await data.whenWritesDone();
  while (deletionsFinishing.size) {
    await Promise.all(deletionsFinishing);
    // The hooks may have queued writes of their own.
    await data.whenWritesDone();
  }
}
