// The task panel in the desktop app: creating a task from the sidebar, opening it again,
// and its checklist and comments surviving a reload. Screenshots go to NUVRA_SHOTS when set.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

describe('the task panel', () => {
  let desktop;
  let app;
  let page;
  let shots;
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const texts = (selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));

  /** Reloads the main document and opens the task the way a link does. */
  async function reopen(id) {
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await page.waitForFunction(() => typeof window.__nuvraOpenTask === 'function');
    assert.equal(await page.evaluate((taskId) => window.__nuvraOpenTask(taskId), id), true);
    await page.waitForSelector('.task-panel .tp-status');
  }

  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
    shots = process.env.NUVRA_SHOTS ?? app.dir;
    mkdirSync(shots, { recursive: true });
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('creates a task from "Nova tarefa", and keeps its checklist and comments across a reload', async () => {
    await page.click('.sidebar .new-task');
    await page.waitForSelector('.task-panel [aria-label="Nome da tarefa"]');
    assert.equal(await page.$eval('.tp-heading', (e) => e.textContent), 'Nova tarefa');
    await page.keyboard.type('Capa do catálogo');
    await shot('nova-tarefa');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');

    await page.waitForFunction(() => document.querySelector('.toast-text')?.textContent === 'Tarefa criada');
    assert.equal(await page.$('.task-panel'), null, 'the panel closes after creating');
    let rows = [];
    await until(
      'a tarefa no banco',
      async () => (rows = await select('SELECT id, title, status_id, priority FROM tasks')).length === 1,
    );
    const [{ id, ...task }] = rows;
    assert.deepEqual(task, { title: 'Capa do catálogo', status_id: 'st-todo', priority: 1 });

    await reopen(id);
    assert.equal(await page.$eval('.task-panel [aria-label="Nome da tarefa"]', (e) => e.value), 'Capa do catálogo');
    assert.match(await page.$eval('.tp-meta', (e) => e.textContent), /^Criada agora · editada agora$/);
    await shot('detalhes');

    await page.click('[data-tab="checklist"]');
    await page.type('[aria-label="Novo item"]', 'Esboço a lápis');
    await page.keyboard.press('Enter');
    await page.click('[data-tab="comments"]');
    await page.type('[aria-label="Novo comentário"]', 'Cliente prefere tons quentes');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    await page.waitForSelector('.tp-comment-text');
    await shot('comentarios');
    await until('o item e o comentário no banco', async () => {
      const items = await select('SELECT text FROM checklist_items WHERE task_id = $1', [id]);
      const comments = await select('SELECT text FROM comments WHERE task_id = $1', [id]);
      return items.length === 1 && comments.length === 1;
    });

    await reopen(id);
    assert.equal(await page.$eval('[role="tab"][aria-selected="true"]', (e) => e.dataset.tab), 'details');
    await page.click('[data-tab="checklist"]');
    await page.waitForSelector('.tp-item-text');
    assert.deepEqual(await page.$$eval('.tp-item-text', (els) => els.map((e) => e.value)), ['Esboço a lápis']);
    assert.equal(await page.$eval('[data-tab="checklist"] .tp-tab-count', (e) => e.textContent), '0/1');
    await shot('checklist');
    await page.click('[data-tab="comments"]');
    await page.waitForSelector('.tp-comment-text');
    assert.deepEqual(await texts('.tp-comment-text'), ['Cliente prefere tons quentes']);

    await page.keyboard.press('Escape');
    await page.waitForSelector('.task-panel', { hidden: true });
  });
});
