// The desktop back end: the shell's SQL service, one connection on its own thread.

import { invoke } from '../bridge';
import { normalizeParams, type DataSource, type Row } from './source';

export const CONNECTION = 'sqlite:nuvra.db';

export async function openDesktopSource(): Promise<DataSource> {
  await invoke('db_load', { connection: CONNECTION });
  return {
    kind: 'desktop',
    select: <T = Row>(sql: string, params?: readonly unknown[]) =>
      invoke<T[]>('db_select', { sql, params: normalizeParams(params) }),
    execute: async (sql: string, params?: readonly unknown[]) => {
      await invoke('db_execute', { sql, params: normalizeParams(params) });
    },
  };
}
