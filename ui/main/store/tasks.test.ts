import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { taskFacts } from './facts';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { Task } from './types';

type Clock = ReturnType<typeof pinClock>;
let clock: Clock;
let t: TestStore;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
});
afterEach(() => {
  setClock();
  vi.restoreAllMocks();
});

const task = (id: string) => t.s.tasks.find((x) => x.id === id)!;
const dbTask = async (id: string) =>
  (await t.rows<Record<string, unknown>>('SELECT * FROM tasks WHERE id = $1', [id]))[0];
const dbChanges = (id: string) =>
  t.rows<{ id: string; from_status_id: string | null; to_status_id: string; is_rework: number; changed_at: number }>(
    'SELECT * FROM status_changes WHERE task_id = $1 ORDER BY changed_at, rowid',
    [id],
  );
/** The ids of a column's tasks from top to bottom. */
const column = (statusId: string) =>
  t.s.tasks
    .filter((x) => x.statusId === statusId)
    .sort((a, b) => a.position - b.position)
    .map((x) => x.title);

describe('creating a task', () => {
  it('falls back to the todo column, trims, keeps a time only with a date, and records its creation', async () => {
    const id = t.s.createTask({
      title: '  Logo  ',
      statusId: 'nope',
      dueTime: '10:00',
      tagIds: ['tg-limbo', 'tg-limbo'],
    });
    await t.settle();
    expect(task(id)).toMatchObject({
      title: 'Logo',
      statusId: 'st-todo',
      position: -1,
      dueDate: null,
      dueTime: null,
      countMode: 'all',
      priority: 1,
      completedAt: null,
      createdAt: clock.now,
      tagIds: ['tg-limbo'],
    });
    expect(t.s.tasks[0]!.id).toBe(id);
    expect(await dbTask(id)).toMatchObject({ title: 'Logo', status_id: 'st-todo', position: -1, due_time: null });
    expect(await t.rows('SELECT tag_id FROM task_tags WHERE task_id = $1', [id])).toEqual([{ tag_id: 'tg-limbo' }]);
    expect(await dbChanges(id)).toEqual([
      expect.objectContaining({ from_status_id: null, to_status_id: 'st-todo', is_rework: 0, changed_at: clock.now }),
    ]);
    expect(t.writeErrors).toEqual([]);
  });

  it.each([
    { given: { programExe: 'Photoshop.exe' }, setting: 'focus', mode: 'program' },
    { given: {}, setting: 'focus', mode: 'focus' },
    { given: {}, setting: 'all', mode: 'all' },
    { given: {}, setting: undefined, mode: 'all' },
    { given: { countMode: 'all' as const, programExe: 'Photoshop.exe' }, setting: 'focus', mode: 'all' },
  ])('counting mode $mode from $given with timer.defaultMode $setting', ({ given, setting, mode }) => {
    if (setting) t.s.setSetting('timer.defaultMode', setting);
    expect(task(t.s.createTask({ title: 'x', ...given })).countMode).toBe(mode);
  });

  it('goes on top of its column and, created finished, has its completion instant', async () => {
    const a = t.s.createTask({ title: 'a', statusId: 'st-done' });
    clock.advance(1000);
    const b = t.s.createTask({ title: 'b', statusId: 'st-done' });
    expect(column('st-done')).toEqual(['b', 'a']);
    expect(task(a).completedAt).toBe(clock.now - 1000);
    await t.settle();
    expect((await dbTask(b))!.completed_at).toBe(clock.now);
  });

  it('with a given id that the database already has, writes nothing', async () => {
    await t.db.execute(
      "INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES ('rec-x-2025-03-10', 'Original', 'st-doing', 1, 1)",
    );
    const id = t.s.createTask({ title: 'Outra', tagIds: ['tg-limbo'] }, { id: 'rec-x-2025-03-10', recurrenceId: 'x' });
    expect(id).toBe('rec-x-2025-03-10');
    expect(t.s.statusChanges.at(-1)!.id).toBe('rec-x-2025-03-10-c0');
    await t.settle();
    expect(await dbTask(id)).toMatchObject({ title: 'Original', status_id: 'st-doing' });
    expect(await t.rows('SELECT * FROM status_changes')).toEqual([]);
    expect(await t.rows('SELECT * FROM task_tags')).toEqual([]);
    expect(t.writeErrors).toEqual([]);
  });
});

