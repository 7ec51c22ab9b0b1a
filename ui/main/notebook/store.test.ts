// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import type { ToastAction } from '../store/types';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import {
  BODY_SAVE_DELAY_MS,
  createNotebookStore,
  DELETE_DELAY_MS,
  followTasks,
  onNoteDeleted,
  prepareNotebookQuit,
  type NotebookStoreApi,
} from './store';
import type { CreateNoteOptions, ImportPlan, NbNote, NotebookView } from './types';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let notebook: NotebookStoreApi;
let calls: string[];
let toasts: Array<{ text: string; tone?: string; action?: ToastAction }>;
const cleanups: Array<() => void> = [];

function makeNotebook(data = t.data) {
  return createNotebookStore(data, {
    showToast: (text, tone, action) => toasts.push({ text, tone, action }),
    showNotesPage: () => calls.push('página'),
    removeAttachmentFolder: async (folder) => {
      calls.push(`pasta ${folder}`);
    },
  });
}

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  calls = [];
  toasts = [];
  notebook = makeNotebook();
  await nb().load();
});
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  vi.useRealTimers();
  setClock();
  vi.restoreAllMocks();
});

const nb = () => notebook.getState();
const note = (id: string) => nb().notes.find((n) => n.id === id);
const fakeTimers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
const hook = (fn: (id: string) => Promise<void> | void) => cleanups.push(onNoteDeleted(fn));

type NoteRow = {
  id: string;
  title: string;
  html: string;
  folder_id: string | null;
  pinned: number;
  fav: number;
  position: number;
  created_at: number;
  updated_at: number;
  source: string | null;
  external_id: string | null;
};
const noteRow = async (id: string) => (await t.rows<NoteRow>('SELECT * FROM nb_notes WHERE id = $1', [id]))[0];
const links = () => t.rows('SELECT note_id, task_id FROM nb_note_tasks ORDER BY rowid');
const folderRows = () => t.rows('SELECT id, name, created_at, updated_at, external_id FROM nb_folders ORDER BY name');

/** A second store on the same database sees exactly what this one holds. */
async function expectReloadToMatch() {
  await t.settle();
  const other = makeNotebook();
  await other.getState().load();
  const byId = (a: NbNote, b: NbNote) => a.id.localeCompare(b.id);
  const stored = (notes: NbNote[]) => notes.map((n) => ({ ...n, transcript: '' })).sort(byId);
  expect(stored(other.getState().notes)).toEqual(stored(nb().notes));
  expect(other.getState().folders).toEqual(nb().folders);
  expect(t.writeErrors).toEqual([]);
}

