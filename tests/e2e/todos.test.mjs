// The to-dos page in the real app: a to-do for today at a time typed in the input with the
// day button, counted by the sidebar badge, turned into a task with that deadline; one drag
// from "Hoje" into "Próximos"; and the page drawn at the default and the smallest window.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { boxes, resizeMain, shotIfAsked, startApp, until, visibleWindow } from './harness.mjs';

const dayKey = (offset = 0) => {
  const d = new Date();
  const x = new Date(d.getFullYear(), d.getMonth(), d.getDate() + offset);
  return `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, '0')}-${String(x.getDate()).padStart(2, '0')}`;
};

describe('the to-dos page', () => {
  let app;
  let page;

  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const clickText = (selector, text) =>
    page.evaluate(
      (s, t) => {
        const found = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
        found?.click();
        return !!found;
      },
      selector,
      text,
    );
  const itemBox = async (text) =>
    (await boxes(page, '.td-item')).find((b) => b.text.startsWith(text)) ??
    assert.fail(`nenhum to-do ${text} na página`);
  const badge = () =>
    page.evaluate(() => document.querySelector('[data-page="todos"] .nav-count')?.textContent ?? null);

  before(async () => {
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await app.invoke('show_main');
    await until('a janela principal visível', () => visibleWindow(app, 'Nuvra'));
    await page.click('[data-page="todos"]');
    await page.waitForSelector('.todos-page');
  });
  after(async () => {
    await app?.stop();
  });

  it('adds a to-do for today at a time, counts it in the badge and turns it into a task with that deadline', async () => {
    assert.equal(await badge(), null);
    await page.click('.td-input');
    await page.keyboard.type('Ligar para a gráfica');
    await page.click('[aria-label="Data do próximo to-do"]');
    await page.waitForSelector('.td-picker');
    assert.ok(await clickText('.td-picker-day', 'Hoje'));
    const time = await page.waitForSelector('.td-picker input[type="time"]');
    // The field's own typing follows the engine's locale (12 or 24 hours): set the value as a pick would.
    await time.evaluate((input) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '16:45');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.keyboard.press('Escape');
    await until('o seletor fechado', async () => (await page.$('.td-picker')) === null);
    assert.equal(await page.$eval('.td-day-button', (e) => e.textContent), 'Hoje 16:45');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'td-input');
    await page.keyboard.press('Enter');

    await until('o to-do gravado', async () => (await select('SELECT text FROM todos')).length === 1);
    const [row] = await select('SELECT id, text, due, due_time, done_at FROM todos');
    assert.deepEqual(
      { ...row, id: undefined },
      { id: undefined, text: 'Ligar para a gráfica', due: dayKey(), due_time: '16:45', done_at: null },
    );
    assert.equal(await page.$eval('.td-input', (e) => e.value), '');
    await until('o contador ao lado de To-dos', async () => (await badge()) === '1');
    assert.equal(await page.$eval('.td-count', (e) => e.textContent), '1 pendente');

    const item = await itemBox('Ligar para a gráfica');
    await page.mouse.click(item.x + item.width / 2, item.y + item.height / 2, { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    assert.ok(await clickText('.ctx-item', 'Transformar em tarefa'));
    const title = await page.waitForSelector('.tp-title');
    assert.equal(await title.evaluate((e) => e.value), 'Ligar para a gráfica');
    assert.ok(await clickText('button', 'Criar tarefa'));

    await until('o to-do virou tarefa', async () => (await select('SELECT id FROM todos')).length === 0);
    const tasks = await select('SELECT title, due_date, due_time FROM tasks WHERE title = $1', [
      'Ligar para a gráfica',
    ]);
    assert.deepEqual(tasks, [{ title: 'Ligar para a gráfica', due_date: dayKey(), due_time: '16:45' }]);
    await until('o contador some', async () => (await badge()) === null);
    assert.equal(await page.$('.td-item'), null);
  });

  it('a drag from "Hoje" into "Próximos" under a Friday to-do takes its day', async () => {
    const friday = dayKey(((5 - new Date().getDay() + 7) % 7) + 7);
    await page.evaluate(
      (today, fri) => {
        const s = window.nuvraTodos.getState();
        s.add('Revisar contrato', fri);
        s.add('Mandar orçamento', today, '10:00');
      },
      dayKey(),
      friday,
    );
    await page.waitForSelector('.td-group.is-next .td-item');
    const from = await itemBox('Mandar orçamento');
    const under = await itemBox('Revisar contrato');
    await page.mouse.move(from.x + 60, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 62, from.y + from.height / 2 + 2);
    // Three pixels are not a drag yet.
    assert.equal(await page.$('.td-ghost'), null);
    await page.mouse.move(under.x + 60, under.y + under.height - 2, { steps: 8 });
    await page.waitForSelector('.td-group.is-next .td-drop-line');
    await page.mouse.up();

    await until('o novo dia gravado', async () => {
      const [row] = await select('SELECT due, due_time FROM todos WHERE text = $1', ['Mandar orçamento']);
      return row?.due === friday && row.due_time === '10:00';
    });
    const next = await page.$$eval('.td-group.is-next .td-text', (els) => els.map((e) => e.textContent));
    assert.deepEqual(next, ['Revisar contrato', 'Mandar orçamento']);
    assert.equal(await page.$('.td-group.is-today'), null);
    // The moved to-do keeps the focus; Ctrl+T goes back to the input.
    await until('o foco no to-do movido', () =>
      page.evaluate(() => document.activeElement?.querySelector('.td-text')?.textContent === 'Mandar orçamento'),
    );
    await page.keyboard.down('Control');
    await page.keyboard.press('t');
    await page.keyboard.up('Control');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'td-input');
  });

  it('draws the page at the default and the smallest window', async () => {
    await page.evaluate((late) => {
      const s = window.nuvraTodos.getState();
      s.add('Pagar o boleto do estúdio', late);
      const done = s.add('Enviar notas fiscais do mês para a contadora', null);
      s.toggle(done);
      s.add('Comprar papel couché 300 g para as provas de cor do catálogo da primavera', null);
    }, dayKey(-2));
    for (const [width, height] of [
      [1320, 840],
      [980, 620],
    ]) {
      await resizeMain(app, page, width, height);
      const page_ = (await boxes(page, '.todos-page'))[0];
      for (const b of await boxes(page, '.td-item'))
        assert.ok(b.x >= page_.x && b.x + b.width <= page_.x + page_.width + 0.5, `${b.text} dentro da página`);
      const [input] = await boxes(page, '.td-input');
      const [day] = await boxes(page, '.td-day-button');
      assert.ok(Math.abs(input.y - day.y) < 1 && day.x >= input.x + input.width, 'o botão do dia ao lado do campo');
      await shotIfAsked(page, `todos-${width}x${height}.png`);
    }
  });
});
