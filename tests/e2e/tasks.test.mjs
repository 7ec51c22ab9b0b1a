// The "Tarefas" page in the desktop app: a card dragged across columns with the pointer and
// with the keyboard, the undo toast and Ctrl+Z, and the rows the moves leave in nuvra.db.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function chord(page, ...keys) {
  for (const k of keys) await page.keyboard.down(k);
  for (const k of keys.reverse()) await page.keyboard.up(k);
}

describe('the task board', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
  });

  it('moves a card with the pointer and the keyboard, undoes with Ctrl+Z and keeps the history', async () => {
    const app = await startApp({ desktop });
    try {
      const rows = async (sql, params = []) =>
        (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
          rows.map((r) => Object.fromEntries(columns.map((c, i) => [c, r[i]]))),
        );
      const statusOf = async (id) => (await rows('SELECT status_id FROM tasks WHERE id = $1', [id]))[0]?.status_id;
      const changesOf = async (id) =>
        (await rows('SELECT from_status_id AS f, to_status_id AS t FROM status_changes WHERE task_id = $1 ORDER BY changed_at, rowid', [id])).map(
          (r) => `${r.f ?? '∅'}→${r.t}`,
        );

      let page = await app.page('main');
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      const at = Date.now();
      for (const [id, title, status, position] of [
        ['t-logo', 'Logo novo', 'st-todo', 0],
        ['t-site', 'Site institucional', 'st-todo', 1],
        ['t-post', 'Post de lançamento', 'st-doing', 0],
      ]) {
        await app.invoke('db_execute', {
          sql: 'INSERT INTO tasks (id, title, status_id, position, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $5)',
          params: [id, title, status, position, at],
        });
        await app.invoke('db_execute', {
          sql: 'INSERT INTO status_changes (id, task_id, from_status_id, to_status_id, from_kind, to_kind, is_rework, changed_at) VALUES ($1, $2, NULL, $3, NULL, $4, 0, $5)',
          params: [`${id}-c0`, id, status, status === 'st-todo' ? 'todo' : 'doing', at],
        });
      }
      await page.reload();
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      const nav = await page.$$('.nav-entry');
      for (const entry of nav) if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
      await page.waitForSelector('[data-column-id="st-doing"] [data-card-id="t-post"]');
      assert.equal(await text(page, '.tasks-header .page-subtitle'), '3 em aberto');

      // Pointer: "Logo novo" onto "Post de lançamento", under it.
      const from = await (await page.$('[data-card-id="t-logo"]')).boundingBox();
      const onto = await (await page.$('[data-card-id="t-post"]')).boundingBox();
      await page.mouse.move(from.x + 40, from.y + 20);
      await page.mouse.down();
      await page.mouse.move(from.x + 44, from.y + 22, { steps: 2 });
      await page.mouse.move(onto.x + 40, onto.y + onto.height - 4, { steps: 12 });
      await until('a contagem ao vivo', async () => (await page.$eval('[data-column-id="st-doing"] .kb-col-delta', (e) => e.textContent).catch(() => '')) === '+1');
      await page.mouse.up();
      await page.waitForSelector('.toast');
      assert.equal(await text(page, '.toast-text'), '“Logo novo” movida para Em Desenvolvimento');
      await until('a tarefa gravada na coluna nova', async () => (await statusOf('t-logo')) === 'st-doing');
      const order = await page.$$eval('[data-column-id="st-doing"] .kb-col-list [data-card-id]:not(.is-hidden)', (els) => els.map((e) => e.dataset.cardId));
      assert.deepEqual(order, ['t-post', 't-logo']);
      assert.deepEqual(await changesOf('t-logo'), ['∅→st-todo', 'st-todo→st-doing']);
      await page.screenshot({ path: join(app.dir, 'kanban.png') });
      if (process.env.NUVRA_SHOTS) await page.screenshot({ path: join(process.env.NUVRA_SHOTS, 'kanban.png') });

      // Ctrl+Z while the toast shows puts it back and removes the history row.
      await page.mouse.click(5, 990);
      await chord(page, 'Control', 'z');
      await until('o movimento desfeito no banco', async () => (await statusOf('t-logo')) === 'st-todo');
      await until('a linha do histórico removida', async () => (await changesOf('t-logo')).length === 1);
      await page.waitForSelector('[data-column-id="st-todo"] [data-card-id="t-logo"]');

      // Keyboard: Space lifts, → moves a column over, Space drops.
      await page.focus('[data-card-id="t-site"]');
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await page.waitForSelector('[data-column-id="st-review"] .kb-lifted-slot');
      await page.keyboard.press('Space');
      await until('a tarefa gravada em revisão', async () => (await statusOf('t-site')) === 'st-review');
      assert.equal(await text(page, '.toast-text'), '“Site institucional” movida para Em Revisão');

      // Escape cancels a keyboard drag without a move.
      await page.waitForFunction(() => document.activeElement?.dataset?.cardId === 't-site');
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Escape');
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await statusOf('t-site'), 'st-review');
      assert.deepEqual(await changesOf('t-site'), ['∅→st-todo', 'st-todo→st-review']);

      // The other views draw the same tasks; the choice is saved.
      for (const [label, selector, file] of [
        ['Lista', '.ls-row[data-task-id="t-site"]', 'lista.png'],
        ['Tabela', 'tr[data-task-id="t-site"]', 'tabela.png'],
        ['Calendário', '.cal-side [data-task-id="t-site"]', 'calendario.png'],
      ]) {
        const button = await page.waitForSelector(`::-p-xpath(//div[@aria-label="Visão"]/button[.="${label}"])`);
        await button.click();
        await page.waitForSelector(selector);
        if (process.env.NUVRA_SHOTS) await page.screenshot({ path: join(process.env.NUVRA_SHOTS, file) });
      }
      await until('a visão salva', async () => (await rows("SELECT value FROM settings WHERE key = 'tasks.view'"))[0]?.value === '"calendar"');
    } finally {
      await app.stop();
    }
  });
});
