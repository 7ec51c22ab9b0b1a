import { afterEach, describe, expect, it, vi } from 'vitest';

import { createDataLayer, failedWriteMessage } from './access';
import { bool, normalizeParams, num, type DataSource } from './source';
import { sqlJsSource } from './sqljs-for-tests';

/** A data layer on a real sql.js database; `slow` delays the statements that match it. */
async function layer(slow?: RegExp) {
  const db = await sqlJsSource();
  await db.execute('CREATE TABLE log (n INTEGER)');
  const source: DataSource = {
    ...db,
    async execute(sql, params) {
      if (slow?.test(sql)) await new Promise((r) => setTimeout(r, 40));
      return db.execute(sql, params);
    },
  };
  const logged: string[] = [];
  const data = createDataLayer({
    open: async () => source,
    deviceId: async () => 'dev-a',
    log: async (m) => void logged.push(m),
  });
  await data.getDb();
  const errors: unknown[] = [];
  data.onWriteError((e) => errors.push(e));
  const ns = async () => (await data.query<{ n: number }>('SELECT n FROM log ORDER BY rowid')).map((r) => r.n);
  return { data, logged, errors, ns };
}

afterEach(() => vi.restoreAllMocks());

describe('write queue', () => {
  it('writes reach the database in the order they were queued, even when the first is slow', async () => {
    const { data, ns } = await layer(/VALUES \(1\)/);
    void data.queueWrite(() => data.exec('INSERT INTO log VALUES (1)'));
    void data.queueWrite(() => data.exec('UPDATE log SET n = 2 WHERE n = 1'));
    await data.whenWritesDone();
    expect(await ns()).toEqual([2]);
  });

  it('a job failing in its second statement keeps the first, reports once and does not stop the next job', async () => {
    const { data, ns, logged, errors } = await layer();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failed = data.queueWrite(async () => {
      await data.exec('INSERT INTO log VALUES (1)');
      await data.exec(`INSERT INTO
          nada   VALUES (2)`);
    });
    const next = data.queueWrite(() => data.exec('INSERT INTO log VALUES (3)'));
    await expect(failed).resolves.toBeUndefined(); // the queue's promise never rejects
    await next;
    expect(await ns()).toEqual([1, 3]);
    expect(errors).toHaveLength(1);
    expect(logged).toEqual(['gravação: Error: no such table: nada | SQL: INSERT INTO nada VALUES (2)']);
  });

  it('runExclusive waits for earlier writes, holds later ones, and gives its failure to the caller only', async () => {
    const { data, ns, errors, logged } = await layer(/VALUES \(1\)/);
    void data.queueWrite(() => data.exec('INSERT INTO log VALUES (1)'));
    const seen = data.runExclusive(async () => {
      const before = await ns();
      await new Promise((r) => setTimeout(r, 20));
      return before;
    });
    void data.queueWrite(() => data.exec('INSERT INTO log VALUES (2)'));
    expect(await seen).toEqual([1]);

    const failing = data.runExclusive(async () => {
      throw new Error('conflito');
    });
    void data.queueWrite(() => data.exec('INSERT INTO log VALUES (3)'));
    await expect(failing).rejects.toThrow('conflito');
    await data.whenWritesDone();
    expect(await ns()).toEqual([1, 2, 3]);
    expect(errors).toEqual([]);
    expect(logged).toEqual([]);
  });

  it('whenWritesDone settles after every write queued so far', async () => {
    const { data, ns } = await layer(/INTO log/);
    for (let i = 1; i <= 3; i++) void data.queueWrite(() => data.exec(`INSERT INTO log VALUES (${i})`));
    await data.whenWritesDone();
    expect(await ns()).toEqual([1, 2, 3]);
  });
});

describe('opening', () => {
  it('happens once per document, and a failure stays the answer', async () => {
    let opens = 0;
    const data = createDataLayer({
      open: async () => {
        opens++;
        throw 'file is not a database';
      },
      deviceId: async () => 'dev-a',
    });
    await expect(data.getDb()).rejects.toBe('file is not a database');
    await expect(data.getDb()).rejects.toBe('file is not a database');
    await expect(data.query('SELECT 1')).rejects.toBe('file is not a database');
    expect(opens).toBe(1);
  });

  it('migrates and sets up the change log before answering', async () => {
    const db = await sqlJsSource();
    const data = createDataLayer({ open: async () => db, deviceId: async () => 'dev-z' });
    await data.getDb();
    expect(await db.select('PRAGMA user_version')).toEqual([{ user_version: 12 }]);
    expect(await db.select("SELECT value FROM sync_meta WHERE key = 'device'")).toEqual([{ value: 'dev-z' }]);
  });
});

describe('values', () => {
  it('parameters: undefined is NULL, booleans are 1 and 0, the rest unchanged', async () => {
    expect(normalizeParams([undefined, true, false, 0, '', null, 'x', 1.5])).toEqual([null, 1, 0, 0, '', null, 'x', 1.5]);
    const db = await sqlJsSource();
    await db.execute('CREATE TABLE p (a, b, c)');
    await db.execute('INSERT INTO p VALUES ($1, $2, $3)', [undefined, true, false]);
    expect(await db.select('SELECT typeof(a) AS ta, b, c FROM p')).toEqual([{ ta: 'null', b: 1, c: 0 }]);
  });

  it.each<[unknown, number | null, boolean]>([
    [1, 1, true],
    [0, 0, false],
    ['1', 1, true],
    ['0', 0, false],
    ['12.5', 12.5, true],
    [null, null, false],
    [undefined, null, false],
    ['abc', null, false],
  ])('reads %j as number %j and boolean %j', (raw, n, b) => {
    expect(num(raw)).toBe(n);
    expect(bool(raw)).toBe(b);
  });
});

describe('failed-write log line', () => {
  it.each<[string, unknown, string, string]>([
    ['an Error', new TypeError('x is undefined'), '', 'gravação: TypeError: x is undefined'],
    ['a string', 'UNIQUE constraint failed: tasks.id', 'INSERT INTO tasks', 'gravação: UNIQUE constraint failed: tasks.id | SQL: INSERT INTO tasks'],
    ['anything else', { code: 5 }, '', 'gravação: {"code":5}'],
    ['white space collapsed', 'e', '\n  UPDATE tasks\n\t SET  title = $1\n', 'gravação: e | SQL:  UPDATE tasks SET title = $1 '],
  ])('%s', (_n, error, sql, expected) => {
    expect(failedWriteMessage('gravação', error, sql)).toBe(expected);
  });

  it('carries at most 300 characters of the statement', () => {
    const sql = `INSERT INTO notes (html) VALUES ('${'á'.repeat(400)}')`;
    const line = failedWriteMessage('gravação', 'e', sql);
    expect(Array.from(line.split(' | SQL: ')[1]!)).toHaveLength(300);
  });
});
