// The timer in the desktop app on a real X server: focus moved between real X clients with
// xdotool, the segments and totals read back from nuvra.db, and a session cut by SIGKILL
// closed at the next start.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { ROOT, startApp, startDesktop, waitForValue } from './harness.mjs';

const SHOTS = join(ROOT, 'build/e2e-shots');
// A focus change reaches the engine with the next once-a-second sample.
const TOLERANCE_MS = 1000;
const STRETCH_MS = 7000;

function windowNamed(desktop, title) {
  const ids = desktop.x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n');
  assert.equal(ids.length, 1, `one window named ${title}`);
  return ids[0];
}

const waitForWindow = (desktop, title) =>
  waitForValue(`a janela ${title}`, () => {
    try {
      return { ok: true, value: windowNamed(desktop, title) };
    } catch {
      return { ok: false };
    }
  });

const selectFrom =
  (app) =>
  async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );

/** Within the tolerance of a moment known to lie between `before` and `after`. */
function during(actual, { before, after }, what) {
  assert.ok(
    actual >= before - TOLERANCE_MS && actual <= after + TOLERANCE_MS,
    `${what}: ${actual} fora de [${before}, ${after}] (${actual - before} ms)`,
  );
}

function near(actual, expected, what) {
  assert.ok(
    Math.abs(actual - expected) <= TOLERANCE_MS,
    `${what}: ${actual} longe de ${expected} (${actual - expected} ms)`,
  );
}

async function ready(app) {
  const page = await app.page('main');
  await page.waitForSelector('.brand-name', { timeout: 20000 });
  await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
  return page;
}

