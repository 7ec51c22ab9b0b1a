// Backups of this document's database: the operations, the automatic schedule, and the
// settings sections that show them.

import { invoke, isDesktop } from '../../shared/bridge';
import { dataLayer, SCHEMA_VERSION } from '../../shared/db';
import { prepareQuit } from '../store';
import { createBackup, scheduleAutoBackups } from './backup';

export const backupOps = createBackup({
  invoke,
  data: dataLayer,
  isDesktop,
  storage: () => (typeof localStorage === 'undefined' ? null : localStorage),
  now: () => new Date(),
  prepareQuit,
  newestVersion: SCHEMA_VERSION,
});

/**
 * For replication: the copy it must make before the first synchronisation of this database
 * ("Fazendo backup antes da primeira sincronização"). Answers the file name written; a
 * failure rejects, and the pass must stop.
 */
export function backupBeforeFirstSync(): Promise<string | null> {
  return backupOps.autoBackup(true);
}

let stopSchedule: (() => void) | null = null;

/**
 * The daily copy, 20 s after start and hourly. Replication takes this over when it runs
 * (calling `backupOps.autoBackup()` on its own timer); until then the main window starts it.
 */
export function startAutoBackups(): () => void {
  if (!stopSchedule && isDesktop()) stopSchedule = scheduleAutoBackups(backupOps);
  return () => {
    stopSchedule?.();
    stopSchedule = null;
  };
}

export { AUTO_BACKUPS_KEPT, createBackup, type BackupOps, type PickedBackup } from './backup';
export { backupSections } from './BackupSections';
