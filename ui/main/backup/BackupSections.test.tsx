// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { click, render, settle, type Rendered } from '../../test/dom-testing';
import type { BackupOps } from './backup';
import { AutoBackupSection, BACKUP_SECTION_TEXTS as T, BackupSection } from './BackupSections';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

function fakeOps(overrides: Partial<BackupOps> = {}): BackupOps {
  return {
    backupToFile: vi.fn(async () => '/home/ana/nuvra-backup-2025-03-10.sqlite'),
    pickBackup: vi.fn(async () => ({ path: 'C:\\Backups\\sexta.sqlite', version: 12 })),
    restoreBackup: vi.fn(async () => undefined),
    autoBackup: vi.fn(async () => null),
    revealBackups: vi.fn(async () => null),
    dbPath: vi.fn(async () => '/home/ana/.local/share/com.quorin.nuvra/nuvra.db'),
    revealDbFolder: vi.fn(async () => null),
    ...overrides,
  };
}

async function mount(ops: BackupOps, desktop = true) {
  const toasts: Array<[string, string]> = [];
  const showToast = (text: string, tone: 'info' | 'error' = 'info') => void toasts.push([tone, text]);
  view = render(
    <>
      <BackupSection ops={ops} showToast={showToast} isDesktop={() => desktop} />
      <AutoBackupSection ops={ops} showToast={showToast} isDesktop={() => desktop} />
    </>,
  );
  await settle();
  return { view, toasts };
}

const button = (v: Rendered, text: string) => v.byText<HTMLButtonElement>('button', text);

describe('Settings › Backup and Backups automáticos', () => {
  it('outside the desktop app each section says only that backups live in the app', async () => {
    const ops = fakeOps();
    const { view } = await mount(ops, false);
    expect(view.texts('.settings-section-title')).toEqual([T.title, T.autoTitle]);
    expect(view.texts('.settings-section-text')).toEqual([T.browserOnly, T.browserOnly]);
    expect(view.query('button')).toBeNull();
    expect(ops.dbPath).not.toHaveBeenCalled();
  });

  it('shows the database’s place, and a backup’s outcome as a toast, the button off while it runs', async () => {
    let finish!: (path: string | null) => void;
    const ops = fakeOps({ backupToFile: vi.fn(() => new Promise<string | null>((r) => (finish = r))) });
    const { view, toasts } = await mount(ops);
    expect(view.texts('.bk-path')).toEqual(['/home/ana/.local/share/com.quorin.nuvra/nuvra.db']);
    click(button(view, T.backup));
    expect(button(view, T.backup).disabled).toBe(true);
    await settle(() => finish('/home/ana/Backups/nuvra-backup-2025-03-10.sqlite'));
    expect(toasts).toEqual([['info', 'Backup salvo: nuvra-backup-2025-03-10.sqlite']]);
    expect(button(view, T.backup).disabled).toBe(false);

    ops.backupToFile = vi.fn(async () => {
      throw 'Não foi possível substituir o arquivo: acesso negado';
    });
    const failing = await mount(ops);
    click(button(failing.view, T.backup));
    await settle();
    expect(failing.toasts).toEqual([
      ['error', 'Não foi possível fazer o backup: Não foi possível substituir o arquivo: acesso negado'],
    ]);
  });

  it('a chosen backup asks first; cancelling forgets it, confirming restores it', async () => {
    const ops = fakeOps();
    const { view, toasts } = await mount(ops);
    click(button(view, T.restoreButton));
    await settle();
    expect(view.get('.bk-confirm-text').textContent).toBe(
      'Restaurar sexta.sqlite? Os dados atuais serão substituídos e o Nuvra vai reiniciar.',
    );
    click(button(view, T.cancel));
    expect(view.query('.bk-confirm')).toBeNull();
    expect(ops.restoreBackup).not.toHaveBeenCalled();

    click(button(view, T.restoreButton));
    await settle();
    ops.restoreBackup = vi.fn(async () => {
      throw 'Não foi possível copiar o backup: disco cheio';
    });
    click(button(view, T.restoreAndRestart));
    await settle();
    expect(toasts).toEqual([['error', 'Não foi possível copiar o backup: disco cheio']]);
    expect(button(view, T.restoreAndRestart).disabled).toBe(false);
  });

  it('a refused file shows its own text and opens no confirmation; the folders open from their buttons', async () => {
    const ops = fakeOps({
      pickBackup: vi.fn(async () => {
        throw new Error('Esse arquivo não é um backup do Nuvra.');
      }),
      revealBackups: vi.fn(async () => {
        throw 'Não foi possível abrir a pasta dos backups.';
      }),
    });
    const { view, toasts } = await mount(ops);
    click(button(view, T.restoreButton));
    await settle();
    expect(view.query('.bk-confirm')).toBeNull();
    const [openDb, openBackups] = view.texts('button').flatMap((t, i) => (t === T.openFolder ? [i] : []));
    const buttons = view.container.querySelectorAll('button');
    click(buttons[openDb!]!);
    click(buttons[openBackups!]!);
    await settle();
    expect(ops.revealDbFolder).toHaveBeenCalledOnce();
    expect(toasts).toEqual([
      ['error', 'Esse arquivo não é um backup do Nuvra.'],
      ['error', 'Não foi possível abrir a pasta dos backups.'],
    ]);
  });
});
