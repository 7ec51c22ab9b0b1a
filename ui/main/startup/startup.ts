// The main window's start-up: open the database (migrations and change log included),
// tidy what a previous run left behind, then load the stores. Nothing else starts until
// this succeeds; a failure leaves the database as it was and is shown to the user.

import { getDb, type DataSource } from '../../shared/db';

export interface StartupSteps {
  open: () => Promise<DataSource>;
  /** Closes the timer sessions a previous run left open; its failure does not stop start-up. */
  closeLeftovers: (db: DataSource) => Promise<void>;
  /** Loads the main store: the hook the stores plug into. */
  load: (db: DataSource) => Promise<void>;
}

export async function runStartup(steps: StartupSteps): Promise<DataSource> {
  const db = await steps.open();
  // Read by the benchmarks: how long the database took to open, and the stores to load.
  performance.mark('nuvra:db-open');
  try {
    await steps.closeLeftovers(db);
  } catch (e) {
    console.error('Ao fechar sessões abertas:', e);
  }
  await steps.load(db);
  performance.mark('nuvra:store-ready');
  return db;
}

const loaders: Array<(db: DataSource) => Promise<void>> = [];
const leftoverClosers: Array<(db: DataSource) => Promise<void>> = [];

/** Registers a store's start-up load; every registered load runs together, and all must succeed. */
export function onStartupLoad(load: (db: DataSource) => Promise<void>): void {
  loaders.push(load);
}

/** Registers the closing of sessions a previous run left open (before the loads). */
export function onStartupCleanup(close: (db: DataSource) => Promise<void>): void {
  leftoverClosers.push(close);
}

export const defaultSteps: StartupSteps = {
  open: getDb,
  closeLeftovers: async (db) => {
    for (const close of leftoverClosers) await close(db);
  },
  load: async (db) => {
    await Promise.all(loaders.map((load) => load(db)));
  },
};

let started: Promise<DataSource> | null = null;

/** The document's one start-up (React may mount the root twice in development). */
export function startOnce(steps: StartupSteps = defaultSteps): Promise<DataSource> {
  return (started ??= runStartup(steps));
}
