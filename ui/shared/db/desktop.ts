// The desktop back end: the shell's SQL service, one connection on its own thread.

import { invoke } from '../bridge';
import { normalizeParams, type DataSource, type Row } from './source';

export const CONNECTION = 'sqlite:nuvra.db';

/** One statement's rows as the service sends them: the column names once, rows as lists. */
export interface RowBlock {
  columns: string[];
  rows: unknown[][];
}

/** The rows of every block as objects keyed by column name, in order. */
export function expandRows<T = Row>(blocks: readonly RowBlock[]): T[] {
  const out: T[] = [];
  for (const { columns, rows } of blocks) {
    const width = columns.length;
    for (const values of rows) {
      // Keys added in the same order for every row, so the objects share one shape.
      const row: Record<string, unknown> = {};
      for (let i = 0; i < width; i++) row[columns[i]!] = values[i];
      out.push(row as T);
    }
  }
  return out;
}

export async function openDesktopSource(): Promise<DataSource> {
  await invoke('db_load', { connection: CONNECTION });
  return {
    kind: 'desktop',
    select: async <T = Row>(sql: string, params?: readonly unknown[]) =>
      expandRows<T>(await invoke<RowBlock[]>('db_select', { sql, params: normalizeParams(params) })),
    execute: async (sql: string, params?: readonly unknown[]) => {
      await invoke('db_execute', { sql, params: normalizeParams(params) });
    },
  };
}
