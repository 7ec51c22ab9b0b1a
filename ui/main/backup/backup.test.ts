import { afterEach, describe, expect, it, vi } from 'vitest';

import type { Bridge } from '../../shared/bridge';
import { MemoryStorage } from '../../test/sqljs-for-tests';
import { openTestDb, testDataLayer } from '../../test/store-for-tests';
import {
  AUTO_BACKUP_DAY_KEY,
  AUTO_BACKUP_EVERY_MS,
  AUTO_BACKUP_FIRST_MS,
  BACKUP_TEXTS,
  createBackup,
  scheduleAutoBackups,
  sqlText,
} from './backup';

type Answer = (args: Record<string, unknown>) => unknown;

/**
 * The native side as the documents see it: answers by command name, and a log of every call
 * and every statement, in order.
 */
async function setup(answers: Record<string, Answer> = {}, { desktop = true, storage = new MemoryStorage() } = {}) {
  const db = await openTestDb();
  const { data } = testDataLayer(db);
  await data.exec('CREATE TABLE IF NOT EXISTS marks (mark TEXT)');
  const log: string[] = [];
  const invoke = (async (name: string, args: Record<string, unknown> = {}) => {
    log.push(`${name} ${JSON.stringify(args)}`);
    const answer = answers[name];
    return answer ? answer(args) : null;
  }) as unknown as Bridge['invoke'];
  const exec = data.exec;
  const recorded = {
    ...data,
    exec: async (sql: string, params?: readonly unknown[]) => {
      if (sql.startsWith('VACUUM')) {
        // What the copy would hold: the rows written by then.
        const rows = await db.select<{ mark: string }>('SELECT mark FROM marks ORDER BY rowid');
        log.push(`${sql} [${rows.map((r) => r.mark).join(',')}]`);
        return;
      }
      return exec(sql, params);
    },
  };
  const prepareQuit = vi.fn(async () => void log.push('prepareQuit'));
  const now = { value: new Date(2025, 2, 10, 14, 5, 9) };
  const ops = createBackup({
    invoke,
    data: recorded,
    isDesktop: () => desktop,
    storage: () => storage,
    now: () => now.value,
    prepareQuit,
    newestVersion: 12,
  });
  return { ops, log, data, storage, now, prepareQuit };
}

const autoPath = ({ name }: Record<string, unknown>) => `/dados/backups/${String(name)}`;

describe('autoBackup', () => {
  it.each([
    { case: 'first of the day', stored: null, force: false, name: 'nuvra-auto-2025-03-10.sqlite' },
    { case: 'after yesterday’s', stored: '2025-03-09', force: false, name: 'nuvra-auto-2025-03-10.sqlite' },
    { case: 'second of the day', stored: '2025-03-10', force: false, name: null },
    { case: 'forced, none today', stored: '2025-03-09', force: true, name: 'nuvra-auto-2025-03-10.sqlite' },
    { case: 'forced, one today', stored: '2025-03-10', force: true, name: 'nuvra-auto-2025-03-10-140509.sqlite' },
  ])('$case → $name', async ({ stored, force, name }) => {
    const storage = new MemoryStorage();
    if (stored) storage.setItem(AUTO_BACKUP_DAY_KEY, stored);
    const t = await setup({ auto_backup_path: autoPath, auto_backup_prune: () => [] }, { storage });
    expect(await t.ops.autoBackup(force)).toBe(name);
    if (name === null) {
      expect(t.log).toEqual([]);
      return;
    }
    expect(t.log).toEqual([
      `auto_backup_path {"name":"${name}"}`,
      `VACUUM INTO '/dados/backups/${name}' []`,
      'auto_backup_prune {"keep":7}',
    ]);
    expect(storage.getItem(AUTO_BACKUP_DAY_KEY)).toBe('2025-03-10');
  });

  it('copies after the writes queued before it, and a storage that fails counts as no backup yet', async () => {
    const broken = {
      getItem: () => {
        throw new Error('armazenamento indisponível');
      },
      setItem: () => {
        throw new Error('armazenamento indisponível');
      },
    };
    const t = await setup(
      { auto_backup_path: autoPath, auto_backup_prune: () => [] },
      { storage: broken as unknown as MemoryStorage },
    );
    void t.data.queueWrite(async () => {
      await new Promise((r) => setTimeout(r, 20));
      await t.data.exec("INSERT INTO marks VALUES ('lenta')");
    });
    void t.data.queueWrite(() => t.data.exec("INSERT INTO marks VALUES ('seguinte')"));
    expect(await t.ops.autoBackup()).toBe('nuvra-auto-2025-03-10.sqlite');
    expect(t.log[1]).toBe("VACUUM INTO '/dados/backups/nuvra-auto-2025-03-10.sqlite' [lenta,seguinte]");
  });

  it('does nothing outside the desktop app, and a failed copy fails without marking the day', async () => {
    const browser = await setup({}, { desktop: false });
    expect(await browser.ops.autoBackup(true)).toBeNull();
    expect(browser.log).toEqual([]);

    let full = true;
    const t = await setup({
      auto_backup_path: (args) => {
        if (full) throw 'Não foi possível criar a pasta dos backups: /dados/backups';
        return autoPath(args);
      },
    });
    await expect(t.ops.autoBackup()).rejects.toMatch(/^Não foi possível criar a pasta/);
    expect(t.storage.getItem(AUTO_BACKUP_DAY_KEY)).toBeNull();
    // The next call is not held back by the failed one, and makes the day's copy.
    full = false;
    expect(await t.ops.autoBackup(false)).toBe('nuvra-auto-2025-03-10.sqlite');
  });

  it('runs one copy at a time: the hourly one and a forced one asked together make two files', async () => {
    const t = await setup({ auto_backup_path: autoPath, auto_backup_prune: () => [] });
    const [plain, forced] = await Promise.all([t.ops.autoBackup(false), t.ops.autoBackup(true)]);
    expect([plain, forced]).toEqual(['nuvra-auto-2025-03-10.sqlite', 'nuvra-auto-2025-03-10-140509.sqlite']);
  });
});

