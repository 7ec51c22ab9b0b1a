// The desktop back end: the shell's SQL service, one connection on its own thread.

import { invoke } from '../bridge';
import { normalizeParams, type DataSource, type Row } from './source';

export const CONNECTION = 'sqlite:nuvra.db';

/** One statement's rows as the service sends them: the column names once, rows as lists. */
export interface RowBlock {
  columns: string[];
  rows: unknown[][];
}

/** Adds the rows of every block to `out` as objects keyed by column name, in order. */
export function expandRows(blocks: readonly RowBlock[], out: unknown[] = []): unknown[] {
  for (const { columns, rows } of blocks) {
    const width = columns.length;
    for (const values of rows) {
      // Keys added in the same order for every row, so the objects share one shape.
      const row: Record<string, unknown> = {};
      for (let i = 0; i < width; i++) row[columns[i]!] = values[i];
      out.push(row);
    }
  }
  return out;
}

export async function openDesktopSource(): Promise<DataSource> {
  await invoke('db_load', { connection: CONNECTION });
  return {
    kind: 'desktop',
    // Each part of a long answer becomes rows as it arrives, while the shell reads the next.
    select: <T = Row>(sql: string, params?: readonly unknown[]) =>
      invoke<T[]>('db_select', { sql, params: normalizeParams(params) }, (blocks, into) =>
        expandRows(blocks as RowBlock[], into),
      ),
    execute: async (sql: string, params?: readonly unknown[]) => {
      await invoke('db_execute', { sql, params: normalizeParams(params) });
    },
  };
}
