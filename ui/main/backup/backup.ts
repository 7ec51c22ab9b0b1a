// Copies of the database: to a file the user picks, daily into the backups folder, and
// putting a copy back (staged beside the database, swapped in by the next start).
//
// SQLite makes the copy itself ("VACUUM INTO") once the write queue is empty, so the copy
// holds everything the user did up to the click; the core only prepares the target file.

import type { Bridge } from '../../shared/bridge';
import type { DataLayer } from '../../shared/db';
import { dayKey } from '../../shared/format';

export const AUTO_BACKUP_DAY_KEY = 'nuvra.autoBackupDay';
export const AUTO_BACKUPS_KEPT = 7;
export const BACKUP_FILTER = { name: 'Backup do Nuvra', extensions: ['sqlite'] };
export const RESTORE_FILTER = { name: 'Backup do Nuvra', extensions: ['sqlite', 'db'] };

export const BACKUP_TEXTS = {
  saveTitle: 'Salvar backup do Nuvra',
  openTitle: 'Escolher backup do Nuvra',
  foreign: 'Esse arquivo é um banco SQLite, mas não é um backup do Nuvra.',
  newer: 'Esse backup foi feito numa versão mais nova do Nuvra. Atualize o Nuvra neste computador antes de restaurar.',
} as const;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

export interface BackupDeps {
  invoke: Bridge['invoke'];
  data: Pick<DataLayer, 'exec' | 'whenWritesDone'>;
  isDesktop: () => boolean;
  /** Local storage; null or throwing counts as unreadable. */
  storage: () => Storage | null;
  now: () => Date;
  /** The quit preparation: ends the running timer, flushes pending saves, waits for the queue. */
  prepareQuit: () => Promise<void>;
  /** How many schema steps this build knows. */
  newestVersion: number;
}

export interface PickedBackup {
  path: string;
  version: number;
}

/** A path as an SQL string literal. */
export const sqlText = (path: string): string => `'${path.replaceAll("'", "''")}'`;

const pad = (n: number) => String(n).padStart(2, '0');

export function createBackup(deps: BackupDeps) {
  const { invoke, data } = deps;

  async function copyInto(path: string): Promise<void> {
    await data.whenWritesDone();
    await data.exec(`VACUUM INTO ${sqlText(path)}`);
  }

  function storedDay(): string | null {
    try {
      return deps.storage()?.getItem(AUTO_BACKUP_DAY_KEY) ?? null;
    } catch {
      return null;
    }
  }

  // One automatic copy at a time: the hourly one and the one before a first sync may meet.
  let running: Promise<string | null> = Promise.resolve(null);

  return {
    /** The manual backup: the path written, or null when the user cancelled the dialog. */
    async backupToFile(): Promise<string | null> {
      const path = await invoke('dialog_save', {
        title: BACKUP_TEXTS.saveTitle,
        defaultPath: `nuvra-backup-${dayKey(deps.now())}.sqlite`,
        filters: [BACKUP_FILTER],
      });
      if (path == null) return null;
      await invoke('prepare_backup_target', { path });
      await copyInto(path);
      return path;
    },

    /** Lets the user choose a copy and checks it: {path, version}, or null when cancelled. */
    async pickBackup(): Promise<PickedBackup | null> {
      const chosen = await invoke('dialog_open', {
        title: BACKUP_TEXTS.openTitle,
        multiple: false,
        filters: [RESTORE_FILTER],
      });
      const path = chosen?.[0];
      if (!path) return null;
      const version = await invoke('check_backup', { path });
      if (version === 0) throw new Error(BACKUP_TEXTS.foreign);
      if (version > deps.newestVersion) throw new Error(BACKUP_TEXTS.newer);
      return { path, version };
    },

    /** Stages the copy and restarts; the next start puts it in place. */
    async restoreBackup(path: string): Promise<void> {
      await deps.prepareQuit();
      await data.whenWritesDone();
      await invoke('stage_restore', { path });
      // Closed before the restart: the old database is left checkpointed and whole.
      await invoke('db_close').catch(() => undefined);
      await invoke('restart_app');
    },

    /**
     * The automatic copy into the backups folder: once a day, or `force`d (before a first
     * sync). Answers the file name written, or null when nothing was done.
     */
    autoBackup(force = false): Promise<string | null> {
      const next = running
        .catch(() => null)
        .then(async () => {
          if (!deps.isDesktop()) return null;
          const now = deps.now();
          const day = dayKey(now);
          const last = storedDay();
          if (!force && last === day) return null;
          const name =
            force && last === day
              ? `nuvra-auto-${day}-${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}.sqlite`
              : `nuvra-auto-${day}.sqlite`;
          const path = await invoke('auto_backup_path', { name });
          await copyInto(path);
          await invoke('auto_backup_prune', { keep: AUTO_BACKUPS_KEPT });
          try {
            deps.storage()?.setItem(AUTO_BACKUP_DAY_KEY, day);
          } catch {
            // The copy is made; at worst the next hour makes another.
          }
          return name;
        });
      running = next;
      return next;
    },

    revealBackups: () => invoke('reveal_backups'),
    dbPath: () => invoke('db_path'),
    revealDbFolder: () => invoke('reveal_db_folder'),
  };
}

export type BackupOps = ReturnType<typeof createBackup>;

/** The first automatic copy after start, and the interval of the next ones. */
export const AUTO_BACKUP_FIRST_MS = 20_000;
export const AUTO_BACKUP_EVERY_MS = 3_600_000;

/**
 * Runs `autoBackup` 20 s after start and every hour after that; a failure is noted in the
 * console and the next run goes on. Answers what stops it.
 */
export function scheduleAutoBackups(ops: Pick<BackupOps, 'autoBackup'>): () => void {
  const run = () => void ops.autoBackup(false).catch((e: unknown) => console.error('backup automático:', e));
  let every: ReturnType<typeof setInterval> | null = null;
  const first = setTimeout(() => {
    run();
    every = setInterval(run, AUTO_BACKUP_EVERY_MS);
  }, AUTO_BACKUP_FIRST_MS);
  return () => {
    clearTimeout(first);
    if (every) clearInterval(every);
  };
}
