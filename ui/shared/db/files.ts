// The file registry: which files exist under the attachments folder, and where their
// copies on Drive are. Each operation is one job on the write queue.

import { now } from '../clock';
import type { DataLayer } from './access';

/** A LIKE pattern for everything inside `folder`, with "\" as the escape character. */
export function folderPattern(folder: string): string {
  return `${folder.replace(/[\\%_]/g, (c) => `\\${c}`)}/%`;
}

export function fileRegistry({ exec, query, queueWrite }: Pick<DataLayer, 'exec' | 'query' | 'queueWrite'>) {
  const register = (rel: string, size: number) =>
    exec('INSERT OR IGNORE INTO sync_files (rel, size, drive_id, created_at) VALUES ($1, $2, NULL, $3)', [
      rel,
      size,
      now(),
    ]);

  return {
    registerFile: (rel: string, size: number) => queueWrite(() => register(rel, size)),
    forgetFile: (rel: string) => queueWrite(() => exec('DELETE FROM sync_files WHERE rel = $1', [rel])),
    forgetFolder: (folder: string) =>
      queueWrite(() => exec("DELETE FROM sync_files WHERE rel LIKE $1 ESCAPE '\\'", [folderPattern(folder)])),
    renameFile: (oldRel: string, newRel: string, size: number) =>
      queueWrite(async () => {
        const [row] = await query<{ size: number; drive_id: string | null; created_at: number }>(
          'SELECT size, drive_id, created_at FROM sync_files WHERE rel = $1',
          [oldRel],
        );
        if (!row) return register(newRel, size);
        // The Drive copy follows the file: the new row takes it over before the old row goes,
        // so the old row's deletion does not send the copy to the trash.
        await exec('INSERT OR REPLACE INTO sync_files (rel, size, drive_id, created_at) VALUES ($1, $2, $3, $4)', [
          newRel,
          row.size,
          row.drive_id,
          row.created_at,
        ]);
        await exec('DELETE FROM sync_files WHERE rel = $1', [oldRel]);
      }),
  };
}
