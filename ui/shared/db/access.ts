// The data layer of a document: one open per document, reads straight through, writes
// serialised through one queue in the order the user made them.

import { invoke, isDesktop as bridgeIsDesktop } from '../bridge';
import { setupChangeLog } from './changelog';
import { openDesktopSource } from './desktop';
import { getDeviceId } from './device';
import { runMigrations } from './migrations';
import { normalizeParams, type BatchFailure, type BatchStatement, type DataSource, type Row } from './source';

export type WriteJob = () => Promise<unknown>;
export type WriteErrorHandler = (error: unknown) => void;

const MAX_LOGGED_SQL = 300;

/** The error-log line of a failed write: context, error, and the statement it died on. */
export function failedWriteMessage(context: string, error: unknown, lastSql: string): string {
  let text: string;
  if (error instanceof Error) text = `${error.name}: ${error.message}`;
  else if (typeof error === 'string') text = error;
  else {
    try {
      text = JSON.stringify(error) ?? String(error);
    } catch {
      text = String(error);
    }
  }
  let message = `${context}: ${text}`;
  if (lastSql) message += ` | SQL: ${Array.from(lastSql.replace(/\s+/g, ' ')).slice(0, MAX_LOGGED_SQL).join('')}`;
  return message;
}

export interface DataLayerOptions {
  /** Creates the back end: the shell's SQL service, or sql.js in a plain browser. */
  open: () => Promise<DataSource>;
  deviceId: () => Promise<string>;
  /** Where failed writes are logged; nothing is sent when absent. */
  log?: (message: string) => Promise<unknown>;
}

export interface DataLayer {
  getDb(): Promise<DataSource>;
  exec(sql: string, params?: readonly unknown[]): Promise<void>;
  query<T = Row>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  /** Settles once the job's statements are written: true when all of them were. Never rejects. */
  queueWrite(job: WriteJob): Promise<boolean>;
  runExclusive<T>(job: () => Promise<T>): Promise<T>;
  whenWritesDone(): Promise<void>;
  onWriteError(handler: WriteErrorHandler): void;
}

// A batch's size: big enough that a burst of writes reaches the disk in a few transactions,
// small enough that preparing and sending one never holds the page for long (about 1 ms per
// 100 KB to write the call's text).
const BATCH_STATEMENTS = 2000;
const BATCH_CHARS = 1_000_000;
// Running jobs to collect their statements gives the page back this often.
const SLICE_MS = 8;

interface QueuedJob {
  statements: BatchStatement[];
  /** How far `statements` was already sent (a read inside the job sends what came before it). */
  sent: number;
  chars: number;
  /** A statement failed: the rest of the job is not written. */
  failure: { error: unknown } | null;
  /** The job itself threw: what it queued before still goes out. */
  threw: boolean;
  /** Settles the job's queueWrite once its statements are written. */
  done: (ok: boolean) => void;
}

type Entry = { write: WriteJob; done: (ok: boolean) => void } | { exclusive: () => Promise<void> };

// A turn of the event loop. A message, unlike a timer, is not clamped or throttled.
const nextTask = (): Promise<void> => {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
};

function paramChars(params: readonly unknown[]): number {
  let n = 0;
  for (const v of params) n += typeof v === 'string' ? v.length + 2 : 8;
  return n;
}

