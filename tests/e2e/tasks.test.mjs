// The "Tarefas" page in the desktop app: a card dragged across columns with the pointer and
// with the keyboard, the undo toast and Ctrl+Z, and the rows the moves leave in nuvra.db; a
// task created from the page and carried through Tabela, Calendário and a column's deletion.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function chord(page, ...keys) {
  for (const k of keys) await page.keyboard.down(k);
  for (const k of keys.reverse()) await page.keyboard.up(k);
}

/** Rows of a select as objects. */
const selectFrom =
  (app) =>
  async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((r) => Object.fromEntries(columns.map((c, i) => [c, r[i]]))),
    );

/**
 * A pointer drag the way a hand makes it: the card scrolled into sight, press, a few pixels
 * to start, then over to the middle of the target.
 */
async function dragTo(page, fromSelector, toSelector) {
  const source = await page.waitForSelector(fromSelector);
  await source.evaluate((e) => e.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
  const from = await source.boundingBox();
  const to = await centreOf(page, toSelector);
  const x = from.x + Math.min(40, from.width / 2);
  const y = from.y + from.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 4, y + 3, { steps: 2 });
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await new Promise((r) => setTimeout(r, 100));
  await page.mouse.up();
}

async function centreOf(page, selector) {
  const box = await (await page.waitForSelector(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function openTasksPage(page) {
  for (const entry of await page.$$('.nav-entry'))
    if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
  await page.waitForSelector('.tasks-page');
}

async function chooseView(page, label) {
  await (await page.waitForSelector(`::-p-xpath(//div[@aria-label="Visão"]/button[.="${label}"])`)).click();
}

/** A context-menu entry by its text, in the innermost menu that shows it. */
async function menuItem(page, label) {
  return page.waitForSelector(
    `::-p-xpath((//div[@role="menu"]/div[@role="menuitem"][./span[@class="ctx-text"][.="${label}"]])[last()])`,
  );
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
        (
          await rows(
            'SELECT from_status_id AS f, to_status_id AS t FROM status_changes WHERE task_id = $1 ORDER BY changed_at, rowid',
            [id],
          )
        ).map((r) => `${r.f ?? '∅'}→${r.t}`);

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
      for (const entry of nav)
        if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
      await page.waitForSelector('[data-column-id="st-doing"] [data-card-id="t-post"]');
      assert.equal(await text(page, '.tasks-header .page-subtitle'), '3 em aberto');

      // Pointer: "Logo novo" onto "Post de lançamento", under it.
      const from = await (await page.$('[data-card-id="t-logo"]')).boundingBox();
      const onto = await (await page.$('[data-card-id="t-post"]')).boundingBox();
      await page.mouse.move(from.x + 40, from.y + 20);
      await page.mouse.down();
      await page.mouse.move(from.x + 44, from.y + 22, { steps: 2 });
      await page.mouse.move(onto.x + 40, onto.y + onto.height - 4, { steps: 12 });
      await until(
        'a contagem ao vivo',
        async () =>
          (await page.$eval('[data-column-id="st-doing"] .kb-col-delta', (e) => e.textContent).catch(() => '')) ===
          '+1',
      );
      await page.mouse.up();
      await page.waitForSelector('.toast');
      assert.equal(await text(page, '.toast-text'), '“Logo novo” movida para Em Desenvolvimento');
      await until('a tarefa gravada na coluna nova', async () => (await statusOf('t-logo')) === 'st-doing');
      const order = await page.$$eval(
        '[data-column-id="st-doing"] .kb-col-list [data-card-id]:not(.is-hidden)',
        (els) => els.map((e) => e.dataset.cardId),
      );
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
      await until(
        'a visão salva',
        async () => (await rows("SELECT value FROM settings WHERE key = 'tasks.view'"))[0]?.value === '"calendar"',
      );
    } finally {
      await app.stop();
    }
  });

  it('says where a task ticked in Lista went, and "Desfazer" puts it back', async () => {
    const app = await startApp({ desktop });
    try {
      const rows = selectFrom(app);
      const task = async (id) =>
        (await rows('SELECT status_id, position, completed_at FROM tasks WHERE id = $1', [id]))[0];
      const changes = async (id) =>
        (
          await rows('SELECT to_status_id AS t FROM status_changes WHERE task_id = $1 ORDER BY changed_at, rowid', [id])
        ).map((r) => r.t);
      const page = await app.page('main');
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      const at = Date.now();
      for (const [id, title, position] of [
        ['t-capa', 'Capa do catálogo', 2],
        ['t-menu', 'Cardápio', 5],
      ]) {
        await app.invoke('db_execute', {
          sql: "INSERT INTO tasks (id, title, status_id, position, created_at, updated_at) VALUES ($1, $2, 'st-doing', $3, $4, $4)",
          params: [id, title, position, at],
        });
        await app.invoke('db_execute', {
          sql: "INSERT INTO status_changes (id, task_id, from_status_id, to_status_id, from_kind, to_kind, is_rework, changed_at) VALUES ($1, $2, NULL, 'st-doing', NULL, 'doing', 0, $3)",
          params: [`${id}-c0`, id, at],
        });
      }
      await page.reload();
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      await openTasksPage(page);
      await chooseView(page, 'Lista');
      const row = '.ls-row[data-task-id="t-capa"]';
      await page.waitForSelector(row);
      assert.equal(
        await page.$eval('.tv-switch [role="switch"]', (e) => e.getAttribute('aria-checked')),
        'false',
        '"Concluídas" starts off',
      );

      // Ticked with "Concluídas" off: the row leaves and the toast says where it went.
      await page.click(`${row} .ls-check`);
      await page.waitForSelector(row, { hidden: true });
      await until(
        'o aviso',
        async () =>
          (await page.$eval('.toast-text', (e) => e.textContent).catch(() => null)) ===
          '“Capa do catálogo” movida para Concluído',
      );
      await until('a tarefa concluída no banco', async () => (await task('t-capa')).status_id === 'st-done');
      assert.notEqual((await task('t-capa')).completed_at, null);

      // "Desfazer": back in its column, at its place, not done, without the history row.
      await (await page.waitForSelector('::-p-xpath(//div[contains(@class, "toast")]/button[.="Desfazer"])')).click();
      await page.waitForSelector(row);
      await until('a tarefa de volta no banco', async () => (await task('t-capa')).status_id === 'st-doing');
      assert.deepEqual(await task('t-capa'), { status_id: 'st-doing', position: 2, completed_at: null });
      assert.deepEqual(await changes('t-capa'), ['st-doing']);
      assert.equal(await page.$('.toast'), null);
    } finally {
      await app.stop();
    }
  });

  it('takes a task created from the page through the board, Tabela, Calendário and a column deletion', async () => {
    const app = await startApp({ desktop });
    try {
      const rows = selectFrom(app);
      const task = async (id) =>
        (
          await rows(
            'SELECT title, status_id, position, priority, estimate_min, due_date, due_time, completed_at FROM tasks WHERE id = $1',
            [id],
          )
        )[0];
      const changesOf = async (id) =>
        (
          await rows(
            'SELECT from_status_id AS f, to_status_id AS t, is_rework AS r FROM status_changes WHERE task_id = $1 ORDER BY changed_at, rowid',
            [id],
          )
        ).map((r) => `${r.f ?? '∅'}→${r.t}${r.r ? ' refação' : ''}`);
      const toast = () => page.$eval('.toast-text', (e) => e.textContent).catch(() => null);
      const untilToast = (text) => until(`o aviso “${text}”`, async () => (await toast()) === text);
      const blurAndUndo = async () => {
        await page.mouse.click(5, 990);
        await chord(page, 'Control', 'z');
      };

      const page = await app.page('main');
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      await openTasksPage(page);
      await page.waitForSelector('.kb-board');

      // Created from the page's "Nova tarefa", with a status and a priority chosen in the panel.
      await (
        await page.waitForSelector('::-p-xpath(//header[@class="tasks-header"]//button[.="Nova tarefa"])')
      ).click();
      await page.waitForSelector('.task-panel [aria-label="Nome da tarefa"]');
      await page.keyboard.type('Cartaz da feira');
      await page.select('.task-panel select[aria-label="Status"]', 'st-review');
      await (await page.waitForSelector('::-p-xpath(//div[@aria-label="Prioridade"]/button[.="Alta"])')).click();
      await page.focus('.task-panel [aria-label="Nome da tarefa"]');
      await page.keyboard.press('Enter');
      await untilToast('Tarefa criada');
      let id;
      await until('a tarefa no banco', async () => (id = (await rows('SELECT id FROM tasks'))[0]?.id) !== undefined);
      assert.deepEqual(await task(id), {
        title: 'Cartaz da feira',
        status_id: 'st-review',
        position: -1,
        priority: 2,
        estimate_min: null,
        due_date: null,
        due_time: null,
        completed_at: null,
      });
      assert.deepEqual(await changesOf(id), ['∅→st-review']);
      const card = `[data-card-id="${id}"]:not(.is-hidden)`;
      await page.waitForSelector(`[data-column-id="st-review"] ${card}`);
      assert.equal(await text(page, '.tasks-header .page-subtitle'), '1 em aberto');

      // Pointer: into the empty "Cliente" column, where it takes position 0.
      await dragTo(page, card, '[data-column-id="st-client"] .kb-col-list');
      await untilToast('“Cartaz da feira” movida para Cliente');
      await until('a tarefa gravada em Cliente', async () => (await task(id)).status_id === 'st-client');
      assert.equal((await task(id)).position, 0);
      assert.deepEqual(await changesOf(id), ['∅→st-review', 'st-review→st-client']);

      // Keyboard: back from "Cliente" to "Em Desenvolvimento" counts a rework; Ctrl+Z takes it back.
      await page.focus(card);
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      await page.waitForSelector('[data-column-id="st-doing"] .kb-lifted-slot');
      await page.keyboard.press('Enter');
      await untilToast('“Cartaz da feira” movida para Em Desenvolvimento');
      await until('a refação no histórico', async () => (await changesOf(id)).length === 3);
      assert.equal((await task(id)).status_id, 'st-doing');
      assert.deepEqual((await changesOf(id)).at(-1), 'st-client→st-doing refação');
      await blurAndUndo();
      await until('o movimento desfeito', async () => (await task(id)).status_id === 'st-client');
      await until('a refação apagada do histórico', async () => (await changesOf(id)).length === 2);
      assert.equal((await task(id)).position, 0);
      await page.waitForSelector(`[data-column-id="st-client"] ${card}`);

      // Tabela: the title, the estimate and the status edited in their cells.
      await chooseView(page, 'Tabela');
      const row = `tr[data-task-id="${id}"]`;
      const cellOf = async (header) => {
        const index = await page.$$eval(
          '.tb thead th',
          (ths, h) => ths.findIndex((th) => th.textContent.startsWith(h)),
          header,
        );
        assert.ok(index >= 0, `a coluna ${header}`);
        return `${row} > td:nth-child(${index + 1})`;
      };
      const titleCell = await cellOf('Tarefa');
      await page.click(titleCell);
      await page.waitForSelector(`${titleCell} input`);
      await chord(page, 'Control', 'a');
      await page.keyboard.type('Cartaz da feira de março');
      await page.keyboard.press('Enter');
      await until('o título gravado', async () => (await task(id)).title === 'Cartaz da feira de março');
      assert.equal(await text(page, titleCell), 'Cartaz da feira de março');

      // Escape leaves the title as it was.
      await page.click(titleCell);
      await page.waitForSelector(`${titleCell} input`);
      await page.keyboard.type(' (rascunho)');
      await page.keyboard.press('Escape');
      await page.waitForSelector(`${titleCell} input`, { hidden: true });
      await new Promise((r) => setTimeout(r, 300));
      assert.equal((await task(id)).title, 'Cartaz da feira de março');
      assert.equal(await text(page, titleCell), 'Cartaz da feira de março');

      const estimateCell = await cellOf('Estimado');
      await page.click(estimateCell);
      await page.waitForSelector(`${estimateCell} input[placeholder="ex.: 2h30"]`);
      await page.keyboard.type('2h30');
      await page.keyboard.press('Enter');
      await until('a estimativa gravada', async () => (await task(id)).estimate_min === 150);
      assert.equal(await text(page, estimateCell), '2h 30min');

      // Text that reads as no time is refused with what is accepted; the estimate stays.
      await page.click(estimateCell);
      await page.waitForSelector(`${estimateCell} input`);
      await chord(page, 'Control', 'a');
      await page.keyboard.type('abc');
      await page.keyboard.press('Enter');
      await untilToast('“abc” não é um tempo. Use minutos ou horas, como 90, 45min, 1h30 ou 1,5h.');
      assert.equal(await page.$eval(`${estimateCell} input`, (e) => e.getAttribute('aria-invalid')), 'true');
      await page.keyboard.press('Escape');
      await page.waitForSelector(`${estimateCell} input`, { hidden: true });
      assert.equal((await task(id)).estimate_min, 150);
      assert.equal(await text(page, estimateCell), '2h 30min');

      const statusCell = await cellOf('Status');
      await page.click(statusCell);
      await page.select(`${statusCell} select`, 'st-review');
      await until('o status gravado', async () => (await task(id)).status_id === 'st-review');
      assert.deepEqual(await changesOf(id), ['∅→st-review', 'st-review→st-client', 'st-client→st-review']);
      assert.match(await text(page, statusCell), /Em Revisão$/);

      // Calendário: from "Sem prazo" onto a day, undone with Ctrl+Z, again, then back to "Sem prazo".
      // At this window size "Sem prazo" is a strip that opens as a drawer and takes drops folded.
      await chooseView(page, 'Calendário');
      const chip = `.cal-chip[data-task-id="${id}"]`;
      await page.waitForSelector(`.cal-side ${chip}`);
      await page.click('.cal-side-toggle');
      await page.waitForSelector(`.cal-side ${chip}`, { visible: true });
      const day = await page.$$eval('.cal-day:not(.is-outside)', (els) => els[14].dataset.day);
      await dragTo(page, chip, `[data-day="${day}"]`);
      await until('o prazo gravado', async () => (await task(id)).due_date === day);
      assert.match(await toast(), /^Prazo de “Cartaz da feira de março”: .+/);
      await page.waitForSelector(`[data-day="${day}"] ${chip}`);
      await blurAndUndo();
      await until('o prazo desfeito', async () => (await task(id)).due_date === null);
      await page.waitForSelector(`.cal-side ${chip}`);

      await page.click('.cal-side-toggle');
      await page.waitForSelector(`.cal-side ${chip}`, { visible: true });
      await dragTo(page, chip, `[data-day="${day}"]`);
      await until('o prazo gravado de novo', async () => (await task(id)).due_date === day);
      await page.waitForSelector(`[data-day="${day}"] ${chip}`);
      await dragTo(page, chip, '.cal-side');
      await untilToast('“Cartaz da feira de março” ficou sem prazo');
      await until('o prazo tirado', async () => (await task(id)).due_date === null);
      assert.equal((await changesOf(id)).length, 3, 'a deadline is no status change');

      // A new column right of "Cliente", named in place; the task goes into it.
      await chooseView(page, 'Kanban');
      await page.click('[data-column-id="st-client"] .kb-col-head', { button: 'right' });
      await (await menuItem(page, 'Nova coluna à direita')).click();
      await page.waitForSelector('.kb-col-rename');
      await chord(page, 'Control', 'a');
      await page.keyboard.type('Aprovação');
      await page.keyboard.press('Enter');
      let custom;
      await until(
        'a coluna nova no banco',
        async () =>
          (custom = (await rows("SELECT id, position, kind FROM statuses WHERE name = 'Aprovação'"))[0]) !== undefined,
      );
      assert.deepEqual({ position: custom.position, kind: custom.kind }, { position: 4, kind: 'client' });
      await dragTo(page, card, `[data-column-id="${custom.id}"] .kb-col-list`);
      await untilToast('“Cartaz da feira de março” movida para Aprovação');
      await until('a tarefa na coluna nova', async () => (await task(id)).status_id === custom.id);

      // Deleting it asks where its task goes, then for a second click.
      await page.click(`[data-column-id="${custom.id}"] .kb-col-head`, { button: 'right' });
      await (await menuItem(page, 'Excluir e mover 1 tarefa para')).hover();
      const target = await menuItem(page, 'Concluído');
      await target.click();
      await menuItem(page, 'Excluir coluna? Clique de novo');
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(
        (await rows('SELECT id FROM statuses WHERE id = $1', [custom.id])).length,
        1,
        'one click deletes nothing',
      );
      await (await menuItem(page, 'Excluir coluna? Clique de novo')).click();
      await untilToast('Coluna “Aprovação” excluída');
      await until(
        'a coluna apagada',
        async () => (await rows('SELECT id FROM statuses WHERE id = $1', [custom.id])).length === 0,
      );
      await until('a tarefa concluída', async () => (await task(id)).status_id === 'st-done');
      assert.notEqual((await task(id)).completed_at, null);
      assert.deepEqual(await changesOf(id), [
        '∅→st-review',
        'st-review→st-client',
        'st-client→st-review',
        `st-review→${custom.id}`,
        `${custom.id}→st-done`,
      ]);
      assert.deepEqual(
        (await rows('SELECT id FROM statuses ORDER BY position')).map((r) => r.id),
        ['st-todo', 'st-doing', 'st-review', 'st-client', 'st-done'],
      );
      await page.waitForSelector(`[data-column-id="st-done"] ${card}`);
      assert.equal(await page.$(`[data-column-id="${custom.id}"]`), null);
    } finally {
      await app.stop();
    }
  });
});