describe('patching a task', () => {
  it('keeps the old title for an empty one, clears the time with the date, and replaces its tags', async () => {
    const id = t.s.createTask({ title: 'Logo', dueDate: '2025-03-12', dueTime: '14:00', tagIds: ['tg-limbo'] });
    clock.advance(5000);
    t.s.patchTask(id, { title: '   ', tagIds: ['tg-material'], priority: 3 });
    t.s.patchTask(id, { dueDate: null });
    expect(task(id)).toMatchObject({
      title: 'Logo',
      tagIds: ['tg-material'],
      priority: 3,
      dueDate: null,
      dueTime: null,
    });
    expect(task(id).updatedAt).toBe(clock.now);
    await t.settle();
    expect(await dbTask(id)).toMatchObject({
      title: 'Logo',
      priority: 3,
      due_date: null,
      due_time: null,
      updated_at: clock.now,
    });
    expect(await t.rows('SELECT tag_id FROM task_tags WHERE task_id = $1', [id])).toEqual([{ tag_id: 'tg-material' }]);
  });

  it('a new status puts it on top of that column with one history row; an unknown one changes nothing', async () => {
    const other = t.s.createTask({ title: 'other', statusId: 'st-doing' });
    t.s.patchTask(other, { position: -7 });
    const id = t.s.createTask({ title: 'moving' });
    t.s.patchTask(id, { statusId: 'st-doing' });
    t.s.patchTask(id, { statusId: 'st-gone' });
    expect(task(id)).toMatchObject({ statusId: 'st-doing', position: -8 });
    await t.settle();
    expect((await dbChanges(id)).map((c) => c.to_status_id)).toEqual(['st-todo', 'st-doing']);
    expect((await dbTask(id))!.status_id).toBe('st-doing');
  });
});

describe('the status-move rule', () => {
  it.each([
    { from: 'st-review', to: 'st-doing', rework: true },
    { from: 'st-client', to: 'st-doing', rework: true },
    { from: 'st-todo', to: 'st-doing', rework: false },
    { from: 'st-client', to: 'st-review', rework: false },
    { from: 'st-review', to: 'st-done', rework: false },
  ])('$from → $to is a rework: $rework', async ({ from, to, rework }) => {
    const id = t.s.createTask({ title: 'x', statusId: from });
    clock.advance(60_000);
    t.s.moveTask(id, to, 0);
    const last = t.s.statusChanges.at(-1)!;
    expect(last).toMatchObject({ fromStatusId: from, toStatusId: to, isRework: rework, changedAt: clock.now });
    const facts = taskFacts(
      task(id),
      t.s.statusChanges.filter((c) => c.taskId === id),
      t.s.statuses,
      '18:00',
      clock.now,
    );
    expect(facts.reworks).toBe(rework ? 1 : 0);
    expect(facts.needsAdjust).toBe(rework);
    await t.settle();
    expect((await dbChanges(id)).at(-1)).toMatchObject({ id: last.id, is_rework: rework ? 1 : 0 });
  });

  it('keeps the first completion instant between two done columns and loses it going back', async () => {
    const second = t.s.addStatus('st-done')!;
    t.s.setStatusKind(second, 'done'); // already done: a copy of its neighbour
    expect(t.s.statuses.find((x) => x.id === second)).toMatchObject({
      kind: 'done',
      custom: true,
      name: 'Nova coluna',
    });
    const id = t.s.createTask({ title: 'x', statusId: 'st-doing' });
    clock.advance(1000);
    const finished = clock.now;
    t.s.moveTask(id, 'st-done', 0);
    clock.advance(1000);
    t.s.patchTask(id, { statusId: second });
    expect(task(id).completedAt).toBe(finished);
    await t.settle();
    expect((await dbTask(id))!.completed_at).toBe(finished);
    t.s.patchTask(id, { statusId: 'st-doing' });
    expect(task(id).completedAt).toBeNull();
    await t.settle();
    expect((await dbTask(id))!.completed_at).toBeNull();
  });
});

