// The open task's detail content: its note, checklist, comments and attachments (the files
// themselves are the attachments folder's; here are the rows that name them). Too large to keep for every task, it is read
// when the panel opens and read again when replication changes one of its tables.

import { create } from 'zustand';

import { now } from '../../shared/clock';
import { bool, newId, num, type DataLayer, type Row } from '../../shared/db';
import type { MainStoreApi } from './store';
import type { Attachment, ChecklistItem, TaskComment, TaskNote } from './types';

export const NOTE_SAVE_DELAY_MS = 600;

/** "saving" from the first keystroke until the write of the last one has finished. */
export type NoteSaveState = 'idle' | 'saving' | 'saved';

export interface DetailsState {
  taskId: string | null;
  loading: boolean;
  /** The task's first note; null until something is written in it. */
  note: TaskNote | null;
  /** The text being edited, ahead of the database while a save is pending. */
  noteHtml: string;
  noteSave: NoteSaveState;
  /** Bumped when the note's text changed under the editor (another computer wrote it). */
  noteRevision: number;
  checklist: ChecklistItem[];
  /** Newest first. */
  comments: TaskComment[];
  attachments: Attachment[];
}

export interface DetailsActions {
  open(taskId: string): Promise<void>;
  /** Writes a pending note edit and forgets the content. */
  close(): void;
  /** Reads the open task's content again (replication calls it after a change in its tables). */
  reload(): Promise<void>;
  editNote(html: string): void;
  /** Writes a pending note edit now instead of after the pause. */
  flushNote(): void;
  addChecklistItem(text: string): string | null;
  updateChecklistItem(id: string, patch: Partial<Pick<ChecklistItem, 'text' | 'done'>>): void;
  removeChecklistItem(id: string): void;
  /** Applies only when the ids are exactly the task's items; positions become 1 … n. */
  reorderChecklist(ids: string[]): void;
  /**
   * A file stored in a task's folder becomes one of its attachments. The task is named: a copy
   * may finish after the panel moved on to another task.
   */
  addStoredFile(taskId: string, file: { rel: string; name: string; size: number }): string;
  /** A web address on the open task, named by the caller; null for a blank address. */
  addLink(url: string, name: string): string | null;
  /** A new shown name (and, for a renamed stored file, its new path). */
  renameAttachment(id: string, name: string, target?: string): void;
  removeAttachment(id: string): void;
  addComment(text: string): string | null;
  updateComment(id: string, text: string): void;
  removeComment(id: string): void;
}

export type DetailsStore = DetailsState & DetailsActions;

const empty = (): DetailsState => ({
  taskId: null,
  loading: false,
  note: null,
  noteHtml: '',
  noteSave: 'idle',
  noteRevision: 0,
  checklist: [],
  comments: [],
  attachments: [],
});

const text = (v: unknown) => (v == null ? '' : String(v));
const textOrNull = (v: unknown) => (v == null ? null : String(v));

const toNote = (r: Row): TaskNote => ({
  id: text(r.id),
  taskId: text(r.task_id),
  html: text(r.html),
  createdAt: num(r.created_at) ?? 0,
  updatedAt: num(r.updated_at) ?? 0,
});

const toItem = (r: Row): ChecklistItem => ({
  id: text(r.id),
  taskId: text(r.task_id),
  text: text(r.text),
  done: bool(r.done),
  position: num(r.position) ?? 0,
  group: textOrNull(r.group_name),
  createdAt: num(r.created_at) ?? 0,
});

const toComment = (r: Row): TaskComment => ({
  id: text(r.id),
  taskId: text(r.task_id),
  text: text(r.text),
  author: textOrNull(r.author),
  source: r.source === 'trello' ? 'trello' : 'app',
  createdAt: num(r.created_at) ?? 0,
});

const toAttachment = (r: Row): Attachment => ({
  id: text(r.id),
  taskId: text(r.task_id),
  kind: r.kind === 'link' ? 'link' : 'file',
  name: text(r.name),
  target: text(r.target),
  stored: bool(r.stored),
  size: num(r.size),
  createdAt: num(r.created_at) ?? 0,
});

export type DetailsData = Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;