export function createDataLayer({ open, deviceId, log }: DataLayerOptions): DataLayer {
  let opening: Promise<DataSource> | null = null;
  // Entries settle in the order queued: the last one settling means all have.
  let last: Promise<unknown> = Promise.resolve();
  let lastSql = '';
  let onError: WriteErrorHandler = (e) => console.error('Falha ao gravar:', e);

  // A queue read from `head` on: taking from the front of a long array moves all the rest.
  let waiting: Entry[] = [];
  let head = 0;
  let draining = false;
  // The write job running now: its statements join the batch instead of going out one by one.
  let collecting: QueuedJob | null = null;
  // The job whose `write` is being awaited. A read lends `collecting` out while it waits and
  // takes it back only if that job is still running: a read that merely happened to start
  // while a job was being collected must not make a finished job collect again.
  let running: QueuedJob | null = null;
  // The jobs of the batch being collected, in order.
  let batch: QueuedJob[] = [];

  // Opening happens once; its failure is kept too, so a later call cannot half-open a
  // database that failed to migrate. A reload of the document tries again.
  const getDb = () =>
    (opening ??= (async () => {
      const db = await open();
      // Asked while the migrations run; a failure counts only once they are through.
      const device = deviceId();
      device.catch(() => undefined);
      await runMigrations(db);
      await setupChangeLog(db, await device);
      return db;
    })());

  const report = (error: unknown, sql: string) => {
    console.error('gravação:', error);
    if (log) log(failedWriteMessage('gravação', error, sql)).catch(() => undefined);
    onError(error);
  };

  /** Writes what the batch's jobs queued and has not gone out yet; reports each failure once. */
  const send = async () => {
    const jobs = batch.filter((j) => j.sent < j.statements.length && !j.failure);
    if (!jobs.length) return;
    const lists = jobs.map((j) => j.statements.slice(j.sent));
    for (const j of jobs) j.sent = j.statements.length;
    let failures: BatchFailure[];
    try {
      const db = await getDb();
      failures = db.executeBatch ? await db.executeBatch(lists) : await oneByOne(db, lists);
    } catch (e) {
      // The call itself failed (the database is gone): nothing of it was written.
      for (const j of jobs) j.failure = { error: e };
      report(e, lists[0]![0]!.sql);
      return;
    }
    for (const f of failures) {
      const job = jobs[f.job];
      if (!job || job.failure) continue;
      job.failure = { error: f.error };
      report(f.error, lists[f.job]![f.statement]?.sql ?? '');
    }
  };

  const oneByOne = async (db: DataSource, lists: BatchStatement[][]) => {
    const failures: BatchFailure[] = [];
    for (const [job, list] of lists.entries())
      for (const [statement, s] of list.entries()) {
        try {
          await db.execute(s.sql, s.params);
        } catch (e) {
          failures.push({ job, statement, error: e instanceof Error ? `${e.name}: ${e.message}` : String(e) });
          break;
        }
      }
    return failures;
  };

  // Runs queued write jobs, collecting their statements, until the batch is full or the
  // queue holds something else; then writes them in one go.
  const writeBatch = async () => {
    batch = [];
    let statements = 0;
    let chars = 0;
    let sliceStart = performance.now();
    while (statements < BATCH_STATEMENTS && chars < BATCH_CHARS) {
      const entry = waiting[head];
      if (!entry || !('write' in entry)) break;
      waiting[head++] = undefined as unknown as Entry;
      const job: QueuedJob = { statements: [], sent: 0, chars: 0, failure: null, threw: false, done: entry.done };
      batch.push(job);
      collecting = job;
      running = job;
      lastSql = '';
      try {
        await entry.write();
      } catch (e) {
        // A failure already reported (a read inside the job met it) is not reported twice.
        if (!job.failure || job.failure.error !== e) report(e, lastSql);
        job.threw = true;
      }
      collecting = null;
      running = null;
      statements += job.statements.length;
      chars += job.chars;
      if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        sliceStart = performance.now();
      }
    }
    await send();
    for (const job of batch) job.done(!job.failure && !job.threw);
    batch = [];
  };

  const drain = async () => {
    if (draining) return;
    draining = true;
    try {
      while (head < waiting.length) {
        const entry = waiting[head]!;
        if ('exclusive' in entry) {
          waiting[head++] = undefined as unknown as Entry;
          lastSql = '';
          await entry.exclusive();
        } else {
          await writeBatch();
        }
      }
    } finally {
      waiting = [];
      head = 0;
      draining = false;
    }
  };

  const enqueue = (entry: Entry, settled: Promise<unknown>) => {
    waiting.push(entry);
    last = settled;
    if (!draining) void drain();
  };

  return {
    getDb,
    async exec(sql, params) {
      lastSql = sql;
      const job = collecting;
      if (job) {
        if (job.failure) throw job.failure.error;
        const normalized = normalizeParams(params);
        job.statements.push({ sql, params: normalized });
        job.chars += sql.length + paramChars(normalized);
        return;
      }
      const db = await getDb();
      await db.execute(sql, params);
    },
    async query<T = Row>(sql: string, params?: readonly unknown[]) {
      const job = collecting;
      if (!job) return (await getDb()).select<T>(sql, params);
      // A read inside a write job sees what the jobs before it, and the job itself, wrote.
      collecting = null;
      try {
        await send();
        if (job.failure) throw job.failure.error;
        return await (await getDb()).select<T>(sql, params);
      } finally {
        if (running === job) collecting = job;
      }
    },
    queueWrite(job) {
      let done!: (ok: boolean) => void;
      const settled = new Promise<boolean>((resolve) => (done = resolve));
      enqueue({ write: job, done }, settled);
      return settled;
    },
    runExclusive<T>(job: () => Promise<T>) {
      let run!: () => Promise<void>;
      const result = new Promise<T>((resolve, reject) => {
        run = () => job().then(resolve, reject);
      });
      enqueue({ exclusive: run }, result);
      return result;
    },
    whenWritesDone: () =>
      last.then(
        () => undefined,
        () => undefined,
      ),
    onWriteError(handler) {
      onError = handler;
    },
  };
}

/** True when the document runs inside the desktop shell. */
export const isDesktop = (): boolean => bridgeIsDesktop();

async function openForEnvironment(): Promise<DataSource> {
  // Bundled with the document rather than loaded on demand: a module fetched after the
  // document loaded waits for the shell's main thread, which may be busy starting the island.
  if (bridgeIsDesktop()) return openDesktopSource();
  // sql.js and its WebAssembly load only in the browser test mode.
  return (await import('./browser-open')).openBrowserSource();
}

/** This document's data layer. */
export const dataLayer = createDataLayer({
  open: openForEnvironment,
  deviceId: getDeviceId,
  // The error log lives in the native core; a failure to log is not a second failure.
  log: (msg) => (bridgeIsDesktop() ? invoke('log_error', { msg }) : Promise.resolve()),
});

export const { getDb, exec, query, queueWrite, runExclusive, whenWritesDone, onWriteError } = dataLayer;
