// The data layer of a document: one open per document, reads straight through, writes
// serialised through one queue in the order the user made them.

import { invoke, isDesktop as bridgeIsDesktop } from '../bridge';
import { setupChangeLog } from './changelog';
import { openDesktopSource } from './desktop';
import { getDeviceId } from './device';
import { runMigrations } from './migrations';
import type { DataSource, Row } from './source';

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
  queueWrite(job: WriteJob): Promise<void>;
  runExclusive<T>(job: () => Promise<T>): Promise<T>;
  whenWritesDone(): Promise<void>;
  onWriteError(handler: WriteErrorHandler): void;
}

export function createDataLayer({ open, deviceId, log }: DataLayerOptions): DataLayer {
  let opening: Promise<DataSource> | null = null;
  let tail: Promise<void> = Promise.resolve();
  let lastSql = '';
  let onError: WriteErrorHandler = (e) => console.error('Falha ao gravar:', e);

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

  const settle = <T>(run: Promise<T>) => {
    tail = run.then(
      () => undefined,
      () => undefined,
    );
  };

  return {
    getDb,
    async exec(sql, params) {
      lastSql = sql;
      const db = await getDb();
      await db.execute(sql, params);
    },
    async query<T = Row>(sql: string, params?: readonly unknown[]) {
      const db = await getDb();
      return db.select<T>(sql, params);
    },
    queueWrite(job) {
      const run = tail.then(async () => {
        lastSql = '';
        try {
          await job();
        } catch (e) {
          console.error('gravação:', e);
          if (log) log(failedWriteMessage('gravação', e, lastSql)).catch(() => undefined);
          onError(e);
        }
      });
      settle(run);
      return run;
    },
    runExclusive<T>(job: () => Promise<T>) {
      const run = tail.then(() => {
        lastSql = '';
        return job();
      });
      settle(run);
      return run;
    },
    whenWritesDone: () => tail,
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