describe('notes', () => {
  it('creates rows and links, each new note on top of the manual order, and reads them back', async () => {
    const a = nb().createNote();
    expect(note(a)).toMatchObject({ title: '', html: '', text: '', position: -1, folderId: null, fav: false });
    const task1 = t.s.createTask({ title: 'Logo' });
    const task2 = t.s.createTask({ title: 'Site' });
    clock.advance(1000);
    const b = nb().createNote({ title: 'Reunião', html: '<p>Pauta</p><p>cores</p>', taskIds: [task2, task1, task2] });
    expect(nb().notes.map((n) => n.id)).toEqual([b, a]);
    expect(note(b)).toMatchObject({ text: 'Pauta cores', position: -2, taskIds: [task2, task1] });
    await t.settle();
    expect(await noteRow(b)).toEqual({
      id: b,
      title: 'Reunião',
      html: '<p>Pauta</p><p>cores</p>',
      folder_id: null,
      pinned: 0,
      fav: 0,
      position: -2,
      created_at: clock.now,
      updated_at: clock.now,
      source: null,
      external_id: null,
    });
    expect(await links()).toEqual([
      { note_id: b, task_id: task2 },
      { note_id: b, task_id: task1 },
    ]);
    await expectReloadToMatch();
  });

  it('a new note starts below zero even when every position is positive', async () => {
    await t.db.execute(
      "INSERT INTO nb_notes (id, title, position, created_at, updated_at) VALUES ('x', 'X', 7, 1, 1), ('y', 'Y', 3.5, 1, 1)",
    );
    await nb().load();
    expect(note(nb().createNote())!.position).toBe(-1);
    expect(note(nb().createNote())!.position).toBe(-2);
  });

  it('takes its folder and star from the view unless told', () => {
    const f = nb().createFolder('Clientes');
    const made = (view: NotebookView, options?: CreateNoteOptions) => {
      nb().setView(view);
      const n = note(nb().createNote(options))!;
      return { folderId: n.folderId, fav: n.fav };
    };
    expect(made({ kind: 'all' })).toEqual({ folderId: null, fav: false });
    expect(made({ kind: 'fav' })).toEqual({ folderId: null, fav: true });
    expect(made({ kind: 'loose' })).toEqual({ folderId: null, fav: false });
    expect(made({ kind: 'folder', id: f })).toEqual({ folderId: f, fav: false });
    expect(made({ kind: 'folder', id: f }, { folderId: null, fav: true })).toEqual({ folderId: null, fav: true });
    expect(made({ kind: 'fav' }, { fav: false })).toEqual({ folderId: null, fav: false });
  });

  it('a title change is dated; a patch, links and a reorder leave the edit time alone', async () => {
    const f = nb().createFolder('Pasta');
    const a = nb().createNote({ title: 'A' });
    const task = t.s.createTask({ title: 'Logo' });
    await t.settle();
    const created = clock.now;

    clock.advance(60_000);
    nb().patchNote(a, { folderId: f, pinned: true, fav: true });
    nb().linkTask(a, task);
    nb().linkTask(a, task);
    await t.settle();
    expect(await noteRow(a)).toMatchObject({ folder_id: f, pinned: 1, fav: 1, updated_at: created });
    expect(await links()).toEqual([{ note_id: a, task_id: task }]);

    nb().patchNote(a, { folderId: 'não existe' });
    nb().unlinkTask(a, task);
    nb().reorderNotes([a], a, false);
    await t.settle();
    expect(note(a)).toMatchObject({ folderId: f, pinned: false, taskIds: [], updatedAt: created });
    expect(await noteRow(a)).toMatchObject({ folder_id: f, pinned: 0, position: 0, updated_at: created });
    expect(await links()).toEqual([]);

    nb().setTitle(a, 'Novo nome');
    await t.settle();
    expect(await noteRow(a)).toMatchObject({ title: 'Novo nome', updated_at: clock.now });
    await expectReloadToMatch();
  });

  it('dragging the only pinned note into Outras notas unpins it and writes the changed positions', async () => {
    const c = nb().createNote({ title: 'C' });
    const b = nb().createNote({ title: 'B' });
    const a = nb().createNote({ title: 'A' });
    const p = nb().createNote({ title: 'P' });
    nb().patchNote(p, { pinned: true });
    await t.settle();
    const statements: string[] = [];
    notebook = makeNotebook({
      ...t.data,
      exec: (sql, params) => {
        statements.push(`${sql.split(' SET ')[1]?.split(' WHERE')[0]} ${params?.[0]}`);
        return t.data.exec(sql, params);
      },
    });
    await nb().load();
    nb().reorderNotes([a, p, b, c], p, false);
    expect(note(p)!.pinned).toBe(false);
    await t.settle();
    // p, a, b, c were at -4 … -1: all four indexes differ from those.
    expect(statements).toEqual([
      `position = $2 ${a}`,
      `position = $2 ${p}`,
      `position = $2 ${b}`,
      `position = $2 ${c}`,
      `pinned = $2 ${p}`,
    ]);
    expect(await t.rows('SELECT title, position, pinned FROM nb_notes ORDER BY position')).toEqual([
      { title: 'A', position: 0, pinned: 0 },
      { title: 'P', position: 1, pinned: 0 },
      { title: 'B', position: 2, pinned: 0 },
      { title: 'C', position: 3, pinned: 0 },
    ]);

    statements.length = 0;
    nb().reorderNotes([a, p, b, c], p, false);
    await t.settle();
    expect(statements).toEqual([]);
  });

  it('duplicates title, body, folder, star and links, never the pin', async () => {
    const f = nb().createFolder('Pasta');
    const task = t.s.createTask({ title: 'Logo' });
    const a = nb().createNote({ title: 'Ideias', html: '<p>x</p>', folderId: f, fav: true, taskIds: [task] });
    nb().patchNote(a, { pinned: true });
    const copy = nb().duplicateNote(a)!;
    expect(note(copy)).toMatchObject({
      title: 'Ideias (cópia)',
      html: '<p>x</p>',
      text: 'x',
      folderId: f,
      fav: true,
      pinned: false,
      taskIds: [task],
    });
    expect(note(nb().duplicateNote(nb().createNote({ title: '  ' }))!)!.title).toBe('');
    expect(nb().duplicateNote('nenhuma')).toBeNull();
    await expectReloadToMatch();
  });

  it('transcripts and forgotten tasks change memory only, and only when something differs', async () => {
    const task = t.s.createTask({ title: 'Logo' });
    const a = nb().createNote({ taskIds: [task] });
    const b = nb().createNote();
    const unfollow = followTasks(notebook, t.store);
    cleanups.push(unfollow);

    nb().setTranscripts({ [a]: 'reunião com a Duna' });
    const after = nb().notes;
    nb().setTranscripts({ [a]: 'reunião com a Duna', [b]: '' });
    expect(nb().notes).toBe(after);
    expect(note(a)!.transcript).toBe('reunião com a Duna');

    t.s.deleteTask(task);
    expect(note(a)!.taskIds).toEqual([]);
    await t.settle();
    expect(await links()).toEqual([]);
    // A reload keeps the transcripts, which are never stored.
    await nb().load();
    expect(note(a)!.transcript).toBe('reunião com a Duna');
  });
});

