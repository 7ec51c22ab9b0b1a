// Test support: a main store on a real sql.js database with the real migrations and change
// log, foreign keys enforced as on the desktop, and a pinned clock.

import { setClock } from '../shared/clock';
import { createDataLayer, type DataSource, type Row } from '../shared/db';
import { sqlJsSource } from './sqljs-for-tests';
import { noHooks } from '../main/store/context';
import { createMainStore } from '../main/store/store';

/** A clock the test moves by hand; local 10 March 2025, 09:00 unless told. */
export function pinClock(start = new Date(2025, 2, 10, 9, 0).getTime()) {
  let t = start;
  setClock(() => t);
  return {
    get now() {
      return t;
    },
    set(ms: number) {
      t = ms;
    },
    advance(ms: number) {
      t += ms;
    },
  };
}

export async function openTestDb(): Promise<DataSource> {
  const source = await sqlJsSource();
  await source.execute('PRAGMA foreign_keys = ON');
  return source;
}

/** A data layer on `source` whose write failures are collected instead of shown. */
export function testDataLayer(source: DataSource, device = 'dev-a') {
  const data = createDataLayer({ open: async () => source, deviceId: async () => device });
  const writeErrors: unknown[] = [];
  data.onWriteError((e) => writeErrors.push(e));
  return { data, writeErrors };
}

export async function storeOnDb(source?: DataSource, device = 'dev-a') {
  const db = source ?? (await openTestDb());
  const { data, writeErrors } = testDataLayer(db, device);
  const hooks = noHooks();
  const store = createMainStore(data, hooks);
  await store.getState().load();
  return {
    db,
    data,
    store,
    hooks,
    writeErrors,
    get s() {
      return store.getState();
    },
    /** Waits for every queued write. */
    settle: () => data.whenWritesDone(),
    rows: <T = Row>(sql: string, params?: unknown[]) => db.select<T>(sql, params),
  };
}

export type TestStore = Awaited<ReturnType<typeof storeOnDb>>;
