// The reports page at the window's default size (1320×840) and at its minimum (980×620), and
// its print layout, measured from the element boxes and styles the real app draws.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { boxes, resizeMain, shotIfAsked, startApp } from './harness.mjs';

const SIZES = [
  [1320, 840],
  [980, 620],
];
const H = 3_600_000;
const DAY = 86_400_000;

describe('the reports page at the default and the smallest window, and on paper', () => {
  let app;
  let page;
  const resize = (width, height) => resizeMain(app, page, width, height);
  const shot = (name) => shotIfAsked(page, name);
  const ready = (period) => page.waitForSelector(`.reports-page[data-period="${period}"][data-state="ready"]`);

  before(async () => {
    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    const exec = (sql, params) => app.invoke('db_execute', { sql, params });
    // Twelve finished tasks over the last weeks, each with a morning session: in its program,
    // then support, then away; and the window flow of each session.
    const today = new Date();
    today.setHours(0, 0, 0, 0);
    const clients = ['cl-alvor', 'cl-brisa', 'cl-corvo'];
    const types = ['ty-artes', 'ty-copy', 'ty-apres'];
    for (let i = 0; i < 12; i++) {
      const id = `t-${i}`;
      const start = today.getTime() - (1 + i * 2) * DAY + (8 + (i % 9)) * H;
      const active = (1 + (i % 4)) * H;
      const support = H / 2;
      const away = H / 4;
      const end = start + active + support + away;
      await exec(
        `INSERT INTO tasks (id, title, type_id, client_id, status_id, created_at, updated_at, completed_at, estimate_min, piece_program)
           VALUES ($1, $1, $2, $3, 'st-done', $4, $4, $5, 120, 'Photoshop')`,
        [id, types[i % 3], clients[i % 3], start - DAY, end],
      );
      await exec(
        `INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, away_ms, has_clock, end_reason)
           VALUES ($1, $2, $3, $4, $5, $6, $7, 1, 'status')`,
        [`s-${i}`, id, start, end, active, support, away],
      );
      const segments = [
        ['active', start, start + active],
        ['support', start + active, start + active + support],
        ['away', start + active + support, end],
      ];
      for (const [k, [kind, a, b]] of segments.entries())
        await exec(
          'INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4, $5, $6)',
          [`g-${i}-${k}`, `s-${i}`, id, kind, a, b],
        );
      await exec(
        `INSERT INTO window_events (id, session_id, exe, label, category, started_at, ended_at) VALUES
           ($1, $2, 'Photoshop.exe', 'Photoshop', 'main', $3, $4), ($5, $2, 'chrome', 'Pinterest', '', $4, $6)`,
        [`w-${i}-a`, `s-${i}`, start, start + active, `w-${i}-b`, start + active + support],
      );
    }
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await page.click('[data-page="reports"]');
    await ready('30');
  });
  after(async () => {
    await app?.stop();
  });

  it('fits the window at both sizes: tiles, charts and tables readable, nothing scrolls the page sideways', async () => {
    for (const [width, height] of SIZES) {
      await resize(width, height);
      assert.equal(await page.$eval('.page', (e) => e.scrollWidth - e.clientWidth), 0, `${width}: no sideways page`);

      const tiles = await page.$$eval('[data-tile]', (els) =>
        els.map((e) => ({
          id: e.dataset.tile,
          tile: e.getBoundingClientRect().right,
          value: e.querySelector('.rp-tile-value').getBoundingClientRect().right,
        })),
      );
      assert.equal(tiles.length, 6);
      for (const t of tiles) assert.ok(t.value <= t.tile, `${width}: the value of "${t.id}" stays in its tile`);

      const cells = await boxes(page, '[data-grid="work"] .rp-heat-cell');
      assert.ok(cells.length >= 7 * 12, `${width}: at least 8h–19h for each day (${cells.length})`);
      for (const c of cells) assert.ok(c.width >= 10 && c.height >= 10, `${width}: a cell of ${c.width}×${c.height}`);

      const bars = await page.$$eval('.rp-week', (els) =>
        els.map((e) => ({ ms: Number(e.dataset.ms), h: e.firstElementChild.getBoundingClientRect().height })),
      );
      assert.equal(bars.length, 5);
      const tallest = Math.max(...bars.map((b) => b.h));
      assert.ok(tallest >= 80, `${width}: the largest week is drawn tall (${tallest})`);
      for (const b of bars) if (b.ms > 0) assert.ok(b.h >= 3, `${width}: a week with time is visible (${b.h})`);
      const [weeks] = await boxes(page, '[data-section="weeks"]');
      for (const label of await boxes(page, '.rp-weeks-axis span'))
        assert.ok(label.right <= weeks.right && label.left >= weeks.left, `${width}: "${label.text}" inside its card`);

      // A table wider than its card scrolls inside it, the names staying in sight.
      for (const section of ['sla-type', 'sla-client']) {
        const wrap = `[data-section="${section}"] .rp-table-wrap`;
        const [box] = await boxes(page, wrap);
        const overflow = await page.$eval(wrap, (e) => e.scrollWidth - e.clientWidth);
        if (width === 1320) assert.equal(overflow, 0, `${section}: every column in sight at 1320`);
        await page.$eval(wrap, (e) => (e.scrollLeft = e.scrollWidth));
        const [name] = await boxes(page, `${wrap} tbody th`);
        assert.ok(Math.abs(name.left - box.left) <= 1, `${width}: ${section} keeps its names in sight`);
        await page.$eval(wrap, (e) => (e.scrollLeft = 0));
      }
      await shot(`reports-${width}.png`);
    }
  });

  it('switches the period, then prints the report alone, light, under its head', async () => {
    await resize(1320, 840);
    await page.click('button[data-period="90"]');
    await ready('90');
    assert.equal((await boxes(page, '.rp-week')).length, 13);
    await page.click('button[data-period="30"]');
    await ready('30');

    const seen = () =>
      page.evaluate(() => {
        const shown = (s) => getComputedStyle(document.querySelector(s)).display !== 'none';
        return {
          sidebar: shown('.sidebar'),
          head: shown('.reports-print-head'),
          controls: shown('.rp-controls'),
          pdf: shown('button[data-export="pdf"]'),
          slaTables: document.querySelectorAll('[data-section^="sla-"] table').length,
          card: getComputedStyle(document.querySelector('[data-section="sla-type"]')).backgroundColor,
          text: getComputedStyle(document.querySelector('.rp-section-title')).color,
        };
      });
    assert.deepEqual(await seen(), {
      sidebar: true,
      head: false,
      controls: true,
      pdf: true,
      slaTables: 2,
      card: 'rgb(19, 20, 23)',
      text: 'rgb(231, 232, 234)',
    });
    await page.emulateMediaType('print');
    try {
      assert.deepEqual(await seen(), {
        sidebar: false,
        head: true,
        controls: false,
        pdf: false,
        slaTables: 2,
        card: 'rgb(255, 255, 255)',
        text: 'rgb(27, 28, 30)',
      });
      const head = await page.$$eval('.reports-print-head > *', (els) => els.map((e) => e.textContent));
      assert.equal(head[0], 'Relatórios do Nuvra');
      assert.equal(head[1], '30 dias · Todos os clientes');
      assert.match(head[2], /^Nuvra · [a-zçá-]+, \d{1,2} de [a-zç]+ de \d{4}$/);
      await shot('reports-print.png');
    } finally {
      await page.emulateMediaType(null);
    }
  });
});
