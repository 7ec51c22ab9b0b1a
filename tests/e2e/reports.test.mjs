// Reports in the desktop app: a task timed with a real X window in front, its report tab
// while the timer runs and after it is finished, the completion pop-up, and the Relatórios
// page — every figure compared with what nuvra.db holds.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { ROOT, startApp, startDesktop, waitForValue } from './harness.mjs';

const SHOTS = process.env.NUVRA_SHOTS || join(ROOT, 'build/e2e-shots');
const TOLERANCE_MS = 1000;

const near = (actual, expected, what) =>
  assert.ok(
    Math.abs(actual - expected) <= TOLERANCE_MS,
    `${what}: ${actual} longe de ${expected} (${actual - expected} ms)`,
  );

describe('reports on a real desktop', () => {
  let desktop;
  let app;
  let page;
  let exe;
  let work;
  let other;
  let taskId;

  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );

  const windowNamed = (title) =>
    waitForValue(`a janela ${title}`, () => {
      try {
        const out = desktop.x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim();
        return { ok: out.length > 0, value: out.split('\n')[0] };
      } catch {
        return { ok: false };
      }
    });

  async function focus(id, program) {
    desktop.x11('xdotool', 'windowactivate', '--sync', id);
    await waitForValue(`o foco em ${program ?? 'outra janela'}`, async () => {
      const s = await app.invoke('focus_now');
      return { ok: program === null ? s.exe !== exe : s.exe === program, value: s };
    });
  }

  /** The task's times by kind as the database has them, the open segment up to its last write. */
  async function dbTotals() {
    const rows = await select(
      'SELECT kind, SUM(ended_at - started_at) AS ms FROM time_segments WHERE task_id = $1 GROUP BY kind',
      [taskId],
    );
    const by = Object.fromEntries(rows.map((r) => [r.kind, r.ms]));
    return { active: by.active ?? 0, support: by.support ?? 0, away: by.away ?? 0, idle: by.idle ?? 0 };
  }

  async function reportFigures(root) {
    await page.waitForSelector(`${root} .task-report[data-ready]`);
    return page.$eval(`${root} .task-report`, (e) => ({
      total: Number(e.dataset.totalMs),
      active: Number(e.dataset.activeMs),
      support: Number(e.dataset.supportMs),
      away: Number(e.dataset.awayMs),
      idle: Number(e.dataset.idleMs),
    }));
  }

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
    desktop.spawnClient('xterm', '-T', 'logo em andamento');
    desktop.spawnClient('xmessage', '-title', 'referências', 'olá');
    work = await windowNamed('logo em andamento');
    other = await windowNamed('referências');
    desktop.x11('xdotool', 'mousemove', '5', '5');
    desktop.x11('xdotool', 'windowactivate', '--sync', work);
    exe = (
      await waitForValue('o executável do terminal', async () => {
        const s = await app.invoke('focus_now');
        return { ok: !!s.exe && !s.isSelf, value: s };
      })
    ).exe;
    taskId = await page.evaluate((program) => {
      const s = window.nuvraStore.getState();
      const typeId = s.ensureType('Logo');
      const clientId = s.addClient('Estúdio Aurora', '#d6409f');
      s.setPage('tasks');
      return s.createTask({ title: 'Logo da padaria', typeId, clientId, programExe: program, countMode: 'program' });
    }, exe);
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('the report tab follows the running timer and matches the database once finished', async () => {
    await focus(work, exe);
    await page.evaluate((id) => window.nuvraTimer.engine.start(id), taskId);
    await waitForValue('o cronômetro rodando', async () => {
      const timer = await page.evaluate(() => window.nuvraStore.getState().timer);
      return { ok: timer?.taskId === taskId, value: timer };
    });
    await sleep(4000);
    await focus(other, null);
    await sleep(3000);
    await focus(work, exe);
    await sleep(2000);

    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.click('.tp-tab[data-tab="report"]');
    const live = await reportFigures('.task-panel');
    assert.ok(live.away >= 2000, `fora contado ao vivo: ${live.away}`);
    assert.ok(live.active >= 5000, `no programa ao vivo: ${live.active}`);
    await sleep(1500);
    const later = await reportFigures('.task-panel');
    assert.ok(later.active > live.active, 'o relatório acompanha o cronômetro');
    await page.screenshot({ path: join(SHOTS, 'relatorio-tarefa-rodando.png') });

    // Finishing the task stops the timer and shows the completion report.
    await page.evaluate((id) => window.nuvraStore.getState().toggleDone(id), taskId);
    await page.waitForSelector('.report-popup .task-report[data-ready]');
    await waitForValue('a sessão fechada no banco', async () => {
      const rows = await select('SELECT end_reason FROM time_sessions WHERE task_id = $1', [taskId]);
      return { ok: rows.length === 1 && rows[0].end_reason !== null, value: rows };
    });
    const db = await dbTotals();
    const popup = await reportFigures('.report-popup');
    await page.screenshot({ path: join(SHOTS, 'relatorio-ao-concluir.png') });
    for (const kind of ['active', 'support', 'away', 'idle']) near(popup[kind], db[kind], `pop-up: ${kind}`);
    near(popup.total, db.active + db.support, 'pop-up: total');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.report-popup', { hidden: true });

    const tab = await reportFigures('.task-panel');
    for (const kind of ['active', 'support', 'away', 'idle']) near(tab[kind], db[kind], `aba: ${kind}`);
    await page.evaluate(() => window.nuvraStore.getState().closeTask());
  });

  it('the reports page shows the same times, by type and in the summary', async () => {
    await page.evaluate(() => window.nuvraStore.getState().setPage('reports'));
    await page.waitForSelector('.reports-page[data-state="ready"]');
    await page.click('button[data-period="all"]');
    await page.waitForSelector('.reports-page[data-period="all"][data-state="ready"]');
    const db = await dbTotals();
    const tile = (name) => page.$eval(`[data-tile="${name}"]`, (e) => Number(e.dataset.ms));
    near(await tile('total'), db.active + db.support, 'Tempo total');
    near(await tile('program'), db.active, 'No programa');
    const text = await page.$eval('.reports-page', (e) => e.textContent);
    assert.match(text, /Logo/);
    assert.match(text, /Estúdio Aurora/);
    assert.match(text, /Melhor: /);
    await page.screenshot({ path: join(SHOTS, 'relatorios.png'), fullPage: true });
  });
});
