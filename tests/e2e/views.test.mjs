// What a user meets on the "Tarefas" page and in the settings, at the window's opening size
// (1320×840) and its smallest (980×620): filter menus that stay open over several picks,
// the search, settings sections that open at their top, and month-grid chips that show the
// start of every title inside their day, with "+N" and the day's list when a day is full.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

// Window sizes, and how many first characters of a title a chip must show there (the time
// before it, when it has one, takes some of the smaller window's room).
const SIZES = [
  [1320, 840, 10],
  [980, 620, 6],
];

async function resizeWindow(app, page, width, height) {
  const { id } = app.window('Nuvra');
  app.desktop.x11('xdotool', 'windowsize', id, String(width), String(height));
  await until(`a janela em ${width}×${height}`, async () =>
    page.evaluate((w, h) => window.innerWidth === w && window.innerHeight === h, width, height),
  );
}

async function insertTasks(app, tasks) {
  const at = Date.now();
  for (const [i, t] of tasks.entries()) {
    await app.invoke('db_execute', {
      sql: `INSERT INTO tasks (id, title, status_id, position, priority, client_id, type_id, due_date, due_time, created_at, updated_at)
            VALUES ($1, $2, 'st-todo', $3, $4, $5, $6, $7, $8, $9, $9)`,
      params: [t.id, t.title, i, t.priority ?? 1, t.client ?? null, t.type ?? null, t.due ?? null, t.time ?? null, at],
    });
  }
}

async function openPage(page, label) {
  await (
    await page.waitForSelector(
      `::-p-xpath(//*[contains(concat(" ", @class, " "), " nav-entry ")][.//span[@class="nav-label"][.="${label}"]])`,
    )
  ).click();
}

async function chooseView(page, label) {
  await (await page.waitForSelector(`::-p-xpath(//div[@aria-label="Visão"]/button[.="${label}"])`)).click();
}

const filterButton = (page, label) =>
  page.waitForSelector(`::-p-xpath(//div[@aria-label="Filtros"]/button[./text()[1]="${label}"])`);
const menuItem = (page, label) =>
  page.waitForSelector(
    `::-p-xpath(//div[@role="menu"]/div[@role="menuitem"][./span[@class="ctx-text"][.="${label}"]])`,
  );
const shownTasks = (page) => page.$$eval('.ls-row[data-task-id]', (rows) => rows.map((r) => r.dataset.taskId).sort());

async function shot(page, name) {
  if (process.env.NUVRA_SHOTS) await page.screenshot({ path: join(process.env.NUVRA_SHOTS, name) });
}

