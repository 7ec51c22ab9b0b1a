// The calendar page in the real app: a weekly event made in the dialog, one week cancelled from
// its menu, another moved by dragging it on the time grid, the same calendar read back after a
// reload and found in nuvra.db; and a day note saved and, once emptied, removed.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, until } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const keyOf = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const plusDays = (days) => {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + days);
  return keyOf(d);
};

describe('the calendar page', () => {
  let app;
  let page;

  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const menuItem = (text) =>
    page.evaluateHandle(
      (t) =>
        [...document.querySelectorAll('[role="menuitem"]')].find(
          (e) => e.querySelector('.ctx-text')?.textContent === t,
        ),
      text,
    );
  const clickText = (selector, text) =>
    page.evaluate(
      (s, t) => [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t)?.click(),
      selector,
      text,
    );
  // React reads a field's value through its own setter: set it the way typing would.
  const setField = (selector, value) =>
    page.$eval(
      selector,
      (el, v) => {
        Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
      },
      value,
    );
  const itemsOf = (day) =>
    page.$$eval(`[data-col-day="${day}"] .cp-tg-item`, (els) =>
      els.map(
        (e) => `${e.querySelector('.cp-tg-item-title').textContent} ${e.querySelector('.cp-tg-item-time').textContent}`,
      ),
    );
  const press = async (key) => {
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press(key);
  };

  before(async () => {
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
    await page.evaluate(() => window.nuvraStore.getState().setPage('calendar'));
    await page.waitForSelector('.cp-page');
  });
  after(async () => {
    await app?.stop();
  });

  it('makes a weekly event, cancels one week, moves another by dragging, and reads it all back after a reload', async () => {
    const today = plusDays(0);
    const [week1, week2, week3] = [plusDays(7), plusDays(14), plusDays(21)];
    await press('s');
    await page.waitForSelector('.cp-tg');
    await press('n');
    await page.waitForSelector('.cp-dialog');
    await page.type('.cp-dialog [aria-label="Título do evento"]', 'Revisão com a Aurora');
    await setField('.cp-dialog [aria-label="Início"]', '10:00');
    const weekly = await page.$eval('.cp-dialog select', (s) => [...s.options].map((o) => o.textContent));
    assert.equal(weekly.length, 4);
    assert.match(weekly[2], /^Toda semana \(.+\)$/);
    await page.select('.cp-dialog select', 'weekly');
    await setField('.cp-dialog [placeholder="Onde (opcional)"]', 'Estúdio');
    await page.keyboard.down('Control');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Control');
    await until('o diálogo fechado', async () => !(await page.$('.cp-dialog')));
    await until('o evento no banco', async () => (await select('SELECT 1 FROM events')).length === 1);
    const [series] = await select('SELECT * FROM events');
    assert.deepEqual(
      { title: series.title, date: series.date, start: series.start_time, end: series.end_time, repeat: series.repeat },
      { title: 'Revisão com a Aurora', date: today, start: '10:00', end: '11:00', repeat: 'weekly' },
    );
    assert.equal(series.location, 'Estúdio');
    assert.deepEqual(await itemsOf(today), ['Revisão com a Aurora 10:00–11:00']);

    // Next week: this one occurrence goes, from its menu.
    await press('ArrowRight');
    await page.waitForSelector(`[data-col-day="${week1}"] .cp-tg-item`);
    const one = await page.$(`[data-col-day="${week1}"] .cp-tg-item`);
    const box = await one.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + 8, { button: 'right' });
    await (await menuItem('Excluir')).click();
    await (await menuItem('Só este')).click();
    await until('a semana cancelada', async () => (await itemsOf(week1)).length === 0);
    await until(
      'a exceção cancelada no banco',
      async () =>
        (await select('SELECT cancelled FROM events WHERE id = $1', [`${series.id}:${week1}`]))[0]?.cancelled === 1,
    );

    // The week after: dragged four hours down, for this week only.
    await press('ArrowRight');
    await page.waitForSelector(`[data-col-day="${week2}"] .cp-tg-item`);
    const item = await (await page.$(`[data-col-day="${week2}"] .cp-tg-item`)).boundingBox();
    const hour = await page.$eval('.cp-tg-body', (b) => b.getBoundingClientRect().height / 24);
    const from = { x: item.x + item.width / 2, y: item.y + 10 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(from.x, from.y + (hour * 4 * i) / 8);
    await page.mouse.up();
    await page.waitForSelector('[role="alertdialog"]');
    assert.equal(
      await page.$eval('[role="alertdialog"] .dialog-text', (e) => e.textContent),
      'Vale só para este dia ou para todas as repetições?',
    );
    await clickText('[role="alertdialog"] button', 'Só este evento');
    await until('o evento movido', async () => (await itemsOf(week2))[0] === 'Revisão com a Aurora 14:00–15:00');
    assert.match(await page.$eval('.toast-text', (e) => e.textContent), /^“Revisão com a Aurora”: .+ às 14:00$/);
    await until('a exceção movida no banco', async () => {
      const [row] = await select('SELECT * FROM events WHERE id = $1', [`${series.id}:${week2}`]);
      return (
        row?.start_time === '14:00' && row.end_time === '15:00' && row.series_id === series.id && row.occ_date === week2
      );
    });

    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await page.evaluate(() => window.nuvraStore.getState().setPage('calendar'));
    await page.waitForSelector('.cp-tg');
    assert.deepEqual(await itemsOf(today), ['Revisão com a Aurora 10:00–11:00']);
    await press('ArrowRight');
    await page.waitForSelector(`[data-col-day="${week1}"]`);
    assert.deepEqual(await itemsOf(week1), []);
    await press('ArrowRight');
    await page.waitForSelector(`[data-col-day="${week2}"]`);
    assert.deepEqual(await itemsOf(week2), ['Revisão com a Aurora 14:00–15:00']);
    await press('ArrowRight');
    await page.waitForSelector(`[data-col-day="${week3}"]`);
    assert.deepEqual(await itemsOf(week3), ['Revisão com a Aurora 10:00–11:00']);
    assert.equal((await select('SELECT 1 FROM events')).length, 3);
  });

  it('links a new event to a task found by typing, and opens the task from its chip', async () => {
    const taskId = await page.evaluate(() => window.nuvraStore.getState().createTask({ title: 'Capa do catálogo' }));
    await press('m');
    await press('n');
    await page.waitForSelector('.cp-dialog');
    await page.type('.cp-dialog [aria-label="Título do evento"]', 'Aprovação da capa');
    await clickText('.cp-dialog .cp-links button', 'Tarefa');
    const search = await page.waitForSelector('.ctx-menu-layer input');
    await search.type('catalogo');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.cp-dialog .cp-link-chip');
    assert.equal(await page.$eval('.cp-dialog .cp-link-open', (e) => e.textContent), 'Capa do catálogo');
    // Opening the task saves the event first.
    await page.click('.cp-dialog .cp-link-open');
    await until('o painel da tarefa', () =>
      page.evaluate((id) => window.nuvraStore.getState().openTaskId === id, taskId),
    );
    assert.equal(await page.$('.cp-dialog'), null);
    await until(
      'o evento com a tarefa no banco',
      async () => (await select("SELECT task_id FROM events WHERE title = 'Aprovação da capa'"))[0]?.task_id === taskId,
    );
    await page.evaluate(() => window.nuvraStore.getState().openTask(null));
  });

  it('keeps a day note for the day, and removes it once it is emptied', async () => {
    await press('m');
    await page.waitForSelector('.cp-month');
    await press('t');
    const day = plusDays(0);
    await page.click(`.cp-month [data-day="${day}"] .cp-date`);
    await page.waitForSelector('.cp-daynote [contenteditable="true"]');
    await page.click('.cp-daynote [contenteditable="true"]');
    await page.keyboard.type('Ligar para a gráfica');
    await until('a nota do dia no banco', async () =>
      (await select('SELECT html FROM day_notes WHERE date = $1', [day]))[0]?.html.includes('Ligar para a gráfica'),
    );
    await page.waitForSelector(`.cp-month [data-day="${day}"] .cp-note-mark`);
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.keyboard.press('Backspace');
    await until('a nota vazia removida', async () => (await select('SELECT 1 FROM day_notes')).length === 0);
    assert.equal(await page.$(`.cp-month [data-day="${day}"] .cp-note-mark`), null);
  });
});
