// The task page and the focus-app dialog at the window's default size (1320×840) and at its
// minimum (980×620), measured from the element boxes the real app draws: the board's columns,
// the tag chips, Tabela's default columns and empty deadlines, the dialog's buttons.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { boxes, resizeMain, shotIfAsked, startApp, until } from './harness.mjs';

const SIZES = [
  [1320, 840],
  [980, 620],
];

async function openPage(page, label) {
  for (const entry of await page.$$('.nav-entry'))
    if ((await entry.evaluate((e) => e.textContent)).startsWith(label)) await entry.click();
}

async function chooseView(page, label) {
  await (await page.waitForSelector(`::-p-xpath(//div[@aria-label="Visão"]/button[.="${label}"])`)).click();
}

describe('the task page and the focus-app dialog at the default and the smallest window', () => {
  let app;
  let page;
  const resize = (width, height) => resizeMain(app, page, width, height);
  const shot = (name) => shotIfAsked(page, name);
  /** The page area never scrolls sideways: whatever is wider scrolls inside its own box. */
  const pageOverflowX = () => page.$eval('.page', (e) => e.scrollWidth - e.clientWidth);

  before(async () => {
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    const at = Date.now();
    const exec = (sql, params) => app.invoke('db_execute', { sql, params });
    for (const [id, title, status, due] of [
      ['t-logo', 'Logo novo', 'st-todo', '2030-05-10'],
      ['t-site', 'Site institucional', 'st-doing', null],
      ['t-post', 'Post de lançamento', 'st-review', null],
      ['t-video', 'Vídeo curto', 'st-client', null],
      ['t-banner', 'Banner antigo', 'st-done', null],
    ]) {
      await exec(
        "INSERT INTO tasks (id, title, status_id, position, client_id, due_date, created_at, updated_at) VALUES ($1, $2, $3, 0, 'cl-alvor', $4, $5, $5)",
        [id, title, status, due, at],
      );
      // Two tags whose names fit a card at either size.
      await exec("INSERT INTO task_tags (task_id, tag_id) VALUES ($1, 'tg-material'), ($1, 'tg-limbo')", [id]);
    }
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await openPage(page, 'Tarefas');
    await page.waitForSelector('[data-column-id="st-done"] [data-card-id="t-banner"]');
    assert.deepEqual(
      await page.evaluate(() => [innerWidth, innerHeight]),
      [1320, 840],
      'the window opens at its default size',
    );
  });
  after(async () => {
    await app?.stop();
  });

  it('Kanban: the five columns fit the default window; at the smallest the board scrolls, not the page', async () => {
    for (const [width, height] of SIZES) {
      await resize(width, height);
      await chooseView(page, 'Kanban');
      await page.waitForSelector('[data-column-id="st-done"] [data-card-id="t-banner"]');
      const board = (await boxes(page, '.kb-board'))[0];
      const columns = await boxes(page, '.kb-col');
      assert.equal(columns.length, 5);
      for (const c of columns) assert.ok(c.width >= 180, `${width}: a column keeps room for its cards (${c.width})`);
      assert.equal(await pageOverflowX(), 0, `${width}: the page does not scroll sideways`);
      const overflow = await page.$eval('.kb-board', (e) => e.scrollWidth - e.clientWidth);
      if (width === 1320) {
        assert.equal(overflow, 0, 'no horizontal scroll at 1320');
        for (const c of columns)
          assert.ok(
            c.left >= board.left && c.right <= Math.min(board.right, width),
            `"${c.text.slice(0, 12)}" in sight`,
          );
      } else {
        assert.ok(overflow > 0, 'the board scrolls at 980');
        await page.$eval('.kb-board', (e) => (e.scrollLeft = e.scrollWidth));
        const done = (await boxes(page, '[data-column-id="st-done"]'))[0];
        assert.ok(done.right <= width && done.left >= board.left, '"Concluído" is reached by scrolling the board');
      }

      // A tag chip is cut only when its name is longer than the card's row.
      const chips = await page.$$eval('.kb-card:not(.is-hidden) .tv-tag', (els) =>
        els.map((e) => ({
          text: e.textContent,
          cut: e.scrollWidth > e.clientWidth,
          row: e.parentElement.clientWidth,
          width: e.offsetWidth,
        })),
      );
      assert.equal(chips.length, 10);
      for (const chip of chips)
        assert.equal(chip.cut, false, `${width}: “${chip.text}” is whole (${chip.width}px in a row of ${chip.row}px)`);
      await page.$eval('.kb-board', (e) => (e.scrollLeft = 0));
      await shot(`kanban-${width}.png`);
    }
  });

  it('Tabela: the default columns fit the default window and an empty deadline reads "—" until edited', async () => {
    for (const [width, height] of SIZES) {
      await resize(width, height);
      await chooseView(page, 'Tabela');
      await page.waitForSelector('tr[data-task-id="t-site"]');
      const headers = await boxes(page, '.tb thead th');
      assert.deepEqual(
        headers.map((h) => h.text),
        ['Tarefa', 'Cliente', 'Status', 'Prioridade', 'Prazo', 'Estimado', 'Tempo total', 'Refações'],
      );
      const wrap = (await boxes(page, '.tb-wrap'))[0];
      assert.ok(wrap.right <= width, `${width}: the table's box stays in the window`);
      assert.equal(await pageOverflowX(), 0, `${width}: the page does not scroll sideways`);
      if (width === 1320) {
        assert.equal(
          await page.$eval('.tb-wrap', (e) => e.scrollWidth - e.clientWidth),
          0,
          'no horizontal scroll at 1320',
        );
        for (const h of headers) assert.ok(h.right <= wrap.right, `"${h.text}" in sight (${h.right} > ${wrap.right})`);
      } else {
        await page.$eval('.tb-wrap', (e) => (e.scrollLeft = e.scrollWidth));
        const last = (await boxes(page, '.tb thead th:last-child'))[0];
        assert.ok(last.right <= wrap.right + 0.5, '"Refações" is reached by scrolling the table');
        await page.$eval('.tb-wrap', (e) => (e.scrollLeft = 0));
      }
      await shot(`tabela-${width}.png`);
    }

    const dueCell = async (id) => {
      const index = await page.$$eval('.tb thead th', (ths) => ths.findIndex((th) => th.textContent === 'Prazo'));
      return `tr[data-task-id="${id}"] > td:nth-child(${index + 1})`;
    };
    const empty = await dueCell('t-site');
    assert.equal(await page.$eval(empty, (e) => e.textContent), '—');
    assert.equal(await page.$(`${empty} input`), null, 'no date field drawn until the cell is edited');
    assert.match(await page.$eval(await dueCell('t-logo'), (e) => e.textContent), /^10 mai.*2030/);

    // Edited in place: a date typed in the cell is saved, and the cell reads it once left.
    await page.click(empty);
    await page.waitForSelector(`${empty} input[type="date"]`);
    await page.keyboard.type('12032030');
    await until(
      'o prazo gravado',
      async () =>
        (await app.invoke('db_select', { sql: "SELECT due_date FROM tasks WHERE id = 't-site'", params: [] }))[0]
          .rows[0][0] === '2030-03-12',
    );
    await page.keyboard.press('Escape');
    await page.waitForSelector(`${empty} input`, { hidden: true });
    assert.match(await page.$eval(empty, (e) => e.textContent), /^12 mar.*2030/);
  });

  it('the focus-app dialog keeps its buttons inside the window at both sizes', async () => {
    await openPage(page, 'Configurações');
    await (await page.waitForSelector('::-p-xpath(//button[.="Cronômetro"])')).click();
    for (const [width, height] of SIZES) {
      await resize(width, height);
      await (await page.waitForSelector('::-p-xpath(//button[.="Adicionar app"])')).click();
      await page.waitForSelector('.focus-dialog');
      assert.equal(await page.$eval('.focus-dialog-title', (e) => e.textContent), 'Adicionar aos apps de foco');
      for (const label of ['Cancelar', 'Adicionar']) {
        const button = await page.waitForSelector(
          `::-p-xpath(//div[@class="focus-dialog-actions"]/button[.="${label}"])`,
        );
        const box = await button.evaluate((e) => e.getBoundingClientRect().toJSON());
        assert.ok(
          box.top >= 0 && box.bottom <= height && box.left >= 0 && box.right <= width,
          `${width}×${height}: "${label}" inside the window (${JSON.stringify(box)})`,
        );
        // Nothing drawn over it: a click there reaches the button.
        const hit = await button.evaluate((e) => {
          const r = e.getBoundingClientRect();
          return e.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
        });
        assert.ok(hit, `${width}×${height}: "${label}" can be clicked`);
      }
      await shot(`focus-dialog-${width}.png`);
      await (
        await page.waitForSelector('::-p-xpath(//div[@class="focus-dialog-actions"]/button[.="Cancelar"])')
      ).click();
      await page.waitForSelector('.focus-dialog', { hidden: true });
    }
  });
});
