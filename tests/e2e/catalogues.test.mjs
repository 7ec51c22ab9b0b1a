// Clientes, Projetos and Settings › Tarefas in the desktop app: what is made through the
// pages survives a reload of the document and lands in nuvra.db with its change-log entries.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { ROOT, startApp, startDesktop, until } from './harness.mjs';

const SHOTS = join(ROOT, 'build/e2e-shots');

describe('catalogue pages and the Tarefas settings', () => {
  let desktop;
  let app;
  let page;
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const texts = (selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));
  const go = async (pageId) => {
    await page.click(`[data-page="${pageId}"]`);
    await page.waitForSelector(`[data-page="${pageId}"][aria-current="page"]`);
  };
  const typeAndEnter = async (selector, text) => {
    await page.click(selector);
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  };

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('creates a client and a project, renames a column, and finds all three after a reload and in nuvra.db', async () => {
    await go('clients');
    assert.equal(
      await page.$eval('.page-subtitle', (e) => e.textContent),
      'Empresas e pessoas para quem você trabalha. A cor aparece nos cards e na ilha.',
    );
    await typeAndEnter('input[placeholder="Nome do cliente"]', 'Estúdio Norte');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.catalogue-row .inline-name')].some((e) => e.textContent === 'Estúdio Norte'),
    );
    await typeAndEnter('input[placeholder="Nome do cliente"]', 'estúdio NORTE');
    await page.waitForSelector('.toast.is-error');
    assert.equal(await page.$eval('.toast-text', (e) => e.textContent), 'Já existe um cliente chamado “estúdio NORTE”');
    await page.$eval('input[placeholder="Nome do cliente"]', (e) => e.blur());
    await page.waitForSelector('.toast', { hidden: true, timeout: 6000 });
    await page.screenshot({ path: join(SHOTS, 'clientes.png') });

    const [client] = await select("SELECT id, color FROM clients WHERE name = 'Estúdio Norte'");
    assert.equal(client?.color, '#3b9eff');

    await go('projects');
    await page.select('select[aria-label="Cliente do projeto"]', client.id);
    await typeAndEnter('input[placeholder="Nome do projeto"]', 'Identidade visual');
    await page.waitForFunction(() => document.querySelector('.page-subtitle')?.textContent === '1 projeto aberto');
    await page.screenshot({ path: join(SHOTS, 'projetos.png') });

    await go('settings');
    await page.click('[data-section="workflow"]');
    await page.click('[data-id="st-todo"] .inline-name');
    await page.keyboard.type('A fazer');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => document.querySelector('[data-id="st-todo"] .inline-name')?.textContent === 'A fazer',
    );
    await page.screenshot({ path: join(SHOTS, 'configuracoes-tarefas.png'), fullPage: true });

    // The reload reads the database again: what it shows was written.
    await until(
      'as gravações no banco',
      async () => (await select("SELECT 1 FROM projects WHERE name = 'Identidade visual'")).length === 1,
    );
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await go('clients');
    assert.ok((await texts('.catalogue-row .inline-name')).includes('Estúdio Norte'));
    await go('projects');
    assert.deepEqual(await texts('.catalogue-row .inline-name'), ['Identidade visual']);
    assert.equal(await page.$eval('.catalogue-row select', (e) => e.selectedOptions[0].textContent), 'Estúdio Norte');
    await go('settings');
    await page.click('[data-section="workflow"]');
    assert.equal(await page.$eval('[data-id="st-todo"] .inline-name', (e) => e.textContent), 'A fazer');

    const [project] = await select(
      "SELECT id, client_id, color, status FROM projects WHERE name = 'Identidade visual'",
    );
    assert.deepEqual(
      { ...project, id: undefined },
      { id: undefined, client_id: client.id, color: '#12a594', status: 'open' },
    );
    assert.deepEqual(await select("SELECT name, position FROM statuses WHERE id = 'st-todo'"), [
      { name: 'A fazer', position: 0 },
    ]);

    const device = readFileSync(join(app.dataDir, 'dispositivo.txt'), 'utf8');
    const clock = (tbl, id) =>
      select('SELECT col, dev, pending FROM sync_clock WHERE tbl = $1 AND id = $2 ORDER BY col', [tbl, id]);
    assert.deepEqual(await clock('clients', client.id), [{ col: '*', dev: device, pending: 1 }]);
    assert.deepEqual(await clock('projects', project.id), [{ col: '*', dev: device, pending: 1 }]);
    // The seed row has its creation entry from the first start; the rename adds only its name.
    assert.deepEqual(
      (await clock('statuses', 'st-todo')).filter((c) => c.col !== '*'),
      [{ col: 'name', dev: device, pending: 1 }],
    );
  });
});
