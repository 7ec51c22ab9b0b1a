// Browser test mode: the same SQL on an in-page SQLite engine (sql.js), its image kept in
// local storage so that a reload keeps the data. Foreign keys stay off here.

import type { Database, SqlJsStatic } from 'sql.js';

import { normalizeParams, type DataSource, type Row, type SqlValue } from './source';

/** What the test-computer name in the address may be. */
const PC_NAME = /^[A-Za-z0-9_-]{1,20}$/;
export const SAVE_DELAY_MS = 250;

/** The `pc` query parameter when it is a valid test-computer name, else null. */
export function testComputerName(search: string): string | null {
  const pc = new URLSearchParams(search).get('pc');
  return pc !== null && PC_NAME.test(pc) ? pc : null;
}

export function storageKey(pc: string | null): string {
  return pc ? `nuvra.dev.db.${pc}` : 'nuvra.dev.db';
}

/** sql.js numbers its placeholders ?1, ?2, …; the documents write $1, $2, … */
export function toSqlJsPlaceholders(sql: string): string {
  return sql.replace(/\$(\d+)/g, '?$1');
}

/** Values keyed "?1", "?2", …: sql.js then binds only the placeholders a statement has. */
function boundValues(params: readonly unknown[] | undefined): Record<string, SqlValue> {
  const values: Record<string, SqlValue> = {};
  normalizeParams(params).forEach((v, i) => (values[`?${i + 1}`] = v as SqlValue));
  return values;
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) text += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(text);
}

function fromBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

export interface BrowserSourceOptions {
  SQL: SqlJsStatic;
  storage: Pick<Storage, 'getItem' | 'setItem'>;
  key: string;
  saveDelayMs?: number;
}

/** Opens the stored image (or an empty database) and saves it shortly after each execute. */
export function createBrowserSource({
  SQL,
  storage,
  key,
  saveDelayMs = SAVE_DELAY_MS,
}: BrowserSourceOptions): DataSource & {
  database: Database;
} {
  let database: Database | null = null;
  try {
    const stored = storage.getItem(key);
    if (stored) {
      database = new SQL.Database(fromBase64(stored));
      database.exec('SELECT count(*) FROM sqlite_master'); // an unreadable image starts empty
    }
  } catch {
    database?.close();
    database = null;
  }
  const db = database ?? new SQL.Database();

  let timer: ReturnType<typeof setTimeout> | null = null;
  const scheduleSave = () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      try {
        storage.setItem(key, toBase64(db.export()));
      } catch {
        // Storage full or refused: the data stays in the page until it is closed.
      }
    }, saveDelayMs);
  };

  return {
    kind: 'browser',
    database: db,
    async select<T = Row>(sql: string, params?: readonly unknown[]): Promise<T[]> {
      const stmt = db.prepare(toSqlJsPlaceholders(sql));
      try {
        stmt.bind(boundValues(params));
        const rows: T[] = [];
        while (stmt.step()) rows.push(stmt.getAsObject() as T);
        return rows;
      } finally {
        stmt.free();
      }
    },
    async execute(sql: string, params?: readonly unknown[]): Promise<void> {
      try {
        // Every statement of the text runs, as in the desktop service.
        const values = boundValues(params);
        for (const stmt of db.iterateStatements(toSqlJsPlaceholders(sql))) {
          stmt.bind(values);
          while (stmt.step());
        }
      } catch (e) {
        // Nor does a failing text leave a transaction of its own open: what it began is undone.
        try {
          db.exec('ROLLBACK');
        } catch {
          // No transaction was open.
        }
        throw e;
      } finally {
        scheduleSave();
      }
    },
  };
}
