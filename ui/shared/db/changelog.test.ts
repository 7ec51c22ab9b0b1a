import { describe, expect, it } from 'vitest';

import { createDataLayer } from './access';
import { REPLICATED_TABLES, rowsCreatedElsewhere, setupChangeLog } from './changelog';
import { fileRegistry, folderPattern } from './files';
import { MIGRATIONS, runMigrations } from './migrations';
import type { DataSource } from './source';
import { sqlJsSource } from '../../test/sqljs-for-tests';

async function fresh(device = 'dev-a', steps = MIGRATIONS): Promise<DataSource> {
  const db = await sqlJsSource();
  await runMigrations(db, steps);
  await setupChangeLog(db, device);
  return db;
}

type Clock = { col: string; dev: string; pending: number; ts: number };
const clocks = (db: DataSource, tbl: string, id: string) =>
  db.select<Clock>('SELECT col, dev, pending, ts FROM sync_clock WHERE tbl = $1 AND id = $2 ORDER BY col', [tbl, id]);
const cols = async (db: DataSource, tbl: string, id: string) => (await clocks(db, tbl, id)).map((c) => c.col);
const meta = async (db: DataSource, key: string) =>
  (await db.select<{ value: string }>('SELECT value FROM sync_meta WHERE key = $1', [key]))[0]?.value ?? null;

const addTask = (db: DataSource, id = 't1', title = 'Logo') =>
  db.execute("INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES ($1, $2, 'st-todo', 5, 5)", [
    id,
    title,
  ]);
const setSetting = (db: DataSource, key: string, value: unknown) =>
  db.execute(
    'INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value',
    [key, JSON.stringify(value)],
  );

