// The task panel's "Anexos" tab as a user meets it: files picked in the open dialog or
// dragged from another program, a link with its page's title, renaming, showing the file in
// the file manager (a stand-in on the session bus), removing, and a deleted task's folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { dragFiles, ROOT, startApp, until, visibleWindow } from './harness.mjs';

const STANDINS = join(ROOT, 'build/nuvra_test_desktop');

describe('the "Anexos" tab', () => {
  let app;
  let page;
  let user;
  let base;
  let taskId;
  let server;
  let pageUrl;
  const children = [];

  const x11 = (...args) => app.desktop.x11('xdotool', ...args);
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const names = () =>
    page.$$eval('.tp-attach:not(.is-pending) .tp-attach-name', (els) => els.map((e) => e.textContent));
  const toast = () => page.evaluate(() => document.querySelector('.toast-text')?.textContent ?? null);
  const row = (name) =>
    page.evaluateHandle(
      (n) =>
        [...document.querySelectorAll('.tp-attach')].find((r) => r.querySelector('.tp-attach-name')?.textContent === n),
      name,
    );
  const clickIn = async (name, label) => {
    const r = await row(name);
    const button = await r.evaluateHandle(
      (el, l) => [...el.querySelectorAll('button')].find((b) => b.textContent === l),
      label,
    );
    await button.click();
  };

  /** Starts a stand-in of the desktop and waits for its first line. */
  function standIn(args, ready) {
    const child = spawn(STANDINS, args, { env: app.env, stdio: ['ignore', 'pipe', 'inherit'] });
    children.push(child);
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    return { child, output: () => out, ready: ready ? until(`${args[0]} pronto`, () => out.includes(ready)) : null };
  }

  before(async () => {
    user = mkdtempSync(join(tmpdir(), 'nuvra-anexos-'));
    writeFileSync(join(user, 'Brief: cliente?.pdf'), '%PDF-1.4 brief');
    writeFileSync(join(user, 'capa.png'), 'png');
    writeFileSync(join(user, 'roteiro.txt'), 'cena 1');
    mkdirSync(join(user, 'pasta'));
    server = createServer((req, res) => {
      const title = req.url.includes('referencias') ? 'Referências do cliente' : 'Briefing do cliente';
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<html><head><title>${title}</title></head><body>oi</body></html>`);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    pageUrl = `http://127.0.0.1:${server.address().port}/briefing`;

    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
    base = await app.invoke('attach_base');
    taskId = await page.evaluate(() => {
      const s = window.nuvraStore.getState();
      const id = s.createTask({ title: 'Vídeo institucional' });
      s.openTask(id);
      return id;
    });
    await page.waitForSelector('[data-tab="attachments"]');
    await page.click('[data-tab="attachments"]');
    await page.waitForSelector('.tp-attachments');
  });

  after(async () => {
    for (const c of children) c.kill();
    await app?.stop();
    server?.close();
    if (user) rmSync(user, { recursive: true, force: true });
  });

  it('attaches a file picked in the dialog, under a clean name, and registers it', async () => {
    await page.evaluate(() =>
      [...document.querySelectorAll('.tp-attach-bar button')].find((b) => b.textContent === 'Anexar arquivos').click(),
    );
    const dialog = await visibleWindow(app, 'Anexar arquivos à tarefa');
    x11('windowactivate', '--sync', dialog);
    x11('key', '--clearmodifiers', 'ctrl+a');
    x11('type', '--delay', '5', join(user, 'Brief: cliente?.pdf'));
    x11('key', 'Return');
    await until('o arquivo listado', async () => (await names()).includes('Brief_ cliente_.pdf'));
    const rel = `tasks/${taskId}/Brief_ cliente_.pdf`;
    assert.equal(readFileSync(join(base, rel), 'utf8'), '%PDF-1.4 brief');
    await until('a linha do anexo e o registro', async () => {
      const rows = await select('SELECT kind, name, target, stored, size FROM attachments WHERE task_id = $1', [
        taskId,
      ]);
      const files = await select('SELECT rel, size FROM sync_files');
      return (
        JSON.stringify(rows) ===
          JSON.stringify([{ kind: 'file', name: 'Brief_ cliente_.pdf', target: rel, stored: 1, size: 14 }]) &&
        JSON.stringify(files) === JSON.stringify([{ rel, size: 14 }])
      );
    });
    assert.equal(await page.$eval('[data-tab="attachments"] .tp-tab-count', (e) => e.textContent), '1');
  });

  it('renames the file on disk keeping its extension, and shows it in the file manager', async () => {
    await clickIn('Brief_ cliente_.pdf', 'Renomear');
    const field = await page.waitForSelector('.tp-attach-rename');
    await field.evaluate((el) => el.select());
    await page.keyboard.type('briefing final');
    await page.keyboard.press('Enter');
    await until('o novo nome', async () => (await names()).includes('briefing final.pdf'));
    const rel = `tasks/${taskId}/briefing final.pdf`;
    assert.equal(existsSync(join(base, rel)), true);
    assert.equal(existsSync(join(base, `tasks/${taskId}/Brief_ cliente_.pdf`)), false);
    await until(
      'o registro renomeado',
      async () => (await select('SELECT rel FROM sync_files')).map((r) => r.rel).join() === rel,
    );

    const log = join(user, 'mostrados.txt');
    const manager = standIn(['file-manager', log], 'ready');
    await manager.ready;
    await clickIn('briefing final.pdf', 'Mostrar na pasta');
    await until('o gerenciador de arquivos chamado', () => existsSync(log));
    assert.equal(readFileSync(log, 'utf8').trim(), `file://${encodeURI(join(base, rel))}`);
  });

  it('attaches files dragged from another program onto the panel, and says why a folder is not', async () => {
    await page.click('[data-tab="details"]');
    const panel = await page.$eval('.task-panel', (e) => e.getBoundingClientRect().toJSON());
    await dragFiles(
      app,
      [join(user, 'capa.png'), join(user, 'roteiro.txt'), join(user, 'pasta')],
      { x: panel.x + panel.width / 2, y: panel.y + 200 },
      () => until('a dica de soltar', () => page.evaluate(() => !!document.querySelector('.tp-body.is-dropping'))),
    );
    assert.equal(await page.$eval('[data-tab="attachments"]', (e) => e.getAttribute('aria-selected')), 'true');
    // Copied side by side: each is listed as its copy ends, in either order.
    await until(
      'os arquivos listados',
      async () => (await names()).sort().join('|') === 'briefing final.pdf|capa.png|roteiro.txt',
    );
    assert.equal(readFileSync(join(base, `tasks/${taskId}/roteiro.txt`), 'utf8'), 'cena 1');
    assert.equal(await toast(), 'Pastas não podem ser anexadas; anexe os arquivos de dentro dela.');
    assert.equal(await page.$('.tp-body.is-dropping'), null);
  });

  it('adds a link with the title of its page, and refuses what is not an address', async () => {
    await page.type('[aria-label="Endereço do link"]', 'isto não é um link');
    await page.keyboard.press('Enter');
    await until(
      'o aviso',
      async () => (await toast()) === 'Cole um endereço da web completo, começando com http:// ou https://.',
    );
    await page.$eval('[aria-label="Endereço do link"]', (e) => e.select());
    await page.keyboard.type(pageUrl);
    await page.keyboard.press('Enter');
    await until('o título da página', async () => (await names()).includes('Briefing do cliente'));
    assert.equal(
      await page.evaluate(
        () =>
          [...document.querySelectorAll('.tp-attach[data-kind="link"] .tp-attach-detail')].map((e) => e.textContent)[0],
      ),
      `127.0.0.1 · ${pageUrl.replace('http://', '')}`,
    );
    // Ctrl+V outside the fields adds the address on the clipboard.
    const pasted = pageUrl.replace('briefing', 'referencias');
    await page.evaluate((u) => navigator.clipboard.writeText(u), pasted);
    x11('windowactivate', '--sync', app.window('Nuvra').id);
    await page.click('.tp-attachments .tp-hint');
    x11('key', '--clearmodifiers', 'ctrl+v');
    await until('o link colado', async () => (await names()).includes('Referências do cliente'));
    await until(
      'o título guardado',
      async () =>
        (await select('SELECT title FROM link_titles WHERE url = $1', [pageUrl]))[0]?.title === 'Briefing do cliente',
    );
  });

  it('removes a file after a second click, and a deleted task takes its folder with it', async () => {
    await clickIn('capa.png', 'Remover');
    await clickIn('capa.png', 'Remover? Clique de novo');
    await until('o anexo removido', async () => !(await names()).includes('capa.png'));
    await until('o arquivo apagado', () => !existsSync(join(base, `tasks/${taskId}/capa.png`)));
    assert.equal((await select('SELECT rel FROM sync_files WHERE rel LIKE $1', ['%capa.png'])).length, 0);

    await page.evaluate((id) => window.nuvraStore.getState().deleteTask(id), taskId);
    await until('a pasta da tarefa apagada', () => !existsSync(join(base, `tasks/${taskId}`)));
    assert.deepEqual(await select('SELECT rel FROM sync_files'), []);
    assert.deepEqual(await select('SELECT id FROM attachments'), []);
  });
});