export function createDetailsStore(data: DetailsData, main: MainStoreApi) {
  const { exec, query, queueWrite } = data;
  return create<DetailsStore>()((set, get) => {
    let loadSeq = 0;
    let noteTimer: ReturnType<typeof setTimeout> | undefined;
    let pending: { taskId: string; html: string } | null = null;
    let noteWrites = 0;

    /** The open task's checklist totals follow every change of its list. */
    const syncStats = (taskId: string, checklist: readonly ChecklistItem[]) =>
      main
        .getState()
        .setChecklistStats(
          taskId,
          checklist.length ? { done: checklist.filter((i) => i.done).length, total: checklist.length } : null,
        );

    const setChecklist = (checklist: ChecklistItem[]) => {
      const { taskId } = get();
      if (!taskId) return;
      set({ checklist });
      syncStats(taskId, checklist);
    };

    const writeNote = () => {
      clearTimeout(noteTimer);
      noteTimer = undefined;
      const edit = pending;
      pending = null;
      if (!edit) return;
      // A task deleted with its panel open leaves nothing to save.
      if (!main.getState().tasks.some((t) => t.id === edit.taskId)) return;
      const at = now();
      const state = get();
      const existing = state.taskId === edit.taskId ? state.note : null;
      const note: TaskNote = existing
        ? { ...existing, html: edit.html, updatedAt: at }
        : { id: newId(), taskId: edit.taskId, html: edit.html, createdAt: at, updatedAt: at };
      if (state.taskId === edit.taskId) set({ note });
      const seq = ++noteWrites;
      void queueWrite(async () => {
        if (existing) await exec('UPDATE notes SET html = $2, updated_at = $3 WHERE id = $1', [note.id, note.html, at]);
        else
          await exec('INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ($1, $2, $3, $4, $4)', [
            note.id,
            note.taskId,
            note.html,
            at,
          ]);
      }).then((written) => {
        // A failed write keeps "saving": the failure toast has said what happened.
        if (written && seq === noteWrites && !pending && get().taskId === edit.taskId) set({ noteSave: 'saved' });
      });
    };

    const insertAttachment = (a: Attachment) => {
      if (get().taskId === a.taskId) set((s) => ({ attachments: [...s.attachments, a] }));
      void queueWrite(() =>
        exec(
          'INSERT INTO attachments (id, task_id, kind, name, target, created_at, stored, size) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
          [a.id, a.taskId, a.kind, a.name, a.target, a.createdAt, a.stored, a.size],
        ),
      );
    };

    return {
      ...empty(),

      async open(taskId) {
        if (get().taskId === taskId) return;
        get().close();
        set({ taskId, loading: true });
        await get().reload();
      },

      close() {
        writeNote();
        loadSeq++;
        set(empty());
      },

      async reload() {
        const taskId = get().taskId;
        if (!taskId) return;
        const seq = ++loadSeq;
        let rows: Row[][];
        try {
          // The reads must see what this document wrote a moment ago.
          await data.whenWritesDone();
          rows = await Promise.all([
            query('SELECT * FROM notes WHERE task_id = $1 ORDER BY created_at, rowid', [taskId]),
            query('SELECT * FROM checklist_items WHERE task_id = $1 ORDER BY position', [taskId]),
            query('SELECT * FROM comments WHERE task_id = $1 ORDER BY created_at DESC, rowid DESC', [taskId]),
            query('SELECT * FROM attachments WHERE task_id = $1 ORDER BY created_at, rowid', [taskId]),
          ]);
        } catch (e) {
          if (seq === loadSeq) set({ loading: false });
          throw e;
        }
        if (seq !== loadSeq || get().taskId !== taskId) return;
        const [notes = [], items = [], comments = [], attachments = []] = rows;
        const note = notes[0] ? toNote(notes[0]) : null;
        const editing = pending?.taskId === taskId;
        const checklist = items.map(toItem);
        const noteHtml = editing ? get().noteHtml : (note?.html ?? '');
        set({
          loading: false,
          note,
          // Text typed and not yet saved wins over what another computer wrote.
          noteHtml,
          noteRevision: noteHtml === get().noteHtml ? get().noteRevision : get().noteRevision + 1,
          checklist,
          comments: comments.map(toComment),
          attachments: attachments.map(toAttachment),
        });
        syncStats(taskId, checklist);
      },

      editNote(html) {
        const { taskId } = get();
        if (!taskId) return;
        pending = { taskId, html };
        set({ noteHtml: html, noteSave: 'saving' });
        clearTimeout(noteTimer);
        noteTimer = setTimeout(writeNote, NOTE_SAVE_DELAY_MS);
      },

      flushNote: writeNote,

      addChecklistItem(value) {
        const { taskId, checklist } = get();
        const trimmed = value.trim();
        if (!taskId || !trimmed) return null;
        const last = checklist[checklist.length - 1];
        const item: ChecklistItem = {
          id: newId(),
          taskId,
          text: trimmed,
          done: false,
          position: (last?.position ?? 0) + 1,
          group: last?.group ?? null,
          createdAt: now(),
        };
        setChecklist([...checklist, item]);
        void queueWrite(() =>
          exec(
            'INSERT INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES ($1, $2, $3, $4, $5, $6, $7)',
            [item.id, item.taskId, item.text, item.done, item.position, item.createdAt, item.group],
          ),
        );
        return item.id;
      },

      updateChecklistItem(id, patch) {
        const old = get().checklist.find((i) => i.id === id);
        if (!old) return;
        const item = { ...old, ...patch };
        setChecklist(get().checklist.map((i) => (i.id === id ? item : i)));
        void queueWrite(() =>
          exec('UPDATE checklist_items SET text = $2, done = $3 WHERE id = $1', [id, item.text, item.done]),
        );
      },

      removeChecklistItem(id) {
        if (!get().checklist.some((i) => i.id === id)) return;
        setChecklist(get().checklist.filter((i) => i.id !== id));
        void queueWrite(() => exec('DELETE FROM checklist_items WHERE id = $1', [id]));
      },

      reorderChecklist(ids) {
        const { checklist } = get();
        const byId = new Map(checklist.map((i) => [i.id, i]));
        if (ids.length !== checklist.length || new Set(ids).size !== ids.length || !ids.every((id) => byId.has(id)))
          return;
        const ordered = ids.map((id, i) => ({ ...byId.get(id)!, position: i + 1 }));
        setChecklist(ordered);
        void queueWrite(async () => {
          for (const item of ordered)
            await exec('UPDATE checklist_items SET position = $2 WHERE id = $1', [item.id, item.position]);
        });
      },

      addStoredFile(taskId, file) {
        const attachment: Attachment = {
          id: newId(),
          taskId,
          kind: 'file',
          name: file.name,
          target: file.rel,
          stored: true,
          size: file.size,
          createdAt: now(),
        };
        insertAttachment(attachment);
        return attachment.id;
      },

      addLink(url, name) {
        const { taskId } = get();
        const target = url.trim();
        if (!taskId || !target) return null;
        const attachment: Attachment = {
          id: newId(),
          taskId,
          kind: 'link',
          name: name.trim() || target,
          target,
          stored: false,
          size: null,
          createdAt: now(),
        };
        insertAttachment(attachment);
        return attachment.id;
      },

      renameAttachment(id, name, target) {
        const old = get().attachments.find((a) => a.id === id);
        const trimmed = name.trim();
        if (!old || !trimmed) return;
        const next = { ...old, name: trimmed, target: target ?? old.target };
        set((s) => ({ attachments: s.attachments.map((a) => (a.id === id ? next : a)) }));
        void queueWrite(() =>
          exec('UPDATE attachments SET name = $2, target = $3 WHERE id = $1', [id, next.name, next.target]),
        );
      },

      removeAttachment(id) {
        if (!get().attachments.some((a) => a.id === id)) return;
        set((s) => ({ attachments: s.attachments.filter((a) => a.id !== id) }));
        void queueWrite(() => exec('DELETE FROM attachments WHERE id = $1', [id]));
      },

      addComment(value) {
        const { taskId } = get();
        const trimmed = value.trim();
        if (!taskId || !trimmed) return null;
        const comment: TaskComment = {
          id: newId(),
          taskId,
          text: trimmed,
          author: null,
          source: 'app',
          createdAt: now(),
        };
        set((s) => ({ comments: [comment, ...s.comments] }));
        void queueWrite(() =>
          exec('INSERT INTO comments (id, task_id, text, author, source, created_at) VALUES ($1, $2, $3, $4, $5, $6)', [
            comment.id,
            comment.taskId,
            comment.text,
            comment.author,
            comment.source,
            comment.createdAt,
          ]),
        );
        return comment.id;
      },

      updateComment(id, value) {
        const trimmed = value.trim();
        if (!trimmed || !get().comments.some((c) => c.id === id)) return;
        set((s) => ({ comments: s.comments.map((c) => (c.id === id ? { ...c, text: trimmed } : c)) }));
        void queueWrite(() => exec('UPDATE comments SET text = $2 WHERE id = $1', [id, trimmed]));
      },

      removeComment(id) {
        if (!get().comments.some((c) => c.id === id)) return;
        set((s) => ({ comments: s.comments.filter((c) => c.id !== id) }));
        void queueWrite(() => exec('DELETE FROM comments WHERE id = $1', [id]));
      },
    };
  });
}

export type DetailsStoreApi = ReturnType<typeof createDetailsStore>;

/** Follows the panel: loads the content of the task it opens, writes and forgets it on close. */
export function bindDetailsToPanel(main: MainStoreApi, details: DetailsStoreApi): () => void {
  const follow = (openTaskId: string | null) => {
    if (openTaskId && openTaskId !== 'new')
      void details
        .getState()
        .open(openTaskId)
        .catch((e) => console.error(e));
    else if (details.getState().taskId) details.getState().close();
  };
  follow(main.getState().openTaskId);
  return main.subscribe((state, previous) => {
    if (state.openTaskId !== previous.openTaskId) follow(state.openTaskId);
  });
}
