// The notes page in the real app: making a note from the keyboard, pinning, filing it in a
// folder, searching, ordering by keyboard, linking it to a task both ways, exporting it to
// Markdown through the save dialog, and deleting it with "Desfazer".
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { ROOT, startApp, until, visibleWindow } from './harness.mjs';

describe('the notes page', () => {
  let app;
  let page;
  let out;

  const x11 = (...args) => app.desktop.x11('xdotool', ...args);
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const titles = () => page.$$eval('.nb-entry .nb-entry-title', (els) => els.map((e) => e.textContent));
  const notebook = (fn, ...args) => page.evaluate(fn, ...args);
  const clickText = (selector, text) =>
    page.evaluate(
      (s, t) => [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t)?.click(),
      selector,
      text,
    );

  before(async () => {
    out = mkdtempSync(join(tmpdir(), 'nuvra-notas-'));
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
    await page.evaluate(() => window.nuvraStore.getState().setPage('notes'));
    await page.waitForSelector('.notes-page');
  });
  after(async () => {
    await app?.stop();
    if (out) rmSync(out, { recursive: true, force: true });
  });

  it('makes a note with Ctrl+T, pins it, files it in a new folder and finds it by a word without accents', async () => {
    await page.click('.nb-list');
    await page.keyboard.down('Control');
    await page.keyboard.press('t');
    await page.keyboard.up('Control');
    await page.waitForSelector('.nb-title');
    await until('o título com o cursor', () =>
      page.evaluate(() => document.activeElement?.classList.contains('nb-title')),
    );
    await page.keyboard.type('Reunião com a Aurora');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Pauta: cronograma e orçamento.');
    await page.click('[aria-label="Fixar no topo"]');
    await until('a nota salva', async () => {
      const [row] = await select('SELECT title, html, pinned FROM nb_notes');
      return row?.title === 'Reunião com a Aurora' && row.html.includes('cronograma') && row.pinned === 1;
    });

    await clickText('.nb-folders-head button', 'Nova');
    const rename = await page.waitForSelector('.nb-rename');
    await rename.type('Clientes');
    await page.keyboard.press('Enter');
    await until('a pasta criada', async () => (await select('SELECT name FROM nb_folders'))[0]?.name === 'Clientes');
    // The folder view is empty until the note moves there.
    assert.equal(await page.$eval('.nb-list-title', (e) => e.textContent.trim()), 'Clientes 0');
    await clickText('.nb-view-button .nb-view-label', 'Todas as notas');
    await page.click('.nb-entry');
    const [{ id: folderId }] = await select('SELECT id FROM nb_folders');
    await page.select('.nb-folder-select', folderId);
    await until(
      'a nota na pasta',
      async () => (await select('SELECT folder_id FROM nb_notes'))[0]?.folder_id === folderId,
    );

    await notebook(() => window.nuvraNotebook.getState().createNote({ title: 'Compras', html: '<p>café e pão</p>' }));
    await page.type('[aria-label="Buscar notas"]', 'reuniao');
    await until('a busca', async () => (await titles()).join('|') === 'Reunião com a Aurora');
    await page.keyboard.press('Escape');
    await until('a busca limpa', async () => (await titles()).length === 2);
  });

  it('moves a note above another with the keyboard, writing the positions', async () => {
    await notebook(() => {
      const n = window.nuvraNotebook.getState();
      for (const id of n.notes.filter((x) => x.pinned).map((x) => x.id)) n.patchNote(id, { pinned: false });
      n.createNote({ title: 'Terceira' });
    });
    const before = await titles();
    assert.deepEqual(before, ['Terceira', 'Compras', 'Reunião com a Aurora']);
    await page.focus('.nb-entry:last-child');
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Space');
    await until('a nova ordem', async () => (await titles()).join('|') === 'Terceira|Reunião com a Aurora|Compras');
    await until(
      'as posições no banco',
      async () =>
        (await select('SELECT title FROM nb_notes ORDER BY position')).map((r) => r.title).join('|') ===
        'Terceira|Reunião com a Aurora|Compras',
    );
  });

  it('unpins the only pinned note dragged into "Outras notas"', async () => {
    await notebook(() => {
      const n = window.nuvraNotebook.getState();
      n.setView({ kind: 'all' });
      n.patchNote(n.notes.find((x) => x.title === 'Compras').id, { pinned: true });
    });
    const entry = await page.waitForSelector('[data-group="pinned"] .nb-entry');
    const from = await entry.boundingBox();
    const target = await (await page.$('[data-group="others"] .nb-entry:nth-child(2)')).boundingBox();
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, target.y + target.height - 4, { steps: 10 });
    await page.mouse.up();
    await until(
      'a nota desafixada no banco',
      async () => (await select("SELECT pinned FROM nb_notes WHERE title = 'Compras'"))[0]?.pinned === 0,
    );
    assert.equal(await page.$('[data-group="pinned"]'), null);
  });

  it('links a note to a task, opens the task from the note and the note from the task', async () => {
    const taskId = await page.evaluate(() =>
      window.nuvraStore.getState().createTask({ title: 'Identidade visual Aurora' }),
    );
    await clickText('.nb-entry .nb-entry-title', 'Reunião com a Aurora');
    await page.click('.nb-link-picker');
    await page.waitForSelector('.ctx-menu-layer input');
    await page.keyboard.type('identidade');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.nb-task-chip');
    await until(
      'o vínculo no banco',
      async () => (await select('SELECT task_id FROM nb_note_tasks'))[0]?.task_id === taskId,
    );

    await page.click('.nb-task-open');
    await page.waitForSelector(`.task-panel[data-panel-task="${taskId}"]`);
    await page.click('[data-tab="notes"]');
    const linked = await page.waitForSelector('.tp-linked-open');
    assert.equal(await linked.evaluate((e) => e.querySelector('.tp-linked-title').textContent), 'Reunião com a Aurora');
    await linked.click();
    await until(
      'o painel fechado e a nota aberta',
      async () => !(await page.$('.task-panel')) && !!(await page.$('.nb-title')),
    );
    assert.equal(await page.$eval('.nb-title', (e) => e.value), 'Reunião com a Aurora');
  });

  it('exports the open note to Markdown where the user chooses', async () => {
    await page.click('.nb-entry.is-open', { button: 'right' });
    await page.waitForSelector('.ctx-menu-layer');
    await clickText('.ctx-menu-layer [role="menuitem"] .ctx-text', 'Exportar (.md)');
    const dialog = await visibleWindow(app, 'Exportar nota');
    x11('windowactivate', '--sync', dialog);
    x11('key', '--clearmodifiers', 'ctrl+a');
    const path = join(out, 'reuniao.md');
    x11('type', '--delay', '5', path);
    x11('key', 'Return');
    await until('o arquivo exportado', () => {
      try {
        return readFileSync(path, 'utf8').length > 0;
      } catch {
        return false;
      }
    });
    assert.equal(readFileSync(path, 'utf8'), '# Reunião com a Aurora\n\nPauta: cronograma e orçamento.\n');
    await until(
      'o aviso',
      async () =>
        (await page.evaluate(() => document.querySelector('.toast-text')?.textContent)) ===
        'Nota exportada: reuniao.md',
    );
  });

  it('deletes the open note with Del and brings it back with "Desfazer"', async () => {
    await page.click('.nb-entry.is-open');
    await page.keyboard.press('Delete');
    await until('a nota fora da lista', async () => !(await titles()).includes('Reunião com a Aurora'));
    assert.equal(await page.evaluate(() => document.querySelector('.toast-text')?.textContent), 'Nota excluída');
    await clickText('.toast button', 'Desfazer');
    await until('a nota de volta', async () => (await titles()).includes('Reunião com a Aurora'));
    await new Promise((r) => setTimeout(r, 7500));
    assert.equal((await select("SELECT COUNT(*) AS n FROM nb_notes WHERE title = 'Reunião com a Aurora'"))[0].n, 1);
    assert.equal((await select('SELECT COUNT(*) AS n FROM nb_note_tasks'))[0].n, 1);
  });

  it('imports a Lavrin file once, with its bodies cleaned, and says so the second time', async () => {
    const fixture = join(ROOT, 'ui/main/notebook/fixtures/lavrin-notas.json');
    const toast = () => page.evaluate(() => document.querySelector('.toast-text')?.textContent ?? null);
    for (const expected of ['Importado do Lavrin: 7 notas e 3 pastas', 'Essas notas já tinham sido importadas']) {
      await clickText('.nb-import', 'Importar do Lavrin');
      const input = await page.waitForSelector('.nb-import-dialog input[type="file"]');
      await input.uploadFile(fixture);
      await until(`o aviso “${expected}”`, async () => (await toast()) === expected);
      assert.equal(await page.$('.nb-import-dialog'), null);
    }
    const rows = await select("SELECT html FROM nb_notes WHERE source = 'lavrin'");
    assert.equal(rows.length, 7);
    for (const { html } of rows) assert.doesNotMatch(html, /<script|onerror|onload|javascript:|data:text|url\(/i);
    assert.equal((await select('SELECT COUNT(*) AS n FROM nb_folders WHERE external_id IS NOT NULL'))[0].n, 3);
  });
});