describe('the timer on a real desktop', () => {
  let desktop;
  let app;
  let again;
  let page;
  let select;
  let work;
  let other;
  let exe;
  let taskId;

  /** Moves the focus to a window and waits until the sampler reports that executable. */
  async function focus(id, expectExe) {
    desktop.x11('xdotool', 'windowactivate', '--sync', id);
    await waitForValue(`o foco em ${expectExe}`, async () => {
      const s = await app.invoke('focus_now');
      return { ok: expectExe === null ? s.exe !== exe : s.exe === expectExe, value: s };
    });
    return Date.now();
  }

  const runningTimer = () => page.evaluate(() => window.nuvraStore.getState().timer);

  async function pressPlay() {
    const selector = `.kb-card[data-card-id="${taskId}"] .tm-play`;
    await page.waitForSelector(selector);
    const before = Date.now();
    await page.click(selector);
    return { before, after: Date.now() };
  }

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await ready(app);
    select = selectFrom(app);
    desktop.spawnClient('xterm', '-T', 'peça em andamento');
    desktop.spawnClient('xmessage', '-title', 'outra coisa', 'olá');
    work = await waitForWindow(desktop, 'peça em andamento');
    other = await waitForWindow(desktop, 'outra coisa');
    // No input since the X server started would soon read as idleness.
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
      s.setPage('tasks');
      return s.createTask({ title: 'Identidade visual', programExe: program, countMode: 'program' });
    }, exe);
  });
  after(async () => {
    await again?.stop();
    await app?.stop();
    await desktop?.stop();
  });

  it('cuts a session into program and away segments as the focus moves, within a second of the script', async () => {
    await focus(work, exe);
    const t0 = await pressPlay();
    await waitForValue('o cronômetro rodando', async () => {
      const timer = await runningTimer();
      return { ok: timer?.taskId === taskId, value: timer };
    });
    const playTitle = await page.$eval(`.kb-card[data-card-id="${taskId}"] .tm-play`, (b) => b.title);
    assert.equal(playTitle, 'Pausar cronômetro');
    await sleep(STRETCH_MS);
    const t1 = await focus(other, null);
    await sleep(STRETCH_MS);
    const t2 = await focus(work, exe);
    await sleep(STRETCH_MS - 1000);
    await page.screenshot({ path: join(SHOTS, 'cronometro-rodando.png') });
    const t3 = await pressPlay();
    await waitForValue('o cronômetro parado', async () => ({ ok: (await runningTimer()) === null }));
    await page.evaluate(() => window.nuvraStore.getState().setPage('tasks'));

    // The stop is in memory at once; its rows follow through the write queue.
    const [session, ...more] = await waitForValue('a sessão fechada no banco', async () => {
      const rows = await select('SELECT * FROM time_sessions WHERE task_id = $1', [taskId]);
      return { ok: rows.length > 0 && rows.every((r) => r.end_reason !== null), value: rows };
    });
    assert.equal(more.length, 0);
    const segs = await select(
      'SELECT kind, started_at, ended_at FROM time_segments WHERE session_id = $1 ORDER BY started_at, rowid',
      [session.id],
    );
    assert.deepEqual(
      segs.map((s) => s.kind),
      ['active', 'away', 'active'],
    );
    during(segs[0].started_at, t0, 'início');
    near(segs[0].ended_at, t1, 'saída do programa');
    near(segs[1].ended_at, t2, 'volta ao programa');
    during(segs[2].ended_at, t3, 'fim');
    segs.slice(1).forEach((s, i) => assert.equal(s.started_at, segs[i].ended_at, 'segments are contiguous'));

    assert.equal(session.end_reason, 'manual');
    assert.equal(session.started_at, segs[0].started_at);
    assert.equal(session.ended_at, segs[2].ended_at);
    near(session.active_ms, t1 - segs[0].started_at + (segs[2].ended_at - t2), 'no programa');
    near(session.away_ms, t2 - t1, 'fora');
    assert.equal(session.support_ms, 0);
    assert.equal(session.idle_ms, 0);

    const total = await page.$eval(`.kb-card[data-card-id="${taskId}"] .tv-tracked`, (e) => e.textContent);
    assert.equal(total, `${Math.floor((session.active_ms + session.support_ms) / 1000)}s`);
  });

  it('shows the finished session in the panel and the counting settings', async () => {
    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.waitForSelector('.tm-block-hint');
    assert.equal(
      await page.$eval('.tm-block-hint', (e) => e.textContent),
      `Conta no ${exe} e, como apoio, nos apps de foco`,
    );
    await page.click('.tp-tab[data-tab="history"]');
    await page.waitForSelector('.tm-row[data-session-id]');
    assert.match(await page.$eval('.tm-row-when', (e) => e.textContent), /^Hoje · \d\d:\d\d–\d\d:\d\d$/);
    await page.screenshot({ path: join(SHOTS, 'cronometro-historico.png') });
    await page.evaluate(() => {
      const s = window.nuvraStore.getState();
      s.closeTask();
      s.setPage('settings', 'timer');
    });
    await page.waitForSelector('#timer-counting-title');
    await page.screenshot({ path: join(SHOTS, 'cronometro-contagem.png') });
    await page.evaluate(() => window.nuvraStore.getState().setPage('tasks'));
  });

  it('closes a session cut by SIGKILL at the next start, losing at most the heartbeat', async () => {
    await focus(work, exe);
    await pressPlay();
    const startedAt = (
      await waitForValue('o cronômetro rodando', async () => {
        const timer = await runningTimer();
        return { ok: timer?.taskId === taskId, value: timer };
      })
    ).startedAt;
    // Past at least one heartbeat, and not on its boundary.
    await sleep(8300);
    const killedAt = Date.now();
    process.kill(app.proc.pid, 'SIGKILL');
    await new Promise((res) =>
      app.proc.exitCode !== null || app.proc.signalCode ? res() : app.proc.once('exit', res),
    );

    const open = [];
    again = await startApp({ desktop, env: { NUVRA_DATA_DIR: app.dataDir } });
    await ready(again);
    const sessions = await selectFrom(again)('SELECT * FROM time_sessions WHERE task_id = $1 ORDER BY started_at', [
      taskId,
    ]);
    assert.equal(sessions.length, 2);
    const cut = sessions[1];
    for (const s of sessions) if (s.ended_at === null) open.push(s.id);
    assert.deepEqual(open, []);
    assert.equal(cut.started_at, startedAt);
    assert.equal(cut.end_reason, 'app_closed');
    const lost = killedAt - cut.ended_at;
    assert.ok(lost >= 0 && lost <= 5000, `${lost} ms perdidos`);
    assert.equal(cut.active_ms, cut.ended_at - cut.started_at);
    assert.equal(await (await again.page('main')).evaluate(() => window.nuvraStore.getState().timer), null);
  });
});