describe('saving the body', () => {
  it('writes 600 ms after the last change; "saving" holds until the last write is done', async () => {
    const a = nb().createNote();
    await t.settle();
    fakeTimers();
    clock.advance(1000);
    nb().saveHtml(a, '<p>o</p>');
    expect(nb().saving[a]).toBe(true);
    vi.advanceTimersByTime(BODY_SAVE_DELAY_MS - 1);
    clock.advance(1000);
    nb().saveHtml(a, '<p>olá</p>');
    expect(note(a)).toMatchObject({ html: '<p>olá</p>', text: 'olá', updatedAt: clock.now });
    vi.advanceTimersByTime(BODY_SAVE_DELAY_MS - 1);
    await t.settle();
    expect((await noteRow(a))!.html).toBe('');

    vi.advanceTimersByTime(1);
    // Typing on while that write is on its way: the write ending must not say "saved".
    clock.advance(1000);
    nb().saveHtml(a, '<p>olá!</p>');
    await t.settle();
    expect(await noteRow(a)).toMatchObject({ html: '<p>olá</p>', updated_at: clock.now - 1000 });
    expect(nb().saving[a]).toBe(true);

    nb().flush();
    expect(nb().saving[a]).toBe(true);
    await t.settle();
    expect(await noteRow(a)).toMatchObject({ html: '<p>olá!</p>', updated_at: clock.now });
    expect(nb().saving[a]).toBe(false);
    vi.advanceTimersByTime(BODY_SAVE_DELAY_MS);
    await t.settle();
    expect(t.writeErrors).toEqual([]);
  });

  it('an earlier write ending while a later one is queued keeps "saving"', async () => {
    const a = nb().createNote();
    const b = nb().createNote();
    nb().saveHtml(a, '<p>1</p>');
    nb().flush();
    nb().saveHtml(a, '<p>2</p>');
    nb().saveHtml(b, '<p>b</p>');
    nb().flush();
    // Holding the queue after those two writes lets them end before the third.
    let release!: () => void;
    void t.data.runExclusive(() => new Promise<void>((r) => (release = r)));
    nb().saveHtml(a, '<p>3</p>');
    nb().flush();
    await vi.waitFor(() => expect(release).toBeDefined());
    expect(nb().saving[a]).toBe(true);
    expect(nb().saving[b]).toBe(false);
    release();
    await t.settle();
    expect(nb().saving).toEqual({ [a]: false, [b]: false });
    expect((await noteRow(a))!.html).toBe('<p>3</p>');
  });

  it('a reload keeps a body typed and not yet written', async () => {
    const a = nb().createNote();
    await t.settle();
    nb().saveHtml(a, '<p>digitando</p>');
    await nb().load();
    expect(note(a)).toMatchObject({ html: '<p>digitando</p>', text: 'digitando' });
    await prepareNotebookQuit(notebook, t.data);
    expect((await noteRow(a))!.html).toBe('<p>digitando</p>');
  });
});

