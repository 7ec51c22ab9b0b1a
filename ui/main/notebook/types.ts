// The notebook's shapes: notes and folders as the store holds them, the views of the page,
// and the store's operations (every one synchronous for the caller; writes are queued).

export interface NbNote {
  id: string;
  /** May be empty: shown as "Sem título". */
  title: string;
  /** The body in the editor's stored dialect. */
  html: string;
  /** Plain text of `html` (plainText), never stored. */
  text: string;
  /** The note's transcripts, joined; pushed in by the recordings, never stored here. */
  transcript: string;
  folderId: string | null;
  pinned: boolean;
  fav: boolean;
  /** Manual order, ascending; may be negative. */
  position: number;
  createdAt: number;
  updatedAt: number;
  /** Linked tasks, in link order. */
  taskIds: string[];
  /** null for notes made here, 'lavrin' for imported ones. */
  source: string | null;
  externalId: string | null;
}

export interface NbFolder {
  id: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  externalId: string | null;
}

export type NotebookView = { kind: 'all' } | { kind: 'fav' } | { kind: 'loose' } | { kind: 'folder'; id: string };

export type NotesSort = 'manual' | 'recent' | 'created' | 'title';

export interface NotebookState {
  loaded: boolean;
  notes: NbNote[];
  /** Sorted by name, pt-BR, accents and case ignored. */
  folders: NbFolder[];
  view: NotebookView;
  openNoteId: string | null;
  /** note id → a body write pending (true) or finished (false); absent: nothing written yet. */
  saving: Record<string, boolean>;
}

export interface CreateNoteOptions {
  title?: string;
  html?: string;
  folderId?: string | null;
  fav?: boolean;
  taskIds?: string[];
}

/** What an import from the other notes app adds: new folders and notes, and what it skipped. */
export interface ImportPlan {
  folders: NbFolder[];
  notes: NbNote[];
  /** Notes of the file already imported before. */
  skipped: number;
}

export interface NotebookActions {
  load(): Promise<void>;
  setView(view: NotebookView): void;
  /** Opens a note (switching to the notes page, showing "Todas as notas" when the view hides it). */
  openNote(id: string | null): void;
  createNote(options?: CreateNoteOptions): string;
  setTitle(id: string, title: string): void;
  saveHtml(id: string, html: string): void;
  /** Writes every pending body at once. */
  flush(): void;
  patchNote(id: string, patch: Partial<Pick<NbNote, 'folderId' | 'pinned' | 'fav'>>): void;
  reorderNotes(orderedIds: string[], movedId: string, pinned: boolean): void;
  duplicateNote(id: string): string | null;
  /** Out of the list now, deleted for good after 7 s unless "Desfazer". */
  trashNote(id: string): void;
  flushTrash(): void;
  deleteNote(id: string): void;
  linkTask(noteId: string, taskId: string): void;
  unlinkTask(noteId: string, taskId: string): void;
  setTranscripts(byNote: Record<string, string>): void;
  forgetTask(taskId: string): void;
  createFolder(name: string): string;
  renameFolder(id: string, name: string): void;
  deleteFolder(id: string): void;
  /** Adds what an import planned, in front; the view becomes "Todas as notas". */
  applyImport(plan: ImportPlan): void;
}

export type NotebookStore = NotebookState & NotebookActions;