describe('moving and undoing', () => {
  it('undo restores column, position, completion and edit time and removes the history row', async () => {
    const id = t.s.createTask({ title: 'x', statusId: 'st-review' });
    await t.settle();
    const before = await dbTask(id);
    const mem = task(id);
    clock.advance(10_000);
    const undo = t.s.moveTask(id, 'st-done', 3.5)!;
    expect(task(id)).toMatchObject({
      statusId: 'st-done',
      position: 3.5,
      completedAt: clock.now,
      updatedAt: clock.now,
    });
    expect(undo).toMatchObject({ taskId: id, statusId: 'st-review', position: mem.position, completedAt: null });
    expect(undo.statusChangeId).toBe(t.s.statusChanges.at(-1)!.id);
    await t.settle();
    expect(await dbChanges(id)).toHaveLength(2);

    t.s.undoMove(undo);
    expect(task(id)).toEqual(mem);
    expect(t.s.statusChanges.filter((c) => c.taskId === id)).toHaveLength(1);
    await t.settle();
    expect(await dbTask(id)).toEqual(before);
    expect(await dbChanges(id)).toHaveLength(1);
  });

  it('a move inside the column writes no history and its undo removes none', async () => {
    const id = t.s.createTask({ title: 'x' });
    const undo = t.s.moveTask(id, 'st-todo', 9)!;
    expect(undo.statusChangeId).toBeNull();
    expect(t.s.moveTask(id, 'st-nope', 0)).toBeNull();
    t.s.undoMove(undo);
    await t.settle();
    expect(await dbChanges(id)).toHaveLength(1);
    expect((await dbTask(id))!.position).toBe(-1);
  });
});

describe('toggling done', () => {
  it('finishes, then returns the task to the column it came from', async () => {
    const id = t.s.createTask({ title: 'x', statusId: 'st-client' });
    t.s.toggleDone(id);
    expect(task(id).statusId).toBe('st-done');
    t.s.toggleDone(id);
    expect(task(id)).toMatchObject({ statusId: 'st-client', completedAt: null });
    await t.settle();
    expect((await dbChanges(id)).map((c) => c.to_status_id)).toEqual(['st-client', 'st-done', 'st-client']);
  });

  it('hands back the undo of the tick: the task goes back where it was, without the history row', async () => {
    const other = t.s.createTask({ title: 'other', statusId: 'st-doing' });
    const id = t.s.createTask({ title: 'x', statusId: 'st-doing' });
    await t.settle();
    const before = await dbTask(id);
    const mem = task(id);
    clock.advance(10_000);
    const undo = t.s.toggleDone(id)!;
    expect(task(id)).toMatchObject({ statusId: 'st-done', completedAt: clock.now });
    expect(undo).toMatchObject({ taskId: id, statusId: 'st-doing', position: mem.position, completedAt: null });
    await t.settle();
    expect(await dbChanges(id)).toHaveLength(2);

    t.s.undoMove(undo);
    expect(task(id)).toEqual(mem);
    expect(column('st-doing')).toEqual(['x', 'other']);
    await t.settle();
    expect(await dbTask(id)).toEqual(before);
    expect(await dbChanges(id)).toHaveLength(1);
    expect(task(other).statusId).toBe('st-doing');
  });

  it('returns it to "Iniciar" when the column it came from was deleted', async () => {
    const custom = t.s.addStatus('st-doing')!;
    const id = t.s.createTask({ title: 'x', statusId: custom });
    t.s.toggleDone(id);
    t.s.deleteStatus(custom, 'st-doing');
    t.s.toggleDone(id);
    expect(task(id).statusId).toBe('st-todo');
    await t.settle();
    expect((await dbTask(id))!.status_id).toBe('st-todo');
    expect(t.writeErrors).toEqual([]);
  });
});

