// The desktop back end: the shell's SQL service, one connection on its own thread.

import { invoke } from '../bridge';
import { normalizeParams, type DataSource, type Row } from './source';

export const CONNECTION = 'sqlite:nuvra.db';

/** One statement's rows as the service sends them: the column names once, rows as lists. */
export interface RowBlock {
  columns: string[];
  rows: unknown[][];
}

type RowMaker = new (values: readonly unknown[]) => Row;

// A handful of column lists per document (one per statement shape); the cap only guards
// against statements built on the fly.
const MAX_ROW_MAKERS = 256;
const rowMakers = new Map<string, RowMaker>();

/**
 * A constructor for the rows of one column list. The engine sizes a constructor's objects to
 * the fields its first few calls set, so each row is one allocation with its fields inline;
 * rows built from an empty object literal grew a separate field store three fields at a
 * time, and that garbage was much of the collector's work on a large load.
 */
function rowMaker(columns: readonly string[]): RowMaker {
  const key = columns.join('\u0000');
  let maker = rowMakers.get(key);
  if (!maker) {
    const names = [...columns];
    const width = names.length;
    const make = function (this: Row, values: readonly unknown[]) {
      for (let i = 0; i < width; i++) this[names[i]!] = values[i];
    };
    // The rows stay plain objects.
    make.prototype = Object.prototype;
    maker = make as unknown as RowMaker;
    if (rowMakers.size >= MAX_ROW_MAKERS) rowMakers.clear();
    rowMakers.set(key, maker);
  }
  return maker;
}

/** Adds the rows of every block to `out` as objects keyed by column name, in order. */
export function expandRows(blocks: readonly RowBlock[], out: unknown[] = []): unknown[] {
  for (const { columns, rows } of blocks) {
    const MakeRow = rowMaker(columns);
    for (const values of rows) out.push(new MakeRow(values));
  }
  return out;
}

export async function openDesktopSource(): Promise<DataSource> {
  await invoke('db_load', { connection: CONNECTION });
  return {
    kind: 'desktop',
    // Each part of a long answer becomes rows as it arrives, while the shell reads the next.
    select: <T = Row>(sql: string, params?: readonly unknown[]) =>
      invoke('db_select', { sql, params: normalizeParams(params) }, (blocks, into) =>
        expandRows(blocks as RowBlock[], into),
      ) as Promise<T[]>,
    execute: async (sql: string, params?: readonly unknown[]) => {
      await invoke('db_execute', { sql, params: normalizeParams(params) });
    },
    executeBatch: (jobs) => invoke('db_execute_batch', { jobs }),
  };
}
