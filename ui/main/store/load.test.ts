import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { createDataLayer } from '../../shared/db';
import { noHooks } from './context';
import { createMainStore } from './store';
import { openTestDb, pinClock, storeOnDb } from '../../test/store-for-tests';
import type { MainState } from './types';

let clock: ReturnType<typeof pinClock>;
beforeEach(() => {
  clock = pinClock();
});
afterEach(() => {
  setClock();
  vi.restoreAllMocks();
});

const DATA_KEYS = [
  'clients',
  'projects',
  'statuses',
  'types',
  'programs',
  'tags',
  'tasks',
  'statusChanges',
  'sessions',
  'checklistStats',
  'recurrences',
  'settings',
] as const satisfies readonly (keyof MainState)[];
const dataOf = (s: MainState) => Object.fromEntries(DATA_KEYS.map((k) => [k, s[k]]));

describe('loading the main store', () => {
  it('reads back exactly what the operations made', async () => {
    const a = await storeOnDb();
    const client = a.s.addClient('Duna', '#d6409f');
    const project = a.s.addProject({ name: 'Rebrand', clientId: client, color: '#12a594' });
    const column = a.s.addStatus('st-review')!;
    const tag = a.s.ensureTag('Urgente hoje');
    const type = a.s.saveType('Motion');
    a.s.setSetting('tasks.endOfDay', '17:30');
    a.s.setSetting('kanban.collapsed', [column]);
    const first = a.s.createTask({
      title: 'Logo',
      clientId: client,
      projectId: project,
      typeId: type,
      tagIds: [tag, 'tg-limbo'],
      dueDate: '2025-03-14',
      dueTime: '10:30',
      estimateMin: 120,
      priority: 3,
      programExe: 'Illustrator.exe',
    });
    clock.advance(1000);
    const second = a.s.createTask({ title: 'Post', statusId: column });
    clock.advance(1000);
    a.s.moveTask(first, 'st-review', 2.25);
    clock.advance(1000);
    a.s.moveTask(first, 'st-doing', -4);
    a.s.toggleDone(second);
    a.s.setPieceProgram(first, 'Illustrator.exe');
    a.s.createRecurrence(second, { kind: 'weekly', days: [1, 4], every: 2, anchor: '2025-03-10' }, 2);
    await a.settle();
    await a.db.execute(
      `INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, has_clock, source)
         VALUES ('s1', $1, 10, 20, 7, 3, 0, 'manual'), ('s-open', $1, 30, NULL, 0, 0, 1, NULL);
       INSERT INTO checklist_items (id, task_id, text, done, created_at) VALUES ('k1', $1, 'a', 1, 1), ('k2', $1, 'b', 0, 1);`,
      [first],
    );
    expect(a.writeErrors).toEqual([]);

    const b = await storeOnDb(a.db);
    await a.s.load();
    expect(dataOf(b.s)).toEqual(dataOf(a.s));
    expect(b.s.sessions).toEqual([expect.objectContaining({ id: 's1', hasClock: false, activeMs: 7, endedAt: 20 })]);
    expect(b.s.checklistStats[first]).toEqual({ done: 1, total: 2 });
    expect(b.s.tasks.map((x) => x.title)).toEqual(['Post', 'Logo']);
    expect(b.s).toMatchObject({ ready: true, loadError: null, dbKind: 'browser' });
  });

  it('derives counting modes, reads an empty time as none, and leaves out unreadable recurrences and settings', async () => {
    const db = await openTestDb();
    const t = await storeOnDb(db);
    await db.execute(
      `INSERT INTO tasks (id, title, status_id, created_at, updated_at, program_exe, count_mode, due_date, due_time, position, priority) VALUES
         ('p', 'p', 'st-todo', 3, 3, 'Figma.exe', NULL, '2025-03-10', '', '1.5', '2'),
         ('a', 'a', 'st-todo', 2, 2, NULL, 'bogus', NULL, NULL, 0, 1),
         ('f', 'f', 'st-todo', 1, 1, 'Figma.exe', 'focus', NULL, NULL, 0, 1);
       INSERT INTO recurrences (id, rule, template, next_due, created_at) VALUES
         ('ok', '{"kind":"interval","every":2}', '{"title":"x"}', '2025-03-11', 1),
         ('bad-rule', '{kind:', '{}', '2025-03-11', 2),
         ('bad-template', '{"kind":"monthly","day":1}', 'nope', '2025-03-11', 3);
       INSERT INTO settings (key, value) VALUES ('user.name', '"Ana"'), ('broken', '{oops');`,
    );
    await t.s.load();
    expect(t.s.tasks.map((x) => [x.id, x.countMode, x.dueTime, x.position, x.priority])).toEqual([
      ['p', 'program', null, 1.5, 2],
      ['a', 'all', null, 0, 1],
      ['f', 'focus', null, 0, 1],
    ]);
    expect(t.s.recurrences.map((r) => r.id)).toEqual(['ok']);
    expect(t.s.recurrences[0]!.template).toMatchObject({ title: 'x', tagIds: [], checklist: [], countMode: 'all' });
    expect(t.s.settings).toEqual({ 'user.name': 'Ana' });
  });

  it.each([
    { apps: undefined, derived: true },
    { apps: { old: true }, derived: true },
    { apps: [], derived: false },
  ])('with focus.apps $apps derives the focus settings: $derived', async ({ apps, derived }) => {
    const t = await storeOnDb();
    if (apps !== undefined) t.s.setSetting('focus.apps', apps);
    await t.settle();
    const seen: unknown[] = [];
    t.hooks.deriveFocus = async (settings) => {
      seen.push(t.s.ready, settings);
      throw new Error('lista');
    };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await t.s.load();
    expect(seen).toEqual(derived ? [true, t.s.settings] : []);
  });

  it('a failed load keeps the message and stays not ready', async () => {
    const db = await openTestDb();
    const data = createDataLayer({ open: async () => db, deviceId: async () => 'dev-a' });
    await data.getDb();
    await db.execute('DROP TABLE recurrences');
    const store = createMainStore(data, noHooks());
    await expect(store.getState().load()).rejects.toThrow(/recurrences/);
    expect(store.getState()).toMatchObject({ ready: false, loadError: expect.stringContaining('no such table') });
  });
});