describe('column kinds and deletion', () => {
  it('changing a custom column to done dates its tasks, and back clears them; seed columns never change', async () => {
    const custom = t.s.addStatus('st-review')!;
    const id = t.s.createTask({ title: 'x', statusId: custom });
    const other = t.s.createTask({ title: 'y', statusId: 'st-review' });
    clock.advance(1000);
    t.s.setStatusKind(custom, 'done');
    expect(task(id)).toMatchObject({ completedAt: clock.now, updatedAt: clock.now });
    expect(task(other).completedAt).toBeNull();
    t.s.setStatusKind('st-review', 'done');
    expect(t.s.statuses.find((x) => x.id === 'st-review')!.kind).toBe('review');
    await t.settle();
    expect(await t.rows('SELECT kind FROM statuses WHERE id = $1', [custom])).toEqual([{ kind: 'done' }]);
    expect((await dbTask(id))!.completed_at).toBe(clock.now);
    t.s.setStatusKind(custom, 'doing');
    await t.settle();
    expect((await dbTask(id))!.completed_at).toBeNull();
    expect(t.s.statusChanges.filter((c) => c.taskId === id)).toHaveLength(1);
  });

  it('deleting a column with three tasks puts them, in order, above the target column, with three history rows', async () => {
    const custom = t.s.addStatus('st-review')!;
    t.s.setSetting('kanban.collapsed', [custom, 'st-done']);
    t.s.createTask({ title: 'old 2', statusId: 'st-doing' });
    t.s.createTask({ title: 'old 1', statusId: 'st-doing' });
    for (const title of ['c', 'b', 'a']) t.s.createTask({ title, statusId: custom });
    expect(column(custom)).toEqual(['a', 'b', 'c']);
    await t.settle();
    clock.advance(1000);

    t.s.deleteStatus(custom, 'st-doing');
    expect(column('st-doing')).toEqual(['a', 'b', 'c', 'old 1', 'old 2']);
    expect(t.s.statuses.map((x) => [x.id, x.position])).toEqual(
      ['st-todo', 'st-doing', 'st-review', 'st-client', 'st-done'].map((id, i) => [id, i]),
    );
    expect(t.s.settings['kanban.collapsed']).toEqual(['st-done']);
    await t.settle();
    const moved = await t.rows<{ title: string }>(
      "SELECT title FROM tasks WHERE status_id = 'st-doing' ORDER BY position",
    );
    expect(moved.map((r) => r.title)).toEqual(['a', 'b', 'c', 'old 1', 'old 2']);
    expect(
      await t.rows('SELECT from_status_id, to_status_id FROM status_changes WHERE changed_at = $1', [clock.now]),
    ).toEqual(Array(3).fill({ from_status_id: custom, to_status_id: 'st-doing' }));
    expect(await t.rows('SELECT id, position FROM statuses ORDER BY position')).toEqual(
      t.s.statuses.map((x) => ({ id: x.id, position: x.position })),
    );
    expect(await t.rows("SELECT value FROM settings WHERE key = 'kanban.collapsed'")).toEqual([
      { value: '["st-done"]' },
    ]);
    expect(t.writeErrors).toEqual([]);
  });

  it.each([
    ['a seed column', 'st-review', 'st-doing'],
    ['an unknown target', 'custom', 'st-gone'],
    ['the column itself', 'custom', 'custom'],
  ])('deleting ignores %s', async (_, which, target) => {
    const custom = t.s.addStatus('st-review')!;
    const id = which === 'custom' ? custom : which;
    const before = t.s.statuses;
    t.s.deleteStatus(id, target === 'custom' ? custom : target);
    expect(t.s.statuses).toBe(before);
  });
});

