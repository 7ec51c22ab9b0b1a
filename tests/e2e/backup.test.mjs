// Backups in the real app: a copy saved from Settings through the save dialog, restored
// through the open dialog with a restart, refused files that change nothing, and the daily
// automatic copies kept to seven.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, until, waitForValue } from './harness.mjs';

const OLD_AUTO = ['2024-01-01', '2024-01-02', '2024-01-03', '2024-01-04', '2024-01-05', '2024-01-06', '2024-01-07'];
const pad = (n) => String(n).padStart(2, '0');
const localDay = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

describe('backup and restore', () => {
  let app;
  let page;
  let out;

  before(async () => {
    out = mkdtempSync(join(tmpdir(), 'nuvra-backup-'));
    app = await startApp({
      prepareData: (dir) => {
        mkdirSync(join(dir, 'backups'));
        for (const day of OLD_AUTO) writeFileSync(join(dir, 'backups', `nuvra-auto-${day}.sqlite`), 'antigo');
        writeFileSync(join(dir, 'backups', 'minha-copia.sqlite'), 'meu');
      },
    });
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
  });

  after(async () => {
    await app?.stop();
    if (out && !process.env.NUVRA_KEEP_TEST_DIRS) rmSync(out, { recursive: true, force: true });
  });

  const x11 = (...args) => app.desktop.x11('xdotool', ...args);
  const dialogWindow = (title) =>
    waitForValue(`a janela “${title}”`, () => {
      try {
        const id = x11('search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')[0];
        return { ok: !!id, value: id };
      } catch {
        return { ok: false, value: null };
      }
    });
  /** Types a full path into the dialog titled `title` and presses Return, as a user would. */
  async function answerDialog(title, path) {
    const id = await dialogWindow(title);
    x11('windowactivate', '--sync', id);
    x11('key', '--clearmodifiers', 'ctrl+a');
    x11('type', '--delay', '5', path);
    x11('key', '--clearmodifiers', 'Return');
  }
  const toast = () => page.evaluate(() => window.nuvraStore.getState().toast?.text ?? null);
  // The clients this test made (the seed brings its own).
  const clientNames = () =>
    page.evaluate(() =>
      window.nuvraStore
        .getState()
        .clients.map((c) => c.name)
        .filter((n) => n.endsWith(' do backup'))
        .sort(),
    );
  const select = async (sql) =>
    (await app.invoke('db_select', { sql })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const addClient = async (name) => {
    await page.evaluate((n) => window.nuvraStore.getState().addClient(n, '#e5484d'), name);
    await until(
      `“${name}” no banco`,
      async () => (await select(`SELECT 1 FROM clients WHERE name = '${name}'`)).length,
    );
  };
  const openDataSettings = async () => {
    await page.evaluate(() => window.nuvraStore.getState().setPage('settings', 'data'));
    await page.waitForSelector('#settings-backup');
  };
  const clickButton = (text) =>
    page.evaluate(
      (t) => [...document.querySelectorAll('.settings-panel button')].find((b) => b.textContent === t).click(),
      text,
    );
  const autoFiles = () => readdirSync(join(app.dataDir, 'backups')).sort();

  it('makes the day’s automatic copy 20 s after start and keeps the seven newest', async () => {
    const today = `nuvra-auto-${localDay()}.sqlite`;
    await until('a cópia automática do dia', () => autoFiles().includes(today), 45000);
    await until('a poda', () => autoFiles().length === 8);
    assert.deepEqual(
      autoFiles(),
      [...OLD_AUTO.slice(1).map((d) => `nuvra-auto-${d}.sqlite`), 'minha-copia.sqlite', today].sort(),
    );
    // Once a day without force; forced, another file with the time of day.
    assert.equal(await page.evaluate(() => window.nuvraBackup.autoBackup(false)), null);
    const forced = await page.evaluate(() => window.nuvraBackup.autoBackup(true));
    assert.match(forced, new RegExp(`^nuvra-auto-${localDay()}-\\d{6}\\.sqlite$`));
    assert.equal(autoFiles().length, 8);
    assert.ok(!autoFiles().includes('nuvra-auto-2024-01-02.sqlite'));
    assert.ok(autoFiles().includes('minha-copia.sqlite'));
  });

  const backupPath = () => join(out, 'meu-backup.sqlite');

  it('saves a backup from Settings to the file chosen in the dialog', async () => {
    await addClient('Antes do backup');
    await openDataSettings();
    assert.equal(
      await page.$eval('#settings-backup ~ .settings-rows .bk-path', (e) => e.textContent),
      join(app.dataDir, 'nuvra.db'),
    );
    await clickButton('Fazer backup');
    await answerDialog('Salvar backup do Nuvra', backupPath());
    await until('o aviso do backup', async () => (await toast()) === 'Backup salvo: meu-backup.sqlite', 15000);
    assert.equal(readFileSync(backupPath()).subarray(0, 16).toString('latin1'), 'SQLite format 3\0');
  });

  it('refuses a damaged, a foreign, a newer and a non-SQLite file with their texts, changing nothing', async () => {
    const good = readFileSync(backupPath());
    const damaged = Buffer.from(good);
    for (let i = 8192; i < damaged.length; i += 5) damaged[i] = 0x5a;
    const newer = Buffer.from(good);
    newer.writeUInt32BE(999, 60);
    const files = {
      'danificado.sqlite': damaged,
      'mais-novo.sqlite': newer,
      'texto.sqlite': Buffer.from('isto não é um banco\n'.repeat(20)),
    };
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(out, name), bytes);
    execFileSync('python3', [
      '-c',
      'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("CREATE TABLE musicas (titulo TEXT)"); c.execute("PRAGMA user_version = 3"); c.commit()',
      join(out, 'outro-app.sqlite'),
    ]);
    const cases = [
      [
        'danificado.sqlite',
        'Esse backup está danificado: o SQLite encontrou erros nele. Escolha outro arquivo de backup.',
      ],
      ['outro-app.sqlite', 'Esse arquivo é um banco SQLite, mas não é um backup do Nuvra.'],
      [
        'mais-novo.sqlite',
        'Esse backup foi feito numa versão mais nova do Nuvra. Atualize o Nuvra neste computador antes de restaurar.',
      ],
      ['texto.sqlite', 'Esse arquivo não é um backup do Nuvra.'],
    ];
    for (const [name, text] of cases) {
      await clickButton('Restaurar…');
      await answerDialog('Escolher backup do Nuvra', join(out, name));
      await until(`a recusa de ${name}`, async () => (await toast()) === text, 15000);
      assert.equal(await page.$('.bk-confirm'), null);
      await page.evaluate(() => window.nuvraStore.getState().dismissToast());
    }
    assert.ok(!existsSync(join(app.dataDir, 'nuvra.db.restore')));
    assert.deepEqual(await clientNames(), ['Antes do backup']);
  });

  it('restores the backup: the app restarts with the old data and keeps the replaced database aside', async () => {
    await addClient('Depois do backup');
    await clickButton('Restaurar…');
    await answerDialog('Escolher backup do Nuvra', backupPath());
    await page.waitForSelector('.bk-confirm');
    assert.equal(
      await page.$eval('.bk-confirm-text', (e) => e.textContent),
      'Restaurar meu-backup.sqlite? Os dados atuais serão substituídos e o Nuvra vai reiniciar.',
    );
    const exited = new Promise((resolve) => app.proc.once('exit', resolve));
    await page.evaluate(() =>
      [...document.querySelectorAll('.bk-confirm button')]
        .find((b) => b.textContent === 'Restaurar e reiniciar')
        .click(),
    );
    assert.equal(await exited, 0);
    await app.reattach();
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
    assert.deepEqual(await clientNames(), ['Antes do backup']);

    const aside = readdirSync(app.dataDir).filter((n) => n.startsWith('nuvra-antes-da-restauracao-'));
    assert.equal(aside.filter((n) => /^nuvra-antes-da-restauracao-\d+\.db$/.test(n)).length, 1, aside.join(', '));
    assert.ok(!existsSync(join(app.dataDir, 'nuvra.db.restore')));
    // Replication took the marker at start-up (the restored database links to Drive afresh).
    assert.equal(await app.invoke('take_restore_marker'), false);
  });
});
