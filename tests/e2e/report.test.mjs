// Reports in the desktop app: a session measured on a real X server, the panel's "Relatório"
// tab compared with the segments in nuvra.db, the pop-up on completion, and the Relatórios
// page's figures — the native sums and the SQL ones agreeing on the same database.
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

  it('shows the same times on the Relatórios page, from the native sums as from SQL', async () => {
    await page.evaluate(() => {
      const s = window.nuvraStore.getState();
      s.closeTask();
      s.setPage('reports');
    });
    await page.waitForSelector('.reports-page[data-state="ready"]');
    await page.click('button[data-period="all"]');
    await page.waitForSelector('.reports-page[data-period="all"][data-state="ready"]');
    const [sums] = await select(
      "SELECT SUM(CASE WHEN kind = 'active' THEN ended_at - started_at ELSE 0 END) AS active, " +
        "SUM(CASE WHEN kind = 'support' THEN ended_at - started_at ELSE 0 END) AS support " +
        'FROM time_segments WHERE task_id = $1',
      [taskId],
    );
    const tile = (name) => page.$eval(`[data-tile="${name}"]`, (e) => Number(e.dataset.ms));
    assert.equal(await tile('total'), sums.active + sums.support);
    assert.equal(await tile('program'), sums.active);
    assert.match(await page.$eval('[data-section="heat"]', (e) => e.textContent), /Melhor: /);
    await page.screenshot({ path: join(SHOTS, 'relatorios.png') });

    // A row stored before categories existed, and two spellings of one label in one session.
    const [session] = await select('SELECT id, started_at FROM time_sessions WHERE task_id = $1', [taskId]);
    await app.invoke('db_execute', {
      sql:
        'INSERT INTO window_events (id, session_id, exe, label, category, started_at, ended_at) VALUES ' +
        "('w-old', $1, $2, 'Terminal', NULL, $3, $3 + 4000), ('w-a', $1, 'chrome.exe', 'Pinterest', 'refs', $3, $3 + 3000), " +
        "('w-b', $1, 'firefox.exe', 'pinterest', 'refs', $3, $3 + 2000)",
      params: [session.id, exe, session.started_at],
    });
    const same = await page.evaluate(async () => {
      const { computeReport, reportDb } = window.nuvraReports;
      const s = window.nuvraStore.getState();
      const at = Date.now();
      const out = [];
      for (const period of ['30', 'all']) {
        const native = await computeReport(reportDb, s, period, null, at);
        const sql = await computeReport({ query: reportDb.query }, s, period, null, at);
        out.push([JSON.stringify(native), JSON.stringify(sql)]);
      }
      return out;
    });
    for (const [native, sql] of same) assert.equal(native, sql);
    const groups = JSON.parse(same[1][0]).groups;
    const refs = groups.find((g) => g.id === 'refs');
    assert.deepEqual(refs.items, [{ label: 'Pinterest', ms: 5000, sessions: 1, exe: 'chrome.exe' }]);
  });
});
