import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { bindDetailsToPanel, createDetailsStore, NOTE_SAVE_DELAY_MS } from './details';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let details: ReturnType<typeof createDetailsStore>;
let unbind: () => void;
let taskId: string;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  details = createDetailsStore(t.data, t.store);
  unbind = bindDetailsToPanel(t.store, details);
  taskId = t.s.createTask({ title: 'Logo' });
  await t.settle();
});
afterEach(() => {
  unbind();
  vi.useRealTimers();
  setClock();
});

const d = () => details.getState();
const notes = () => t.rows('SELECT id, task_id, html, created_at, updated_at FROM notes');
/** Opens the panel of the task and waits for its content. */
async function openPanel(id = taskId) {
  t.s.openTask(id);
  await vi.waitFor(() => expect(d().loading).toBe(false));
}

describe('the task note', () => {
  it('is written 600 ms after the last change: inserted once, then updated', async () => {
    await openPanel();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    d().editNote('<p>a</p>');
    vi.advanceTimersByTime(NOTE_SAVE_DELAY_MS - 1);
    d().editNote('<p>ab</p>');
    vi.advanceTimersByTime(NOTE_SAVE_DELAY_MS - 1);
    expect(d()).toMatchObject({ noteHtml: '<p>ab</p>', noteSave: 'saving' });
    await t.settle();
    expect(await notes()).toEqual([]);

    vi.advanceTimersByTime(1);
    await t.settle();
    expect(d().noteSave).toBe('saved');
    const created = clock.now;
    expect(await notes()).toEqual([
      { id: d().note!.id, task_id: taskId, html: '<p>ab</p>', created_at: created, updated_at: created },
    ]);

    clock.advance(5000);
    d().editNote('<p>abc</p>');
    expect(d().noteSave).toBe('saving');
    vi.advanceTimersByTime(NOTE_SAVE_DELAY_MS);
    await t.settle();
    expect(await notes()).toEqual([
      { id: d().note!.id, task_id: taskId, html: '<p>abc</p>', created_at: created, updated_at: clock.now },
    ]);
    expect(d().noteSave).toBe('saved');
  });

  it('closing the panel writes the pending change at once; reopening shows it', async () => {
    await openPanel();
    d().editNote('<p>rascunho</p>');
    t.s.closeTask();
    expect(d().taskId).toBeNull();
    await t.settle();
    expect(await notes()).toEqual([expect.objectContaining({ html: '<p>rascunho</p>' })]);
    await openPanel();
    expect(d().noteHtml).toBe('<p>rascunho</p>');
  });

  it('a pending change of a task being deleted leaves no note behind', async () => {
    await openPanel();
    d().editNote('<p>x</p>');
    t.s.deleteTask(taskId);
    await t.settle();
    expect(d().taskId).toBeNull();
    expect(await notes()).toEqual([]);
    expect(t.writeErrors).toEqual([]);
  });

  it('a reload keeps text not yet saved; switching tasks quickly shows the last one', async () => {
    const other = t.s.createTask({ title: 'Outra' });
    await t.db.execute(
      "INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ('n', $1, 'da outra', 1, 1)",
      [other],
    );
    await openPanel();
    d().editNote('digitando');
    await d().reload();
    expect(d().noteHtml).toBe('digitando');
    t.s.openTask(other);
    t.s.openTask(taskId);
    t.s.openTask(other);
    await vi.waitFor(() => expect(d().loading).toBe(false));
    await t.settle();
    expect(d()).toMatchObject({ taskId: other, noteHtml: 'da outra' });
    expect(await t.rows('SELECT html FROM notes WHERE task_id = $1', [taskId])).toEqual([{ html: 'digitando' }]);
  });
});