describe('deleting a task', () => {
  it('removes its rows from every table, the open panel closes, and its files hook runs after the rows', async () => {
    const keep = t.s.createTask({ title: 'keep', tagIds: ['tg-limbo'] });
    const id = t.s.createTask({ title: 'gone', tagIds: ['tg-limbo', 'tg-material'] });
    t.s.moveTask(id, 'st-doing', 0);
    await t.settle();
    for (const taskId of [keep, id]) {
      const s = `s-${taskId}`;
      await t.db.execute(
        `INSERT INTO time_sessions (id, task_id, started_at, ended_at) VALUES ($1, $2, 1, 2);
         INSERT INTO time_segments (id, session_id, task_id, kind, started_at) VALUES ($1 || '-g', $1, $2, 'active', 1);
         INSERT INTO window_events (id, session_id, exe, started_at) VALUES ($1 || '-w', $1, 'x', 1);
         INSERT INTO timer_events (id, session_id, task_id, kind, at) VALUES ($1 || '-e', $1, $2, 'mode', 1);
         INSERT INTO notes (id, task_id, created_at, updated_at) VALUES ($1 || '-n', $2, 1, 1);
         INSERT INTO checklist_items (id, task_id, text, created_at) VALUES ($1 || '-k', $2, 'k', 1);
         INSERT INTO comments (id, task_id, text, created_at) VALUES ($1 || '-c', $2, 'c', 1);
         INSERT INTO attachments (id, task_id, kind, name, target, created_at) VALUES ($1 || '-a', $2, 'link', 'a', 'u', 1);
         INSERT INTO nb_note_tasks (note_id, task_id) VALUES ('nb', $2);`,
        [s, taskId],
      );
    }
    await t.s.load();
    expect(t.s.sessions).toHaveLength(2);
    const seen: unknown[] = [];
    t.hooks.removeTaskFiles = async (taskId) => {
      seen.push(taskId, (await t.rows('SELECT id FROM tasks WHERE id = $1', [taskId])).length);
      throw new Error('pasta em uso');
    };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    t.s.openTask(id);

    t.s.deleteTask(id);
    expect(t.s.openTaskId).toBeNull();
    expect(t.s.tasks.map((x) => x.id)).toEqual([keep]);
    expect(t.s.statusChanges.every((c) => c.taskId === keep)).toBe(true);
    expect(t.s.sessions.map((x) => x.taskId)).toEqual([keep]);
    await t.settle();
    expect(seen).toEqual([id, 0]);
    expect(t.writeErrors).toEqual([]);

    const tables = [
      'tasks',
      'task_tags',
      'status_changes',
      'time_sessions',
      'time_segments',
      'timer_events',
      'notes',
      'checklist_items',
      'comments',
      'attachments',
      'nb_note_tasks',
    ];
    for (const table of tables) {
      const key = table === 'tasks' ? 'id' : 'task_id';
      expect(await t.rows(`SELECT 1 FROM ${table} WHERE ${key} = $1`, [id]), table).toEqual([]);
      expect((await t.rows(`SELECT 1 FROM ${table} WHERE ${key} = $1`, [keep])).length, table).toBeGreaterThan(0);
    }
    expect(await t.rows('SELECT session_id FROM window_events')).toEqual([{ session_id: `s-${keep}` }]);
  });
});

describe('duplicating a task', () => {
  it('copies the fields and the checklist just above the source, without notes or history', async () => {
    const source = t.s.createTask({
      title: 'Post',
      statusId: 'st-review',
      clientId: 'cl-alvor',
      typeId: 'ty-copy',
      priority: 2,
      programExe: 'Figma.exe',
      dueDate: '2025-03-20',
      dueTime: '11:00',
      estimateMin: 90,
      tagIds: ['tg-material'],
    });
    t.s.createTask({ title: 'above', statusId: 'st-review' });
    await t.db.execute(
      `INSERT INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES
         ('k2', $1, 'dois', 1, 2, 1, 'Arte'), ('k1', $1, 'um', 0, 1, 1, NULL), ('k3', $1, 'três', 1, 3, 1, 'Arte');
       INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ('n', $1, 'x', 1, 1);`,
      [source],
    );
    clock.advance(1000);
    const copy = t.s.duplicateTask(source)!;
    const src = task(source);
    expect(task(copy)).toMatchObject({
      ...Object.fromEntries(
        (
          [
            'typeId',
            'clientId',
            'projectId',
            'statusId',
            'priority',
            'programExe',
            'countMode',
            'dueDate',
            'dueTime',
            'estimateMin',
            'tagIds',
          ] as const
        ).map((k) => [k, src[k]]),
      ),
      title: 'Post (cópia)',
      position: src.position - 0.5,
    } as Partial<Task>);
    expect(column('st-review')).toEqual(['above', 'Post (cópia)', 'Post']);
    expect(t.s.toast?.text).toBe('Tarefa duplicada');
    await t.settle();
    expect(t.s.checklistStats[copy]).toEqual({ done: 0, total: 3 });
    expect(
      await t.rows(
        'SELECT text, done, position, group_name, created_at FROM checklist_items WHERE task_id = $1 ORDER BY position',
        [copy],
      ),
    ).toEqual([
      { text: 'um', done: 0, position: 1, group_name: null, created_at: clock.now },
      { text: 'dois', done: 0, position: 2, group_name: 'Arte', created_at: clock.now },
      { text: 'três', done: 0, position: 3, group_name: 'Arte', created_at: clock.now },
    ]);
    expect(await t.rows('SELECT 1 FROM notes WHERE task_id = $1', [copy])).toEqual([]);
    expect(await dbChanges(copy)).toHaveLength(1);
    expect((await dbTask(copy))!.position).toBe(src.position - 0.5);
  });
});
