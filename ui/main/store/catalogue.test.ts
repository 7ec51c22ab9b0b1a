import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { PALETTE } from '../../shared/palette';
import { foldName } from './names';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
});
afterEach(() => setClock());

const names = (list: readonly { name: string }[]) => list.map((x) => x.name);

describe('removing a catalogue entry clears what refers to it first', () => {
  it.each([
    {
      what: 'a client: its projects and tasks lose it, the tasks with a new edit time',
      run: (s: TestStore['s']) => s.deleteClient('cl-alvor'),
      column: 'client_id',
      taskTouched: true,
    },
    {
      what: 'a project: its tasks lose it with a new edit time',
      run: (s: TestStore['s'], project: string) => s.deleteProject(project),
      column: 'project_id',
      taskTouched: true,
    },
    {
      what: 'a type: its tasks lose it and keep their edit time',
      run: (s: TestStore['s']) => s.deleteType('ty-copy'),
      column: 'type_id',
      taskTouched: false,
    },
  ])('$what', async ({ run, column, taskTouched }) => {
    const project = t.s.addProject({ name: 'Site', clientId: 'cl-alvor', color: '#12a594' });
    const id = t.s.createTask({ title: 'x', clientId: 'cl-alvor', projectId: project, typeId: 'ty-copy' });
    await t.settle();
    const created = clock.now;
    clock.advance(1000);

    run(t.s, project);
    const task = t.s.tasks.find((x) => x.id === id)!;
    expect(task.updatedAt).toBe(taskTouched ? clock.now : created);
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    const [row] = await t.rows<Record<string, unknown>>('SELECT * FROM tasks WHERE id = $1', [id]);
    expect(row![column]).toBeNull();
    expect(row!.updated_at).toBe(task.updatedAt);
    if (column === 'client_id') {
      expect(t.s.projects.find((p) => p.id === project)!.clientId).toBeNull();
      expect(await t.rows('SELECT client_id FROM projects WHERE id = $1', [project])).toEqual([{ client_id: null }]);
    }
    const fresh = await storeOnDb(t.db);
    expect(fresh.s.tasks).toEqual(t.s.tasks);
    expect(fresh.s.projects).toEqual(t.s.projects);
  });

  it('a tag: dropped from every task and from task_tags', async () => {
    const id = t.s.createTask({ title: 'x', tagIds: ['tg-limbo', 'tg-material'] });
    t.s.deleteTag('tg-limbo');
    expect(t.s.tasks[0]!.tagIds).toEqual(['tg-material']);
    expect(names(t.s.tags)).toEqual(['Aguardando Material']);
    await t.settle();
    expect(await t.rows('SELECT tag_id FROM task_tags WHERE task_id = $1', [id])).toEqual([{ tag_id: 'tg-material' }]);
    expect(await t.rows("SELECT 1 FROM tags WHERE id = 'tg-limbo'")).toEqual([]);
  });

  it('a program: tasks keep their executable', async () => {
    const id = t.s.createTask({ title: 'x', programExe: 'Figma.exe' });
    t.s.deleteProgram('pg-figma');
    await t.settle();
    expect(t.s.programs.some((p) => p.id === 'pg-figma')).toBe(false);
    expect(await t.rows('SELECT program_exe FROM tasks WHERE id = $1', [id])).toEqual([{ program_exe: 'Figma.exe' }]);
  });
});

describe('names', () => {
  it.each([
    ['  Aguardando   MATERIAL ', 'aguardando material'],
    ['Edição\tde  Vídeo', 'edicao de video'],
    ['ÇÃO', 'cao'],
  ])('%j folds to %j', (text, folded) => expect(foldName(text)).toBe(folded));

  it('clients, projects and tags stay in Portuguese order, ignoring case and accents', async () => {
    t.s.addClient('  Ágata ', '#e5484d');
    t.s.addClient('bruno', '#e5484d');
    const abel = t.s.addClient('Abel', '#e5484d');
    expect(names(t.s.clients)).toEqual(['Abel', 'Ágata', 'Alvor', 'Brisa', 'bruno', 'Corvo']);
    t.s.updateClient(abel, { name: 'Zé' });
    expect(names(t.s.clients)).toEqual(['Ágata', 'Alvor', 'Brisa', 'bruno', 'Corvo', 'Zé']);

    const p = t.s.addProject({ name: 'ônibus', clientId: null, color: '#12a594' });
    t.s.addProject({ name: 'Obra', clientId: null, color: '#12a594' });
    t.s.updateProject(p, { status: 'archived' });
    expect(names(t.s.projects)).toEqual(['Obra', 'ônibus']);
    t.s.saveTag('ágil', '#e5484d');
    t.s.saveTag('Ana', '#e5484d');
    expect(names(t.s.tags)).toEqual(['ágil', 'Aguardando Material', 'Ana', 'Limbo']);
    await t.settle();
    const fresh = await storeOnDb(t.db);
    expect(fresh.s.clients).toEqual(t.s.clients);
    expect(fresh.s.projects).toEqual(t.s.projects);
    expect(fresh.s.tags).toEqual(t.s.tags);
  });

  it('ensureTag matches folded names, else makes a tag in the next free colour', async () => {
    expect(t.s.ensureTag('  aguardando   MATERIAL ')).toBe('tg-material');
    const id = t.s.ensureTag('  Revisão   final ');
    expect(t.s.tags.find((x) => x.id === id)).toEqual({ id, name: 'Revisão final', color: PALETTE[0] });
    expect(t.s.ensureTag('revisao final')).toBe(id);
    const other = t.s.ensureTag('Outra');
    expect(t.s.tags.find((x) => x.id === other)!.color).toBe(PALETTE[1]);
    await t.settle();
    expect(await t.rows('SELECT name, color FROM tags WHERE id = $1', [id])).toEqual([
      { name: 'Revisão final', color: PALETTE[0] },
    ]);
  });

  it('ensureType matches trimmed names without regard to case, else appends', async () => {
    expect(t.s.ensureType(' copy ')).toBe('ty-copy');
    const id = t.s.ensureType('  Motion ');
    expect(t.s.types.at(-1)).toEqual({ id, name: 'Motion', position: 5 });
    await t.settle();
    expect(await t.rows('SELECT name, position FROM task_types WHERE id = $1', [id])).toEqual([
      { name: 'Motion', position: 5 },
    ]);
  });
});

