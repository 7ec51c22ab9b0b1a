// "Início" in the desktop app: the page the window opens on, measured from the element boxes
// it draws at the default window (1320×840) and the smallest (980×620), in both themes, and
// the play button of a task in development turning the card into the running timer.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { resizeMain, shotIfAsked, startApp, until } from './harness.mjs';

const SIZES = [
  [1320, 840],
  [980, 620],
];
const MIN = 60_000;

describe('Início at the default and the smallest window', () => {
  let app;
  let page;
  const resize = (width, height) => resizeMain(app, page, width, height);
  const shot = (name) => shotIfAsked(page, name, { fullPage: true });

  before(async () => {
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    const now = Date.now();
    const d = new Date(now);
    const dayKey = (offset) => {
      const x = new Date(d.getFullYear(), d.getMonth(), d.getDate() + offset);
      return `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, '0')}-${String(x.getDate()).padStart(2, '0')}`;
    };
    const exec = (sql, params) => app.invoke('db_execute', { sql, params });
    const tasks = [
      // id, title, status, priority, client, due date, due time, estimate, completed
      ['t-site', 'Site institucional', 'st-doing', 2, 'cl-alvor', null, null, null, null],
      [
        't-logo',
        'Logo novo da padaria do bairro, com três versões e o manual de uso da marca',
        'st-doing',
        3,
        'cl-brisa',
        null,
        null,
        null,
        null,
      ],
      ['t-post', 'Post de lançamento', 'st-doing', 1, null, null, null, null, null],
      ['t-video', 'Vídeo curto', 'st-client', 1, 'cl-corvo', dayKey(3), null, null, null],
      ['t-cartaz', 'Cartaz da feira', 'st-todo', 1, 'cl-alvor', dayKey(-1), '10:00', null, null],
      ['t-folder', 'Folder', 'st-todo', 1, null, dayKey(1), '9:30', null, null],
      ['t-banner', 'Banner para a vitrine', 'st-done', 1, 'cl-brisa', null, null, 60, now - 60 * MIN],
      ['t-cartao', 'Cartão de visita', 'st-done', 1, 'cl-alvor', null, null, 90, now - 30 * MIN],
    ];
    for (const [id, title, status, priority, client, due, time, estimate, completed] of tasks)
      await exec(
        'INSERT INTO tasks (id, title, status_id, position, priority, client_id, due_date, due_time, estimate_min, ' +
          "completed_at, count_mode, created_at, updated_at) VALUES ($1, $2, $3, 0, $4, $5, $6, $7, $8, $9, 'all', $10, $10)",
        [id, title, status, priority, client, due, time, estimate, completed, now - 86_400_000],
      );
    await exec(
      "INSERT INTO status_changes (id, task_id, to_status_id, to_kind, changed_at) VALUES ('sc-1', 't-video', 'st-client', 'client', $1)",
      [now - 150 * MIN],
    );
    for (const [id, task, ago, active, support, away] of [
      ['s-1', 't-banner', 120, 70, 5, 3],
      ['s-2', 't-cartao', 45, 40, 0, 0],
    ])
      await exec(
        'INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, away_ms, idle_ms, ' +
          "end_reason) VALUES ($1, $2, $3, $4, $5, $6, $7, 0, 'manual')",
        [
          id,
          task,
          now - ago * MIN,
          now - ago * MIN + (active + support + away) * MIN,
          active * MIN,
          support * MIN,
          away * MIN,
        ],
      );
    await exec(
      "INSERT INTO projects (id, name, color, status, created_at) VALUES ('p-marca', 'Marca', '#12a594', 'open', $1)",
      [now],
    );
    await page.evaluate(() => window.nuvraStore.getState().setSetting('user.name', 'Ana'));
    await page.reload();
    await page.waitForSelector('.home-page[data-ready]', { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
  });

  it('opens on Início with its figures from the store', async () => {
    assert.match(await page.$eval('.home-page h1', (e) => e.textContent), /^(Bom dia|Boa tarde|Boa noite), Ana$/);
    const tiles = await page.$$eval('.home-tile', (els) =>
      els.map((e) => [
        e.querySelector('.home-tile-label').textContent,
        e.querySelector('.home-tile-count').textContent,
      ]),
    );
    assert.deepEqual(tiles.slice(0, 5), [
      ['Iniciar', '2'],
      ['Em Desenvolvimento', '3'],
      ['Em Revisão', '0'],
      ['Cliente', '1'],
      ['Feitas na semana', '2'],
    ]);
    assert.deepEqual(tiles.slice(5), [
      ['Atrasadas', '1'],
      ['Projetos abertos', String(await page.evaluate(() => window.nuvraStore.getState().projects.length))],
    ]);
    assert.deepEqual(await page.$$eval('.home-now .home-row-title', (els) => els.map((e) => e.textContent)), [
      'Logo novo da padaria do bairro, com três versões e o manual de uso da marca',
      'Site institucional',
      'Post de lançamento',
    ]);
    assert.deepEqual(await page.$$eval('.home-deadlines .home-row-title', (els) => els.map((e) => e.textContent)), [
      'Cartaz da feira',
      'Folder',
      'Vídeo curto',
    ]);
    assert.deepEqual(
      await page.$$eval('.home-estimates .home-row', (els) =>
        els.map((e) => [...e.querySelectorAll('[data-figure]')].map((f) => f.textContent)),
      ),
      [
        ['1h 30min', '40min'],
        ['1h', '1h 15min'],
      ],
    );
    assert.equal(await page.$eval('.home-clients .home-client-name', (e) => e.textContent), 'Corvo');
  });

  it('fits both window sizes in both themes: nothing wider than the page, nothing spilling out of its card', async () => {
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      for (const [width, height] of SIZES) {
        await resize(width, height);
        const layout = await page.evaluate(() => {
          const box = (e) => e.getBoundingClientRect();
          const pageBox = box(document.querySelector('.home-page'));
          const spill = [];
          for (const e of document.querySelectorAll('.home-card, .home-tile')) {
            const b = box(e);
            if (b.left < pageBox.left - 0.5 || b.right > pageBox.right + 0.5) spill.push(e.className);
            if (e.scrollWidth > e.clientWidth) spill.push(`texto largo em ${e.className}`);
            // Every line of a card stays inside it (long titles end in an ellipsis).
            for (const inner of e.querySelectorAll('.home-row, .home-now-task, .home-figure, .home-tile-label')) {
              const c = box(inner);
              if (c.right > b.right + 0.5) spill.push(`${inner.className} em ${e.className}`);
            }
          }
          const scroller = document.querySelector('.page');
          return {
            overflowX: scroller.scrollWidth - scroller.clientWidth,
            spill,
            columns: getComputedStyle(document.querySelector('.home-grid')).gridTemplateColumns.split(' ').length,
            todosSlot: box(document.querySelector('[data-slot="todos"]')).height,
          };
        });
        assert.equal(layout.overflowX, 0, `${theme} ${width}×${height}: a página não rola para o lado`);
        assert.deepEqual(layout.spill, [], `${theme} ${width}×${height}: nada sai do cartão`);
        assert.ok(layout.columns >= 2, `${theme} ${width}×${height}: cartões lado a lado (${layout.columns})`);
        assert.ok(layout.todosSlot > 0, 'o cartão "To-dos de hoje" no seu lugar');
        await shot(`home-${theme}-${width}x${height}.png`);
      }
    }
    await page.evaluate(() => delete document.documentElement.dataset.theme);
    await resize(...SIZES[0]);
  });

  it('starts a task in development from its play button and shows it running with a live clock', async () => {
    await page.click('.home-now [data-task-id="t-site"] .tm-play');
    await page.waitForSelector('.home-now.is-running [data-task-id="t-site"]');
    assert.equal(await page.$eval('.home-now-title', (e) => e.textContent), 'Site institucional');
    assert.equal(await page.$eval('.home-now .home-client-name', (e) => e.textContent), 'Alvor');
    const clock = () => page.$eval('.home-now-clock', (e) => e.textContent);
    await until('o relógio andar', async () => (await clock()) >= '0:00:02');
    await shot('home-running.png');
    await page.click('.home-now .tm-play');
    await page.waitForSelector('.home-now:not(.is-running)');
  });
});