describe('deleting a note', () => {
  it('trash and Desfazer within 7 s keep every row; the note comes back open', async () => {
    const task = t.s.createTask({ title: 'Logo' });
    const a = nb().createNote({ title: 'A', taskIds: [task] });
    nb().openNote(a);
    await t.settle();
    fakeTimers();
    nb().saveHtml(a, '<p>última</p>');
    nb().trashNote(a);
    expect(nb()).toMatchObject({ notes: [], openNoteId: null });
    expect(toasts).toEqual([
      { text: 'Nota excluída', tone: 'info', action: { label: 'Desfazer', run: expect.any(Function), undo: true } },
    ]);
    await t.settle();
    expect((await noteRow(a))!.html).toBe('<p>última</p>');

    vi.advanceTimersByTime(DELETE_DELAY_MS - 1);
    toasts[0]!.action!.run();
    expect(nb().openNoteId).toBe(a);
    expect(note(a)).toMatchObject({ html: '<p>última</p>', taskIds: [task] });
    vi.advanceTimersByTime(DELETE_DELAY_MS);
    await t.settle();
    expect(await noteRow(a)).toBeDefined();
    expect(await links()).toEqual([{ note_id: a, task_id: task }]);
    expect(calls).toEqual(['página']);
  });

  it('after 7 s the rows and links go, then each hook and the attachment folder, in order', async () => {
    const task = t.s.createTask({ title: 'Logo' });
    const a = nb().createNote({ title: 'A', taskIds: [task] });
    const b = nb().createNote({ title: 'B', taskIds: [task] });
    await t.settle();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    hook(async (id) => {
      calls.push(`gancho 1 ${id}: ${(await t.rows('SELECT id FROM nb_notes WHERE id = $1', [id])).length} linhas`);
      // A hook may wait for a write of its own.
      await t.data.queueWrite(() => t.data.exec('DELETE FROM settings WHERE key = $1', [id]));
      throw new Error('falhou');
    });
    hook((id) => void calls.push(`gancho 2 ${id}`));
    fakeTimers();
    nb().trashNote(a);
    // A reload from another computer's changes does not bring it back.
    await nb().load();
    expect(nb().notes.map((n) => n.id)).toEqual([b]);

    vi.advanceTimersByTime(DELETE_DELAY_MS);
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    expect(calls).toEqual([`gancho 1 ${a}: 0 linhas`, `gancho 2 ${a}`, `pasta notas/${a}`]);
    expect(errors).toHaveBeenCalledWith('Ao excluir a nota:', new Error('falhou'));
    expect(await t.rows('SELECT id FROM nb_notes')).toEqual([{ id: b }]);
    expect(await links()).toEqual([{ note_id: b, task_id: task }]);
    // Undoing too late changes nothing.
    toasts[0]!.action!.run();
    expect(nb().notes.map((n) => n.id)).toEqual([b]);
  });

  it('a failed folder removal is logged; deleting at once drops the pending body', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    notebook = createNotebookStore(t.data, {
      showToast: () => undefined,
      showNotesPage: () => undefined,
      removeAttachmentFolder: () => Promise.reject(new Error('disco')),
    });
    const a = nb().createNote();
    nb().saveHtml(a, '<p>x</p>');
    nb().deleteNote(a);
    expect(nb().saving).toEqual({});
    await prepareNotebookQuit(notebook, t.data);
    expect(errors).toHaveBeenCalledWith('Ao remover os anexos da nota:', new Error('disco'));
    expect(await t.rows('SELECT id FROM nb_notes')).toEqual([]);
    expect(t.writeErrors).toEqual([]);
  });

  it('rows that could not be deleted keep their files and hooks untouched', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    hook((id) => void calls.push(`gancho ${id}`));
    const a = nb().createNote();
    await t.settle();
    await t.db.execute('DROP TABLE nb_note_tasks');
    nb().deleteNote(a);
    await prepareNotebookQuit(notebook, t.data);
    expect(t.writeErrors).toHaveLength(1);
    expect(await noteRow(a)).toBeDefined();
    expect(calls).toEqual([]);
  });

  it('quitting writes pending bodies, carries out pending deletions and waits for their hooks', async () => {
    const a = nb().createNote();
    const b = nb().createNote();
    await t.settle();
    hook(async (id) => {
      await new Promise((r) => setTimeout(r, 20));
      await t.data.queueWrite(() => t.data.exec("INSERT INTO settings (key, value) VALUES ('apagada', $1)", [id]));
    });
    nb().saveHtml(a, '<p>fica</p>');
    nb().trashNote(b);
    await prepareNotebookQuit(notebook, t.data);
    expect((await noteRow(a))!.html).toBe('<p>fica</p>');
    expect(await noteRow(b)).toBeUndefined();
    expect(await t.rows("SELECT value FROM settings WHERE key = 'apagada'")).toEqual([{ value: b }]);
    expect(calls).toEqual([`pasta notas/${b}`]);
  });
});