describe('columns and orderings', () => {
  it('moveStatus swaps with a neighbour and ignores a move past either end', async () => {
    t.s.moveStatus('st-client', -2);
    t.s.moveStatus('st-todo', -1);
    t.s.moveStatus('st-done', 1);
    const order = ['st-todo', 'st-client', 'st-review', 'st-doing', 'st-done'];
    expect(t.s.statuses.map((x) => x.id)).toEqual(order);
    expect(t.s.statuses.map((x) => x.position)).toEqual([0, 1, 2, 3, 4]);
    await t.settle();
    expect((await t.rows<{ id: string }>('SELECT id FROM statuses ORDER BY position')).map((r) => r.id)).toEqual(order);
  });

  it('addStatus puts "Nova coluna" right after the given column with its colour and kind', async () => {
    const id = t.s.addStatus('st-review')!;
    expect(t.s.addStatus('st-gone')).toBeNull();
    expect(t.s.statuses[3]).toEqual({
      id,
      name: 'Nova coluna',
      color: '#f5b83d',
      kind: 'review',
      position: 3,
      custom: true,
    });
    t.s.updateStatus(id, { name: 'Aprovação', color: '#d6409f' });
    await t.settle();
    const fresh = await storeOnDb(t.db);
    expect(fresh.s.statuses).toEqual(t.s.statuses);
    expect(fresh.s.statuses.map((x) => x.position)).toEqual([0, 1, 2, 3, 4, 5]);
  });

  it('reorderTypes applies only a complete list of known ids', async () => {
    const ids = t.s.types.map((x) => x.id);
    t.s.reorderTypes(ids.slice(1));
    t.s.reorderTypes([...ids.slice(1), 'ty-nope']);
    t.s.reorderTypes([ids[0]!, ...ids.slice(0, -1)]);
    expect(t.s.types.map((x) => x.id)).toEqual(ids);
    const reversed = [...ids].reverse();
    t.s.reorderTypes(reversed);
    expect(t.s.types.map((x) => [x.id, x.position])).toEqual(reversed.map((id, i) => [id, i]));
    await t.settle();
    expect((await t.rows<{ id: string }>('SELECT id FROM task_types ORDER BY position')).map((r) => r.id)).toEqual(
      reversed,
    );
  });

  it('saveProgram renames in place or appends at the end', async () => {
    t.s.saveProgram('Figma Desktop', 'figma', 'pg-figma');
    const id = t.s.saveProgram('Blender', 'blender.exe');
    expect(t.s.programs.at(-1)).toEqual({ id, name: 'Blender', exe: 'blender.exe', position: 8 });
    await t.settle();
    expect(await t.rows("SELECT name, exe FROM programs WHERE id = 'pg-figma'")).toEqual([
      { name: 'Figma Desktop', exe: 'figma' },
    ]);
    expect((await storeOnDb(t.db)).s.programs).toEqual(t.s.programs);
  });
});

describe('settings', () => {
  it('are upserted as JSON, and the change log records each change', async () => {
    t.s.setSetting('tasks.view', 'list');
    t.s.setSetting('tasks.view', 'table');
    t.s.setSetting('tasks.tableSort', { key: 'due', dir: 'asc' });
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    expect(await t.rows("SELECT key, value FROM settings WHERE key LIKE 'tasks.%' ORDER BY key")).toEqual([
      { key: 'tasks.tableSort', value: '{"key":"due","dir":"asc"}' },
      { key: 'tasks.view', value: '"table"' },
    ]);
    expect(
      await t.rows("SELECT col FROM sync_clock WHERE tbl = 'settings' AND id = 'tasks.view' ORDER BY col"),
    ).toEqual([{ col: '*' }, { col: 'value' }]);
  });
});