describe('change-log triggers', () => {
  it('record a row creation, then exactly the columns that changed', async () => {
    const db = await fresh();
    await addTask(db);
    const [created] = await clocks(db, 'tasks', 't1');
    expect(created).toMatchObject({ col: '*', dev: 'dev-a', pending: 1 });
    expect(Math.abs(created!.ts - Date.now())).toBeLessThan(5_000);

    await db.execute("UPDATE tasks SET title = 'Logo novo' WHERE id = 't1'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['*', 'title']);
    await db.execute("UPDATE sync_clock SET pending = 0 WHERE tbl = 'tasks'");
    await db.execute("UPDATE tasks SET title = 'Logo novo' WHERE id = 't1'"); // the same value again
    expect((await clocks(db, 'tasks', 't1')).map((c) => c.pending)).toEqual([0, 0]);

    // NULL-aware: setting a NULL column to NULL records nothing, to a value records it.
    await db.execute("UPDATE tasks SET due_date = NULL, priority = 1 WHERE id = 't1'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['*', 'title']);
    await db.execute("UPDATE tasks SET due_date = '2025-03-10' WHERE id = 't1'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['*', 'due_date', 'title']);
  });

  it('on delete keep only the creation and the deletion; a re-insert refreshes the creation', async () => {
    const db = await fresh();
    await addTask(db);
    await db.execute("UPDATE tasks SET title = 'x', priority = 3 WHERE id = 't1'");
    await db.execute("DELETE FROM tasks WHERE id = 't1'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['*', '~del']);
    const [star1, del] = await clocks(db, 'tasks', 't1');

    await new Promise((r) => setTimeout(r, 5));
    await addTask(db);
    const [star2, del2] = await clocks(db, 'tasks', 't1');
    expect(star2!.ts).toBeGreaterThan(star1!.ts);
    expect(star2!.ts).toBeGreaterThan(del!.ts);
    expect(del2).toEqual(del);
  });

  it('date a change after the clocks it replaces even when this clock runs behind', async () => {
    const db = await fresh();
    await addTask(db);
    const ahead = Date.now() + 3_600_000; // received from a computer whose clock runs an hour ahead
    const at = (col: string) =>
      db.select<{ ts: number }>("SELECT ts FROM sync_clock WHERE tbl = 'tasks' AND id = 't1' AND col = $1", [col]);
    await db.execute("UPDATE sync_clock SET ts = $1 WHERE tbl = 'tasks' AND col = '*'", [ahead]);
    await db.execute("UPDATE tasks SET title = 'depois' WHERE id = 't1'");
    expect((await at('title'))[0]!.ts).toBe(ahead + 1); // outranks the row's creation
    await db.execute("UPDATE tasks SET title = 'de novo' WHERE id = 't1'");
    expect((await at('title'))[0]!.ts).toBe(ahead + 2); // and its own last change
    await db.execute("DELETE FROM tasks WHERE id = 't1'");
    expect((await at('~del'))[0]!.ts).toBe(ahead + 3); // after every change of the row it removes
    await addTask(db);
    expect((await at('*'))[0]!.ts).toBe(ahead + 4); // a re-creation outranks the deletion
  });

  it('key rows of a two-column key as "task|tag"', async () => {
    const db = await fresh();
    await db.execute("INSERT INTO task_tags (task_id, tag_id) VALUES ('t1', 'tg-limbo')");
    expect(await cols(db, 'task_tags', 't1|tg-limbo')).toEqual(['*']);
    await db.execute('DELETE FROM task_tags');
    expect(await cols(db, 'task_tags', 't1|tg-limbo')).toEqual(['*', '~del']);
  });

  it.each(['island.pos', 'app.lastSeenVersion', 'meet.mic', 'sync.deviceName', 'tray.closeNoticeSeen'])(
    'record nothing for the local-only setting %s',
    async (key) => {
      const db = await fresh();
      await setSetting(db, key, { x: 1 });
      await setSetting(db, key, { x: 2 });
      await db.execute('DELETE FROM settings WHERE key = $1', [key]);
      expect(await clocks(db, 'settings', key)).toEqual([]);
    },
  );

  it('survive a replicated setting written twice with an upsert', async () => {
    const db = await fresh();
    await setSetting(db, 'timer.idleMinutes', 5);
    await setSetting(db, 'timer.idleMinutes', 10);
    await setSetting(db, 'timer.idleMinutes', 15);
    expect(await cols(db, 'settings', 'timer.idleMinutes')).toEqual(['*', 'value']);
    // "meet.micro" only looks like the local "meet.mic": it is replicated.
    await setSetting(db, 'meet.micro', 1);
    expect(await cols(db, 'settings', 'meet.micro')).toEqual(['*']);
  });

  it('stay silent while received changes are applied, and setup clears a leftover flag', async () => {
    const db = await fresh();
    await db.execute("INSERT INTO sync_meta (key, value) VALUES ('applying', '1')");
    await addTask(db);
    await db.execute("UPDATE tasks SET title = 'x'");
    expect(await clocks(db, 'tasks', 't1')).toEqual([]);

    await setupChangeLog(db, 'dev-a'); // as after a crash mid-apply
    expect(await meta(db, 'applying')).toBeNull();
    await db.execute("UPDATE tasks SET title = 'y'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['title']);
  });

  it('trash a Drive copy only when its last registry row goes', async () => {
    const db = await fresh();
    const trash = async () =>
      (await db.select<{ drive_id: string }>('SELECT drive_id FROM sync_trash')).map((r) => r.drive_id);
    await db.execute(
      "INSERT INTO sync_files (rel, size, drive_id, created_at) VALUES ('a/1.png', 1, 'D1', 1), ('b/1.png', 1, 'D1', 1), ('c/2.png', 1, NULL, 1)",
    );
    await db.execute("DELETE FROM sync_files WHERE rel = 'a/1.png'");
    expect(await trash()).toEqual([]);
    await db.execute("DELETE FROM sync_files WHERE rel = 'c/2.png'");
    expect(await trash()).toEqual([]);
    await db.execute("DELETE FROM sync_files WHERE rel = 'b/1.png'");
    expect(await trash()).toEqual(['D1']);
    await db.execute("INSERT INTO sync_files (rel, size, drive_id, created_at) VALUES ('d', 1, 'D1', 1)");
    await db.execute("DELETE FROM sync_files WHERE rel = 'd'"); // already queued: no error
    expect(await trash()).toEqual(['D1']);
  });
});

describe('change-log setup', () => {
  it('creates the bookkeeping tables, the triggers of every table and the signature', async () => {
    const db = await fresh();
    const tables = await db.select<{ name: string; sql: string }>(
      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name LIKE 'sync%' ORDER BY name",
    );
    expect(tables.map((t) => t.name)).toEqual(['sync_clock', 'sync_files', 'sync_meta', 'sync_orphans', 'sync_trash']);
    expect(tables[0]!.sql).toMatch(/WITHOUT ROWID$/);
    const indexes = await db.select(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'sync_clock' AND sql IS NOT NULL ORDER BY name",
    );
    expect(indexes).toEqual([{ name: 'idx_sync_clock_dev' }, { name: 'idx_sync_clock_pending' }]);
    const triggers = await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    // Insert, delete and update for every table, except no update trigger for the two
    // tables made of their key alone (task_tags, nb_note_tasks); plus the trash trigger.
    expect(triggers).toHaveLength(REPLICATED_TABLES.length * 3 - 2 + 1);
    expect(triggers.map((t) => t.name)).not.toContain('sync_upd_task_tags');
    const signature = (await meta(db, 'schema'))!;
    expect(signature).toMatch(/^settings:key,value;clients:id,name,color,archived,created_at;/);
    expect(signature).toMatch(/;sync_files:rel,size,drive_id,created_at\|v3$/);
  });

  it('regenerates the triggers when a migration adds a column', async () => {
    const db = await fresh('dev-a', MIGRATIONS.slice(0, 10));
    await runMigrations(db); // step 11 adds tasks.due_time
    await setupChangeLog(db, 'dev-a');
    await addTask(db);
    await db.execute("UPDATE tasks SET due_time = '18:00'");
    expect(await cols(db, 'tasks', 't1')).toEqual(['*', 'due_time']);
  });

  it('puts back triggers that went missing even when the signature matches', async () => {
    const db = await fresh();
    for (const { name } of await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
      await db.execute(`DROP TRIGGER "${name}"`);
    await setupChangeLog(db, 'dev-a');
    await addTask(db);
    expect(await cols(db, 'tasks', 't1')).toEqual(['*']);
  });

  it("dates existing rows once, by each table's own columns, skipping local settings", async () => {
    const db = await sqlJsSource();
    await runMigrations(db);
    await db.execute("INSERT INTO clients (id, name, color, created_at) VALUES ('c-real', 'Real', '#fff', 777)");
    await addTask(db);
    await db.execute(
      "INSERT INTO time_sessions (id, task_id, started_at, ended_at) VALUES ('s-open', 't1', 100, NULL), ('s-done', 't1', 100, 200)",
    );
    await setSetting(db, 'island.pos', [1, 2]);
    await setSetting(db, 'user.name', 'Ana');

    await setupChangeLog(db, 'dev-a');

    const star = async (tbl: string, id: string) => (await clocks(db, tbl, id))[0];
    expect(await star('clients', 'cl-alvor')).toEqual({ col: '*', dev: 'dev-a', pending: 1, ts: 1 });
    expect((await star('clients', 'c-real'))!.ts).toBe(777);
    expect((await star('statuses', 'st-done'))!.ts).toBe(1);
    expect((await star('tasks', 't1'))!.ts).toBe(5);
    expect((await star('time_sessions', 's-open'))!.ts).toBe(100);
    expect((await star('time_sessions', 's-done'))!.ts).toBe(200);
    expect((await star('settings', 'user.name'))!.ts).toBe(1);
    expect(await star('settings', 'island.pos')).toBeUndefined();
    expect(await meta(db, 'bootstrapped')).toBe('1');

    // A row added behind the triggers' back is not dated again by a later setup.
    await db.execute("INSERT INTO sync_meta (key, value) VALUES ('applying', '1')");
    await db.execute("INSERT INTO tags (id, name, color) VALUES ('tg-x', 'x', '#000')");
    await setupChangeLog(db, 'dev-a');
    expect(await star('tags', 'tg-x')).toBeUndefined();
  });

  it('re-attributes a database restored from another computer and starts a first sync', async () => {
    const db = await fresh('dev-old');
    await addTask(db);
    await db.execute(
      "INSERT INTO sync_clock (tbl, id, col, ts, dev, pending) VALUES ('tasks', 'far', '*', 9, 'dev-other', 0)",
    );
    await db.execute("UPDATE sync_clock SET pending = 0 WHERE dev = 'dev-old'");
    for (const key of ['cursor:dev-other', 'linked', 'seq', 'manifest', 'keep'])
      await db.execute("INSERT INTO sync_meta (key, value) VALUES ($1, 'x')", [key]);

    await setupChangeLog(db, 'dev-new');

    expect(await meta(db, 'device')).toBe('dev-new');
    expect(await db.select("SELECT DISTINCT dev, pending FROM sync_clock WHERE id = 't1'")).toEqual([
      { dev: 'dev-new', pending: 1 },
    ]);
    expect(await clocks(db, 'tasks', 'far')).toEqual([{ col: '*', dev: 'dev-other', pending: 0, ts: 9 }]);
    const keys = (await db.select<{ key: string }>('SELECT key FROM sync_meta ORDER BY key')).map((r) => r.key);
    expect(keys).toEqual(['bootstrapped', 'device', 'keep', 'schema']);
    expect(await rowsCreatedElsewhere(db, 'tasks')).toEqual(['far']);
  });
});

describe('file registry', () => {
  it('registers, renames (keeping the Drive copy) and forgets files and folders', async () => {
    const db = await fresh();
    const layer = createDataLayer({ open: async () => db, deviceId: async () => 'dev-a' });
    const files = fileRegistry(layer);
    const rows = () => db.select('SELECT rel, size, drive_id FROM sync_files ORDER BY rel');

    await files.registerFile('t1/a.png', 10);
    await files.registerFile('t1/a.png', 99); // already there: kept
    await files.registerFile('a_b/x.txt', 1);
    await files.registerFile('axb/y.txt', 1);
    await files.registerFile('t10/z.txt', 1);
    await db.execute("UPDATE sync_files SET drive_id = 'D1' WHERE rel = 't1/a.png'");

    await files.renameFile('t1/a.png', 't1/b.png', 555);
    await files.renameFile('nao/existe.png', 't1/c.png', 7);
    expect(await rows()).toEqual([
      { rel: 'a_b/x.txt', size: 1, drive_id: null },
      { rel: 'axb/y.txt', size: 1, drive_id: null },
      { rel: 't1/b.png', size: 10, drive_id: 'D1' },
      { rel: 't1/c.png', size: 7, drive_id: null },
      { rel: 't10/z.txt', size: 1, drive_id: null },
    ]);
    expect(await db.select('SELECT * FROM sync_trash')).toEqual([]);

    await files.forgetFolder('a_b');
    await files.forgetFolder('t1');
    await files.forgetFile('axb/y.txt');
    expect(await rows()).toEqual([{ rel: 't10/z.txt', size: 1, drive_id: null }]);
    expect(await db.select('SELECT * FROM sync_trash')).toEqual([{ drive_id: 'D1' }]);
  });

  it.each([
    ['plain', 'abc', 'abc/%'],
    ['underscore', 'a_b', 'a\\_b/%'],
    ['percent and backslash', '50%\\x', '50\\%\\\\x/%'],
  ])('escapes a folder for LIKE: %s', (_n, folder, pattern) => {
    expect(folderPattern(folder)).toBe(pattern);
  });
});