describe('folders', () => {
  it('are created, renamed and kept in Portuguese order; blank names are handled', async () => {
    const n = nb().createFolder('   ');
    clock.advance(1000);
    const e = nb().createFolder(' épico ');
    const z = nb().createFolder('Zeta');
    expect(nb().folders.map((f) => f.name)).toEqual(['épico', 'Nova pasta', 'Zeta']);
    clock.advance(1000);
    nb().renameFolder(z, '  ');
    nb().renameFolder(z, ' Alfa ');
    expect(nb().folders.map((f) => f.id)).toEqual([z, e, n]);
    await t.settle();
    expect(await folderRows()).toEqual([
      { id: z, name: 'Alfa', created_at: clock.now - 1000, updated_at: clock.now, external_id: null },
      { id: n, name: 'Nova pasta', created_at: clock.now - 2000, updated_at: clock.now - 2000, external_id: null },
      { id: e, name: 'épico', created_at: clock.now - 1000, updated_at: clock.now - 1000, external_id: null },
    ]);
    await expectReloadToMatch();
  });

  it('deleting one moves its notes to no folder without touching their edit time, and leaves its view', async () => {
    const f = nb().createFolder('Clientes');
    const g = nb().createFolder('Outra');
    nb().setView({ kind: 'folder', id: f });
    const a = nb().createNote({ title: 'A' });
    const b = nb().createNote({ title: 'B', folderId: g });
    await t.settle();
    const edited = clock.now;
    clock.advance(60_000);
    nb().deleteFolder(f);
    expect(nb().view).toEqual({ kind: 'all' });
    expect(nb().folders.map((x) => x.id)).toEqual([g]);
    await t.settle();
    expect(await t.rows('SELECT id, folder_id, updated_at FROM nb_notes ORDER BY title')).toEqual([
      { id: a, folder_id: null, updated_at: edited },
      { id: b, folder_id: g, updated_at: edited },
    ]);
    await expectReloadToMatch();
  });
});

describe('opening a note', () => {
  it('brings the notes page and shows all notes when the view hides it', () => {
    const f = nb().createFolder('Clientes');
    const loose = nb().createNote({ title: 'solta' });
    const filed = nb().createNote({ title: 'na pasta', folderId: f, fav: true });
    const cases: Array<[NotebookView, string, string]> = [
      [{ kind: 'fav' }, loose, 'all'],
      [{ kind: 'fav' }, filed, 'fav'],
      [{ kind: 'loose' }, filed, 'all'],
      [{ kind: 'loose' }, loose, 'loose'],
      [{ kind: 'folder', id: f }, loose, 'all'],
      [{ kind: 'folder', id: f }, filed, 'folder'],
    ];
    for (const [view, id, expected] of cases) {
      nb().setView(view);
      nb().openNote(id);
      expect([nb().openNoteId, nb().view.kind]).toEqual([id, expected]);
    }
    expect(calls).toEqual(cases.map(() => 'página'));
    nb().openNote(null);
    expect(nb().openNoteId).toBeNull();
    expect(calls).toHaveLength(cases.length);
  });
});

describe('an import', () => {
  it('adds folders and notes in front, with their text, and shows all notes', async () => {
    const mine = nb().createNote({ title: 'Minha' });
    nb().createFolder('Zeta');
    nb().setView({ kind: 'fav' });
    const plan: ImportPlan = {
      skipped: 0,
      folders: [{ id: 'f-lav', name: 'Alfa', createdAt: 10, updatedAt: 20, externalId: 'lf1' }],
      notes: [
        {
          id: 'n-lav',
          title: 'Do Lavrin',
          html: '<p>um</p><p>dois</p>',
          text: '',
          transcript: '',
          folderId: 'f-lav',
          pinned: true,
          fav: true,
          position: -3,
          createdAt: 10,
          updatedAt: 30,
          taskIds: [],
          source: 'lavrin',
          externalId: 'ln1',
        },
      ],
    };
    nb().applyImport(plan);
    expect(nb().view).toEqual({ kind: 'all' });
    expect(nb().folders.map((f) => f.name)).toEqual(['Alfa', 'Zeta']);
    expect(nb().notes.map((n) => [n.id, n.text])).toEqual([
      ['n-lav', 'um dois'],
      [mine, ''],
    ]);
    await t.settle();
    expect(await noteRow('n-lav')).toEqual({
      id: 'n-lav',
      title: 'Do Lavrin',
      html: '<p>um</p><p>dois</p>',
      folder_id: 'f-lav',
      pinned: 1,
      fav: 1,
      position: -3,
      created_at: 10,
      updated_at: 30,
      source: 'lavrin',
      external_id: 'ln1',
    });
    expect((await folderRows())[0]).toEqual({
      id: 'f-lav',
      name: 'Alfa',
      created_at: 10,
      updated_at: 20,
      external_id: 'lf1',
    });
    await expectReloadToMatch();
  });
});
