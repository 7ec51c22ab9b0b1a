// One task's report in the desktop app: a session measured on a real X server, the panel's
// "Relatório" tab compared with the segments in nuvra.db, and the pop-up on completion.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { ROOT, startApp, startDesktop, waitForValue } from './harness.mjs';

const SHOTS = join(ROOT, 'build/e2e-shots');

const selectFrom =
  (app) =>
  async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );

describe('the task report on a real desktop', () => {
  let desktop;
  let app;
  let page;
  let select;
  let exe;
  let taskId;
  const windows = {};

  async function focus(title) {
    desktop.x11('xdotool', 'windowactivate', '--sync', windows[title]);
    await waitForValue(`o foco em ${title}`, async () => {
      const s = await app.invoke('focus_now');
      return { ok: s.title === title, value: s };
    });
  }

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
    select = selectFrom(app);
    desktop.spawnClient('xterm', '-T', 'peça em andamento');
    desktop.spawnClient('xmessage', '-title', 'outra coisa', 'olá');
    for (const title of ['peça em andamento', 'outra coisa'])
      windows[title] = await waitForValue(`a janela ${title}`, () => {
        try {
          const found = desktop.x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim();
          return { ok: !found.includes('\n'), value: found };
        } catch {
          return { ok: false }; // none yet: xdotool fails
        }
      });
    desktop.x11('xdotool', 'mousemove', '5', '5');
    await focus('peça em andamento');
    exe = (await app.invoke('focus_now')).exe;
    taskId = await page.evaluate((program) => {
      const s = window.nuvraStore.getState();
      s.setPage('tasks');
      return s.createTask({ title: 'Cartaz do festival', programExe: program, countMode: 'program' });
    }, exe);
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('shows in "Relatório" the time by kind the database holds, and the flow between the two windows', async () => {
    await page.evaluate((id) => window.nuvraTimer.engine.start(id), taskId);
    // Each stretch longer than the shortest the flow strip shows.
    await sleep(11000);
    await focus('outra coisa');
    await sleep(11000);
    await focus('peça em andamento');
    await sleep(11000);
    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.click('.tp-tab[data-tab="report"]');
    await page.waitForSelector('.task-panel .task-report[data-ready]');
    await page.screenshot({ path: join(SHOTS, 'relatorio-rodando.png') });
    await page.evaluate(() => window.nuvraTimer.engine.stop());

    const stored = await waitForValue('a sessão fechada no banco', async () => {
      const rows = await select('SELECT end_reason FROM time_sessions WHERE task_id = $1', [taskId]);
      return { ok: rows.length === 1 && rows[0].end_reason === 'manual', value: rows };
    });
    assert.equal(stored.length, 1);
    const sums = Object.fromEntries(
      (
        await select(
          'SELECT kind, SUM(ended_at - started_at) AS ms FROM time_segments WHERE task_id = $1 GROUP BY kind',
          [taskId],
        )
      ).map((r) => [r.kind, r.ms]),
    );
    const expected = {
      active: sums.active ?? 0,
      support: sums.support ?? 0,
      away: sums.away ?? 0,
      idle: sums.idle ?? 0,
    };
    expected.total = expected.active + expected.support;
    assert.ok(expected.active > 5000 && expected.away > 2000, JSON.stringify(expected));

    const shown = await waitForValue('o relatório com a sessão terminada', async () => {
      const value = await page.evaluate(() =>
        Object.fromEntries(
          ['total', 'active', 'support', 'away', 'idle'].map((k) => [
            k,
            Number(document.querySelector(`.task-panel .task-report [data-${k}-ms]`)?.getAttribute(`data-${k}-ms`)),
          ]),
        ),
      );
      return { ok: value.total === expected.total && value.away === expected.away, value };
    });
    assert.deepEqual(shown, expected);
    assert.equal(
      await page.$eval('.tp-report-note', (e) => e.textContent),
      'A tarefa ainda não foi concluída: este é o relatório até agora.',
    );
    // The terminal is the task's program; the other window is in no category.
    const labels = await page.$$eval('.trp-flow-name', (items) => items.map((e) => e.textContent));
    assert.deepEqual(labels, [labels[0], 'Outros', labels[0]]);
    await page.screenshot({ path: join(SHOTS, 'relatorio-aba.png') });
  });

  it('pops the report up when the task is completed; Escape closes only the pop-up', async () => {
    await page.evaluate((id) => window.nuvraStore.getState().toggleDone(id), taskId);
    await page.waitForSelector('.report-popup .task-report[data-ready]');
    assert.equal(
      await page.$eval('.report-popup .dialog-title', (e) => e.textContent),
      'Relatório: Cartaz do festival',
    );
    await page.screenshot({ path: join(SHOTS, 'relatorio-popup.png') });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.report-popup'));
    assert.ok(await page.$('.task-panel'), 'the panel stays open');
    assert.equal(await page.$('.tp-report-note'), null);
  });
});
