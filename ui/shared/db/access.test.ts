import { afterEach, describe, expect, it, vi } from 'vitest';

import { createDataLayer, failedWriteMessage } from './access';
import { bool, normalizeParams, num, type BatchFailure, type DataSource, type SqlValue } from './source';
import { sqlJsSource } from '../../test/sqljs-for-tests';

/** The data layer over `source`, with what it logged, the write errors it reported, and the log table's rows. */
async function layerOn(source: DataSource) {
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
  return layerOn(source);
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
    await expect(failed).resolves.toBe(false); // the queue's promise never rejects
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

  it('a read that starts while a job runs and ends after it leaves later writes going straight out', async () => {
    const db = await sqlJsSource();
    await db.execute('CREATE TABLE log (n INTEGER)');
    const { data, ns } = await layerOn({
      ...db,
      async select(sql, params) {
        if (sql.includes('slow')) await new Promise((r) => setTimeout(r, 40));
        return db.select(sql, params);
      },
    });
    const job = data.queueWrite(async () => {
      await data.exec('INSERT INTO log VALUES (1)');
      await new Promise((r) => setTimeout(r, 10));
    });
    // Not part of the job: it only happens to start while the job is being collected.
    await new Promise((r) => setTimeout(r, 1));
    const read = data.query('SELECT count(*) AS slow FROM log');
    await job;
    await read;
    await data.exec('INSERT INTO log VALUES (2)');
    expect(await ns()).toEqual([1, 2]);
  });
});

/** A data layer whose source writes batches in one sql.js transaction, as the SQL service does. */
async function batchingLayer(failBatch = false) {
  const db = await sqlJsSource();
  await db.execute('CREATE TABLE log (n INTEGER PRIMARY KEY)');
  const batches: number[] = [];
  const source: DataSource = {
    ...db,
    async executeBatch(jobs) {
      batches.push(jobs.reduce((n, j) => n + j.length, 0));
      if (failBatch) throw 'database is locked';
      const failures: BatchFailure[] = [];
      db.database.exec('BEGIN');
      jobs.forEach((list, job) => {
        for (const [statement, s] of list.entries()) {
          try {
            db.database.run(s.sql.replace(/\$(\d+)/g, '?$1'), s.params as SqlValue[]);
          } catch (e) {
            failures.push({ job, statement, error: (e as Error).message });
            break;
          }
        }
      });
      db.database.exec('COMMIT');
      return failures;
    },
  };
  return { ...(await layerOn(source)), batches };
}

describe('write queue under a burst', () => {
  it('writes thousands of jobs in a few batches, every row in order', async () => {
    const { data, batches, ns } = await batchingLayer();
    const done: Promise<boolean>[] = [];
    for (let i = 1; i <= 5000; i++)
      done.push(
        data.queueWrite(async () => {
          await data.exec('INSERT INTO log (n) VALUES ($1)', [2 * i]);
          await data.exec('UPDATE log SET n = n - 1 WHERE n = $1', [2 * i]);
        }),
      );
    await data.whenWritesDone();
    expect(await Promise.all(done)).toEqual(done.map(() => true));
    expect(await ns()).toEqual(Array.from({ length: 5000 }, (_, i) => 2 * i + 1));
    expect(batches.length).toBeLessThanOrEqual(6);
    expect(Math.max(...batches)).toBeLessThanOrEqual(2000);
    expect(batches.reduce((a, b) => a + b, 0)).toBe(10000);
  });

  it('a failing statement ends its own job, is reported once with its statement, and the batch goes on', async () => {
    const { data, logged, errors, ns } = await batchingLayer();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const results = await Promise.all([
      data.queueWrite(() => data.exec('INSERT INTO log (n) VALUES (1)')),
      data.queueWrite(async () => {
        await data.exec('INSERT INTO log (n) VALUES (2)');
        await data.exec('INSERT INTO log (n) VALUES (1)');
        await data.exec('INSERT INTO log (n) VALUES (3)');
      }),
      data.queueWrite(async () => {
        await data.exec('INSERT INTO log (n) VALUES (4)');
        throw new TypeError('x is undefined');
      }),
      data.queueWrite(() => data.exec('INSERT INTO nada VALUES (5)')),
      data.queueWrite(() => data.exec('INSERT INTO log (n) VALUES (6)')),
    ]);
    expect(results).toEqual([true, false, false, false, true]);
    expect(await ns()).toEqual([1, 2, 4, 6]);
    expect(logged).toEqual([
      // The job that threw is reported as it ran; the statements as the batch answers.
      'gravação: TypeError: x is undefined | SQL: INSERT INTO log (n) VALUES (4)',
      'gravação: UNIQUE constraint failed: log.n | SQL: INSERT INTO log (n) VALUES (1)',
      'gravação: no such table: nada | SQL: INSERT INTO nada VALUES (5)',
    ]);
    expect(errors).toHaveLength(3);
  });

  it('a read inside a job sees what was queued before it; a failure met there stops the job', async () => {
    const { data, logged, ns } = await batchingLayer();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: number[][] = [];
    void data.queueWrite(() => data.exec('INSERT INTO log (n) VALUES (1)'));
    const ok = data.queueWrite(async () => {
      await data.exec('INSERT INTO log (n) VALUES (2)');
      seen.push(await ns());
      await data.exec('INSERT INTO log (n) VALUES (3)');
    });
    const failed = data.queueWrite(async () => {
      await data.exec('INSERT INTO log (n) VALUES (1)');
      seen.push(await ns());
      await data.exec('INSERT INTO log (n) VALUES (9)');
    });
    expect([await ok, await failed]).toEqual([true, false]);
    expect(seen).toEqual([[1, 2]]);
    expect(await ns()).toEqual([1, 2, 3]);
    expect(logged).toEqual(['gravação: UNIQUE constraint failed: log.n | SQL: INSERT INTO log (n) VALUES (1)']);
  });

  it('a batch the back end refuses whole is reported once, and every job in it counts as failed', async () => {
    const { data, logged, errors } = await batchingLayer(true);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const results = await Promise.all(
      [1, 2, 3].map((n) => data.queueWrite(() => data.exec('INSERT INTO log (n) VALUES ($1)', [n]))),
    );
    expect(results).toEqual([false, false, false]);
    expect(logged).toEqual(['gravação: database is locked | SQL: INSERT INTO log (n) VALUES ($1)']);
    expect(errors).toEqual(['database is locked']);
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
    expect(normalizeParams([undefined, true, false, 0, '', null, 'x', 1.5])).toEqual([
      null,
      1,
      0,
      0,
      '',
      null,
      'x',
      1.5,
    ]);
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
    [
      'a string',
      'UNIQUE constraint failed: tasks.id',
      'INSERT INTO tasks',
      'gravação: UNIQUE constraint failed: tasks.id | SQL: INSERT INTO tasks',
    ],
    ['anything else', { code: 5 }, '', 'gravação: {"code":5}'],
    [
      'white space collapsed',
      'e',
      '\n  UPDATE tasks\n\t SET  title = $1\n',
      'gravação: e | SQL:  UPDATE tasks SET title = $1 ',
    ],
  ])('%s', (_n, error, sql, expected) => {
    expect(failedWriteMessage('gravação', error, sql)).toBe(expected);
  });

  it('carries at most 300 characters of the statement', () => {
    const sql = `INSERT INTO notes (html) VALUES ('${'á'.repeat(400)}')`;
    const line = failedWriteMessage('gravação', 'e', sql);
    expect(Array.from(line.split(' | SQL: ')[1]!)).toHaveLength(300);
  });
});