describe('the checklist', () => {
  it('adds after the last item in its group, edits, reorders and removes, with the totals in step', async () => {
    await t.db.execute(
      "INSERT INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES ('k', $1, 'Briefing', 1, 4, 1, 'Antes')",
      [taskId],
    );
    await openPanel();
    expect(t.s.checklistStats[taskId]).toEqual({ done: 1, total: 1 });
    expect(d().addChecklistItem('   ')).toBeNull();
    const a = d().addChecklistItem('  Rascunho ')!;
    const b = d().addChecklistItem('Arte final')!;
    expect(d().checklist.map((i) => [i.text, i.position, i.group])).toEqual([
      ['Briefing', 4, 'Antes'],
      ['Rascunho', 5, 'Antes'],
      ['Arte final', 6, 'Antes'],
    ]);
    d().updateChecklistItem(a, { done: true });
    d().updateChecklistItem(b, { text: 'Arte final v2' });
    expect(t.s.checklistStats[taskId]).toEqual({ done: 2, total: 3 });
    d().reorderChecklist([b, 'k']); // incomplete: ignored
    d().reorderChecklist([b, 'k', a]);
    d().removeChecklistItem('k');
    expect(t.s.checklistStats[taskId]).toEqual({ done: 1, total: 2 });
    await t.settle();
    expect(await t.rows('SELECT text, done, position FROM checklist_items ORDER BY position')).toEqual([
      { text: 'Arte final v2', done: 0, position: 1 },
      { text: 'Rascunho', done: 1, position: 3 },
    ]);
    expect((await storeOnDb(t.db)).s.checklistStats[taskId]).toEqual(t.s.checklistStats[taskId]);

    d().removeChecklistItem(a);
    d().removeChecklistItem(b);
    expect(taskId in t.s.checklistStats).toBe(false);
  });

  it('a first item takes position 1 and no group', async () => {
    await openPanel();
    d().addChecklistItem('um');
    expect(d().checklist[0]).toMatchObject({ position: 1, group: null, done: false });
  });
});

describe('comments', () => {
  it('are added newest first from the app, edited when not empty, and removed', async () => {
    await openPanel();
    expect(d().addComment('  ')).toBeNull();
    const first = d().addComment(' primeiro ')!;
    clock.advance(1000);
    const second = d().addComment('segundo')!;
    expect(d().comments.map((c) => c.text)).toEqual(['segundo', 'primeiro']);
    d().updateComment(first, '   ');
    d().updateComment(first, ' editado ');
    d().removeComment(second);
    await t.settle();
    expect(await t.rows('SELECT id, text, author, source FROM comments')).toEqual([
      { id: first, text: 'editado', author: null, source: 'app' },
    ]);
    t.s.closeTask();
    await openPanel();
    expect(d().comments.map((c) => c.text)).toEqual(['editado']);
  });
});

describe('attachments', () => {
  it('are read in creation order with the panel', async () => {
    await t.db.execute(
      `INSERT INTO attachments (id, task_id, kind, name, target, created_at, stored, size) VALUES
         ('b', $1, 'file', 'b.psd', 'tasks/x/b.psd', 2, 1, 2048), ('a', $1, 'link', 'site', 'https://x', 1, 0, NULL)`,
      [taskId],
    );
    await openPanel();
    expect(d().attachments.map((a) => [a.id, a.kind, a.stored, a.size])).toEqual([
      ['a', 'link', false, null],
      ['b', 'file', true, 2048],
    ]);
  });

  it('are added, renamed and removed in memory and in the database', async () => {
    const other = t.s.createTask({ title: 'Outra' });
    await openPanel();
    const rows = () =>
      t.rows('SELECT id, task_id, kind, name, target, stored, size FROM attachments ORDER BY created_at, rowid');
    const file = d().addStoredFile(taskId, { rel: `tasks/${taskId}/brief.pdf`, name: 'brief.pdf', size: 10 });
    clock.advance(1);
    const link = d().addLink('  https://www.figma.com/file/x  ', 'Arquivo do Figma')!;
    expect(d().addLink('   ', 'x')).toBeNull();
    // A copy that ends after the panel moved on belongs to the task it was made for.
    clock.advance(1);
    d().addStoredFile(other, { rel: `tasks/${other}/late.png`, name: 'late.png', size: 3 });
    expect(d().attachments.map((a) => a.name)).toEqual(['brief.pdf', 'Arquivo do Figma']);
    await t.settle();
    expect(await rows()).toEqual([
      {
        id: file,
        task_id: taskId,
        kind: 'file',
        name: 'brief.pdf',
        target: `tasks/${taskId}/brief.pdf`,
        stored: 1,
        size: 10,
      },
      {
        id: link,
        task_id: taskId,
        kind: 'link',
        name: 'Arquivo do Figma',
        target: 'https://www.figma.com/file/x',
        stored: 0,
        size: null,
      },
      expect.objectContaining({ task_id: other, target: `tasks/${other}/late.png` }),
    ]);

    d().renameAttachment(file, ' resumo.pdf ', `tasks/${taskId}/resumo.pdf`);
    d().renameAttachment(link, '   ');
    d().removeAttachment(link);
    await t.settle();
    expect((await rows()).slice(0, 2)).toEqual([
      expect.objectContaining({ id: file, name: 'resumo.pdf', target: `tasks/${taskId}/resumo.pdf` }),
      expect.objectContaining({ task_id: other }),
    ]);
    expect(d().attachments.map((a) => a.name)).toEqual(['resumo.pdf']);
  });
});