describe('the board and the settings as a user meets them', () => {
  let desktop;
  let app;
  let page;
  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    const year = new Date().getFullYear();
    const month = String(new Date().getMonth() + 1).padStart(2, '0');
    const day = (d) => `${year}-${month}-${String(d).padStart(2, '0')}`;
    await insertTasks(app, [
      {
        id: 't-apres',
        title: 'Apresentação institucional da marca',
        client: 'cl-alvor',
        type: 'ty-apres',
        priority: 3,
        due: day(15),
        time: '15:30',
      },
      { id: 't-post', title: 'Post de lançamento da coleção', client: 'cl-brisa', priority: 2, due: day(15) },
      { id: 't-site', title: 'Site institucional novo', client: 'cl-corvo', due: day(15), time: '09:00' },
      { id: 't-logo', title: 'Logo da campanha de verão', due: day(15) },
      { id: 't-reels', title: 'Reels dos bastidores', client: 'cl-alvor', due: day(15) },
      { id: 't-banner', title: 'Banner para o site', client: 'cl-brisa', due: day(15), priority: 3 },
      {
        id: 't-copy',
        title: 'Relatório mensal de resultados',
        client: 'cl-corvo',
        priority: 2,
        due: day(16),
        time: '15:00',
      },
      { id: 't-loose', title: 'Cartaz da feira', client: 'cl-alvor' },
    ]);
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await openPage(page, 'Tarefas');
    await page.waitForSelector('.tasks-page');
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('keeps each multi-choice filter menu open over several picks', async () => {
    await chooseView(page, 'Lista');
    await page.waitForSelector('.ls-row[data-task-id="t-apres"]');
    for (const [label, picks] of [
      ['Cliente', ['Alvor', 'Brisa', 'Sem cliente', 'Corvo']],
      ['Tipo', ['Apresentação', 'Copy', 'Sem tipo']],
      ['Prioridade', ['Urgente', 'Alta', 'Média']],
      ['Etiquetas', ['Limbo', 'Aguardando Material']],
    ]) {
      await (await filterButton(page, label)).click();
      for (const pick of picks) {
        await (await menuItem(page, pick)).click();
        await page.waitForFunction(
          (p) => [...document.querySelectorAll('[role="menuitem"]')].some((i) => i.textContent === `✓${p}`),
          {},
          pick,
        );
        assert.ok(await page.$('[role="menu"]'), `${label}: o menu segue aberto depois de ${pick}`);
      }
      const count = await (
        await filterButton(page, label)
      ).evaluate((b) => b.querySelector('.tv-filter-count')?.textContent);
      assert.equal(count, String(picks.length), label);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="menu"]', { hidden: true });
      await (await page.waitForSelector('::-p-xpath(//button[starts-with(., "Limpar filtros")])')).click();
    }
  });

  it('searches titles, types, clients and projects without minding accents or case', async () => {
    await chooseView(page, 'Lista');
    const search = await page.waitForSelector('input[aria-label="Buscar tarefas"]');
    for (const [query, expected] of [
      ['apresentacao', ['t-apres']],
      ['RELATORIO', ['t-copy']],
      ['alvor', ['t-apres', 't-loose', 't-reels']],
      ['alvor reels', ['t-reels']],
    ]) {
      await search.click({ count: 3 });
      await page.keyboard.type(query);
      await until(
        `a busca por ${query}`,
        async () => JSON.stringify(await shownTasks(page)) === JSON.stringify(expected),
      );
    }
    await search.click({ count: 3 });
    await page.keyboard.press('Backspace');
  });

  for (const [width, height, firstChars] of SIZES) {
    it(`shows the start of every title inside its day, and "+N" with the day's list, at ${width}×${height}`, async () => {
      await resizeWindow(app, page, width, height);
      await chooseView(page, 'Calendário');
      await page.waitForSelector('.cal-grid .cal-chip[data-task-id="t-copy"]');
      await until('o dia cheio com "+N"', async () => (await page.$('.cal-more')) !== null);
      await shot(page, `calendario-${width}.png`);

      const layout = await page.evaluate((firstChars) => {
        const box = (e) => e.getBoundingClientRect().toJSON();
        const grid = document.querySelector('.cal-grid');
        const chips = [...grid.querySelectorAll('.cal-chip')].map((chip) => {
          const cell = box(chip.closest('.cal-day'));
          const title = chip.querySelector('.cal-title');
          const text = [...title.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
          // The first characters and the ellipsis after them must fit in the title's box.
          const range = document.createRange();
          range.setStart(text, 0);
          range.setEnd(text, Math.min(firstChars, text.length));
          const prio = chip.querySelector('.cal-prio');
          return {
            id: chip.dataset.taskId,
            cell,
            chip: box(chip),
            firstCharsEnd: range.getBoundingClientRect().right,
            titleRight: box(title).right,
            prio: prio ? box(prio) : null,
          };
        });
        const more = document.querySelector('.cal-more');
        return {
          chips,
          more: { text: more.textContent, box: box(more), cell: box(more.closest('.cal-day')) },
          gridScrolls: grid.scrollWidth > grid.clientWidth + 1,
        };
      }, firstChars);
      assert.equal(layout.gridScrolls, false, 'o mês cabe na largura');
      const inside = (b, cell) =>
        b.left >= cell.left - 0.5 &&
        b.right <= cell.right + 0.5 &&
        b.top >= cell.top - 0.5 &&
        b.bottom <= cell.bottom + 0.5;
      for (const c of layout.chips) {
        assert.ok(inside(c.chip, c.cell), `${c.id}: o chip dentro do dia ${JSON.stringify(c)}`);
        if (c.prio) assert.ok(inside(c.prio, c.cell), `${c.id}: o ponto da prioridade dentro do dia`);
        assert.ok(c.firstCharsEnd + 8 <= c.titleRight, `${c.id}: o começo do título visível ${JSON.stringify(c)}`);
      }
      const onFullDay = layout.chips.filter((c) =>
        ['t-apres', 't-post', 't-site', 't-logo', 't-reels', 't-banner'].includes(c.id),
      ).length;
      assert.ok(onFullDay >= 1, 'o dia cheio mostra ao menos um chip');
      const rest = 6 - onFullDay;
      assert.equal(layout.more.text, `+${rest} ${rest === 1 ? 'tarefa' : 'tarefas'}`);
      assert.ok(inside(layout.more.box, layout.more.cell), '"+N" dentro do dia');

      // "+N" opens the whole day, inside the window; Escape closes it.
      await page.click('.cal-more');
      await page.waitForSelector('.cal-daylist');
      await shot(page, `calendario-dia-${width}.png`);
      const list = await page.$eval('.cal-daylist', (e) => ({
        ids: [...e.querySelectorAll('.cal-chip')].map((c) => c.dataset.taskId),
        box: e.getBoundingClientRect().toJSON(),
      }));
      assert.deepEqual(list.ids.sort(), ['t-apres', 't-banner', 't-logo', 't-post', 't-reels', 't-site']);
      assert.ok(
        list.box.left >= 0 && list.box.right <= width && list.box.bottom <= height,
        `a lista dentro da janela ${JSON.stringify(list.box)}`,
      );
      await page.keyboard.press('Escape');
      await page.waitForSelector('.cal-daylist', { hidden: true });

      // "Sem prazo" shows its task: at once where there is room, behind its strip where not.
      if (!(await page.$eval('.cal-side .cal-chip[data-task-id="t-loose"]', (e) => e.offsetWidth > 0))) {
        await page.click('.cal-side-toggle');
        await page.waitForFunction(
          () => document.querySelector('.cal-side .cal-chip[data-task-id="t-loose"]')?.offsetWidth > 0,
        );
        await shot(page, `calendario-sem-prazo-${width}.png`);
        await page.click('.cal-side-toggle');
      }
      const side = await page.$eval('.cal-side', (e) => e.getBoundingClientRect().toJSON());
      assert.ok(side.right <= width, '"Sem prazo" dentro da janela');
    });
  }

  it('opens each settings section at its top, at 1320×840 and 980×620', async () => {
    await openPage(page, 'Configurações');
    await page.waitForSelector('.settings-page');
    for (const [width, height] of SIZES) {
      await resizeWindow(app, page, width, height);
      for (const [from, to] of [
        ['workflow', 'timer'],
        ['timer', 'workflow'],
        ['workflow', 'shortcuts'],
      ]) {
        await page.click(`.settings-nav-entry[data-section="${from}"]`);
        await page.waitForSelector(`.settings-nav-entry[data-section="${from}"][aria-selected="true"]`);
        const scrolled = await page.$eval('main.page', (m) => {
          m.scrollTop = m.scrollHeight;
          return m.scrollTop;
        });
        assert.ok(scrolled > 200, `${from} rola (${scrolled} px) em ${width}×${height}`);
        await page.click(`.settings-nav-entry[data-section="${to}"]`);
        await page.waitForSelector(`.settings-nav-entry[data-section="${to}"][aria-selected="true"]`);
        assert.equal(
          await page.$eval('main.page', (m) => m.scrollTop),
          0,
          `${to} abre no topo depois de ${from} em ${width}×${height}`,
        );
      }
    }
    await shot(page, 'configuracoes-980.png');
  });
});