describe('schedule', () => {
  afterEach(() => vi.useRealTimers());

  it('first runs 20 s after start, then every hour, and goes on after a failure', async () => {
    vi.useFakeTimers();
    const autoBackup = vi.fn(async () => {
      throw new Error('disco cheio');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const stop = scheduleAutoBackups({ autoBackup });
    await vi.advanceTimersByTimeAsync(AUTO_BACKUP_FIRST_MS - 1);
    expect(autoBackup).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1 + 2 * AUTO_BACKUP_EVERY_MS);
    expect(autoBackup.mock.calls).toEqual([[false], [false], [false]]);
    expect(errors.mock.calls[0]?.[0]).toBe('backup automático:');
    stop();
    await vi.advanceTimersByTimeAsync(AUTO_BACKUP_EVERY_MS);
    expect(autoBackup).toHaveBeenCalledTimes(3);
    errors.mockRestore();
  });
});

describe('manual backup and restore', () => {
  it('backupToFile prepares the chosen file and copies into it as a quoted literal; cancel does nothing', async () => {
    let chosen: string | null = "/home/ana/Meus 'backups'/nuvra.sqlite";
    const t = await setup({ dialog_save: () => chosen });
    expect(await t.ops.backupToFile()).toBe(chosen);
    expect(t.log).toEqual([
      `dialog_save ${JSON.stringify({
        title: 'Salvar backup do Nuvra',
        defaultPath: 'nuvra-backup-2025-03-10.sqlite',
        filters: [{ name: 'Backup do Nuvra', extensions: ['sqlite'] }],
      })}`,
      `prepare_backup_target ${JSON.stringify({ path: chosen })}`,
      "VACUUM INTO '/home/ana/Meus ''backups''/nuvra.sqlite' []",
    ]);
    chosen = null;
    t.log.length = 0;
    expect(await t.ops.backupToFile()).toBeNull();
    expect(t.log).toHaveLength(1);
  });

  it('a target the core refuses is never written', async () => {
    const t = await setup({
      dialog_save: () => '/dados/nuvra.db',
      prepare_backup_target: () => {
        throw 'Não foi possível substituir o arquivo: “nuvra.db” faz parte dos dados do Nuvra.';
      },
    });
    await expect(t.ops.backupToFile()).rejects.toMatch(/^Não foi possível substituir o arquivo/);
    expect(t.log.some((l) => l.startsWith('VACUUM'))).toBe(false);
  });

  it.each([
    { version: 0, error: BACKUP_TEXTS.foreign },
    { version: 13, error: BACKUP_TEXTS.newer },
    { version: 3, error: null },
    { version: 12, error: null },
  ])('pickBackup with a file of version $version', async ({ version, error }) => {
    const t = await setup({ dialog_open: () => ['/b/x.sqlite'], check_backup: () => version });
    const picked = t.ops.pickBackup();
    if (error) await expect(picked).rejects.toThrow(error);
    else await expect(picked).resolves.toEqual({ path: '/b/x.sqlite', version });
  });

  it('pickBackup answers null when cancelled and passes the check’s own text on', async () => {
    const cancelled = await setup({ dialog_open: () => null });
    expect(await cancelled.ops.pickBackup()).toBeNull();
    const t = await setup({
      dialog_open: () => ['/b/x.sqlite'],
      check_backup: () => {
        throw 'Esse arquivo não é um backup do Nuvra.';
      },
    });
    await expect(t.ops.pickBackup()).rejects.toBe('Esse arquivo não é um backup do Nuvra.');
  });

  it('restoreBackup ends the work in progress, stages the copy and restarts; a failed staging stops there', async () => {
    const t = await setup();
    await t.ops.restoreBackup('/b/x.sqlite');
    expect(t.log).toEqual(['prepareQuit', 'stage_restore {"path":"/b/x.sqlite"}', 'db_close {}', 'restart_app {}']);

    const failing = await setup({
      stage_restore: () => {
        throw 'Não foi possível copiar o backup: disco cheio';
      },
    });
    await expect(failing.ops.restoreBackup('/b/x.sqlite')).rejects.toMatch(/disco cheio/);
    expect(failing.log).toEqual(['prepareQuit', 'stage_restore {"path":"/b/x.sqlite"}']);
  });

  it('quotes every single quote of a path', () => {
    expect(sqlText("a'b''c")).toBe("'a''b''''c'");
  });
});
