import { describe, expect, it } from 'vitest';

import { MIGRATIONS, SCHEMA_VERSION, runMigrations } from './migrations';
import type { DataSource } from './source';
import { sqlJsSource } from '../../test/sqljs-for-tests';

const version = async (db: DataSource) =>
  (await db.select<{ user_version: number }>('PRAGMA user_version'))[0]!.user_version;
const count = async (db: DataSource, table: string) =>
  (await db.select<{ n: number }>(`SELECT count(*) AS n FROM ${table}`))[0]!.n;
const columns = async (db: DataSource, table: string) =>
  (await db.select<{ name: string }>('SELECT name FROM pragma_table_info($1)', [table])).map((r) => r.name);

describe('migrations', () => {
  it('bring an empty file to version 12 with every seed row', async () => {
    const db = await sqlJsSource();
    await runMigrations(db);
    expect(SCHEMA_VERSION).toBe(12);
    expect(await version(db)).toBe(12);
    expect(await db.select('SELECT id, name, position, kind FROM statuses ORDER BY position')).toEqual([
      { id: 'st-todo', name: 'Iniciar', position: 0, kind: 'todo' },
      { id: 'st-doing', name: 'Em Desenvolvimento', position: 1, kind: 'doing' },
      { id: 'st-review', name: 'Em Revisão', position: 2, kind: 'review' },
      { id: 'st-client', name: 'Cliente', position: 3, kind: 'client' },
      { id: 'st-done', name: 'Concluído', position: 4, kind: 'done' },
    ]);
    expect([await count(db, 'task_types'), await count(db, 'programs'), await count(db, 'tags')]).toEqual([5, 8, 2]);
    expect(await db.select("SELECT exe FROM programs WHERE id = 'pg-pr'")).toEqual([{ exe: 'Adobe Premiere Pro.exe' }]);
    const clients = await db.select<{ id: string; created_at: number }>(
      'SELECT id, created_at FROM clients ORDER BY id',
    );
    expect(clients.map((c) => c.id)).toEqual(['cl-alvor', 'cl-brisa', 'cl-corvo']);
    // Whole seconds, in milliseconds.
    expect(clients.every((c) => c.created_at % 1000 === 0 && Math.abs(c.created_at - Date.now()) < 60_000)).toBe(true);
    expect(await columns(db, 'tasks')).toEqual(expect.arrayContaining(['count_mode', 'piece_program', 'due_time']));
    const indexes = await db.select<{ name: string }>(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name",
    );
    expect(indexes).toHaveLength(17);
  });

  it('take a version-4 database through steps 5 to 12 only, deriving count_mode', async () => {
    const db = await sqlJsSource();
    await runMigrations(db, MIGRATIONS.slice(0, 4));
    expect(await version(db)).toBe(4);
    // The user renamed a seed status: steps 5–12 must not bring the seed back.
    await db.execute("UPDATE statuses SET name = 'A fazer' WHERE id = 'st-todo'");
    await db.execute("DELETE FROM tags WHERE id = 'tg-limbo'");
    for (const [id, exe] of [
      ['com-programa', 'Photoshop.exe'],
      ['texto-vazio', ''],
      ['sem-programa', null],
    ])
      await db.execute(
        "INSERT INTO tasks (id, title, status_id, program_exe, created_at, updated_at) VALUES ($1, $1, 'st-todo', $2, 1, 1)",
        [id, exe],
      );

    await runMigrations(db);

    expect(await version(db)).toBe(12);
    expect(await db.select('SELECT id, count_mode FROM tasks ORDER BY id')).toEqual([
      { id: 'com-programa', count_mode: 'program' },
      { id: 'sem-programa', count_mode: 'all' },
      { id: 'texto-vazio', count_mode: 'all' },
    ]);
    expect(await db.select("SELECT name FROM statuses WHERE id = 'st-todo'")).toEqual([{ name: 'A fazer' }]);
    expect(await count(db, 'tags')).toBe(1);
  });

  it('keep a count_mode that a task already has when step 5 runs again', async () => {
    const db = await sqlJsSource();
    await runMigrations(db, MIGRATIONS.slice(0, 5));
    await db.execute(
      "INSERT INTO tasks (id, title, status_id, program_exe, count_mode, created_at, updated_at) VALUES ('t', 't', 'st-todo', 'x.exe', 'focus', 1, 1)",
    );
    await db.execute('PRAGMA user_version = 4'); // cut off before the version was recorded
    await runMigrations(db);
    expect(await db.select('SELECT count_mode FROM tasks')).toEqual([{ count_mode: 'focus' }]);
  });

  it('finish a step that was cut off after some of its ALTERs', async () => {
    const db = await sqlJsSource();
    await runMigrations(db, MIGRATIONS.slice(0, 8));
    // Step 9 got as far as two of its five columns before the app was closed.
    for (const sql of MIGRATIONS[8]!.slice(0, 2)) await db.execute(sql);
    expect(await version(db)).toBe(8);

    await runMigrations(db);

    expect(await version(db)).toBe(12);
    expect(await columns(db, 'time_sessions')).toEqual(
      expect.arrayContaining(['source', 'has_clock', 'program', 'note', 'edited_at']),
    );
  });

  it('undo a failing step whole and name it, keeping the steps before it recorded', async () => {
    const db = await sqlJsSource();
    await runMigrations(db, MIGRATIONS.slice(0, 2));
    await db.execute(
      "INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES ('t', 'Antes', 'st-todo', 1, 1)",
    );
    const tables = async () =>
      (await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).map(
        (r) => r.name,
      );
    const before = await tables();
    // A table, a column, a changed row and a seed row, then the statement that fails.
    const broken = [
      'CREATE TABLE x (a)',
      'ALTER TABLE tasks ADD COLUMN extra TEXT',
      "UPDATE tasks SET title = 'Depois'",
      "INSERT INTO tags (id, name, color) VALUES ('tg-novo', 'Novo', '#000000')",
      'THIS IS NOT SQL',
    ];
    const run = runMigrations(db, [...MIGRATIONS.slice(0, 2), broken, ['CREATE TABLE z (a)']]);
    await expect(run).rejects.toThrow(/atualização 3 .*desfeita.*syntax error/);

    expect(await version(db)).toBe(2);
    expect(await tables()).toEqual(before);
    expect(await columns(db, 'tasks')).not.toContain('extra');
    expect(await db.select('SELECT title FROM tasks')).toEqual([{ title: 'Antes' }]);
    expect(await count(db, 'tags')).toBe(2);
    // Nothing was left open either: the next start applies the step, now sound, and the rest.
    await runMigrations(db, [...MIGRATIONS.slice(0, 2), broken.slice(0, 4), ['CREATE TABLE z (a)']]);
    expect(await version(db)).toBe(4);
    expect(await db.select('SELECT title, extra FROM tasks')).toEqual([{ title: 'Depois', extra: null }]);
  });

  it('send each step as one call', async () => {
    const db = await sqlJsSource();
    let calls = 0;
    const counted: DataSource = { ...db, execute: (sql, params) => (calls++, db.execute(sql, params)) };
    await runMigrations(counted);
    expect(calls).toBe(SCHEMA_VERSION);
    expect(await version(db)).toBe(SCHEMA_VERSION);
  });

  it('are repeatable: running every step twice over changes nothing', async () => {
    const db = await sqlJsSource();
    await runMigrations(db);
    const before = await db.select('SELECT name, sql FROM sqlite_master ORDER BY name');
    for (const step of MIGRATIONS)
      for (const sql of step)
        await db.execute(sql).catch((e: unknown) => expect(String(e)).toMatch(/duplicate column/i));
    expect(await db.select('SELECT name, sql FROM sqlite_master ORDER BY name')).toEqual(before);
    expect(await count(db, 'statuses')).toBe(5);
  });
});
