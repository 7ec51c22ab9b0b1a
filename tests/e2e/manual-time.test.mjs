// Manual time in the desktop app: an hour and a half of "Apoio" added by duration, a real
// timer session shortened in "Ajustar sessão", and the panel's total, the task's report and
// the rows of nuvra.db telling the same story.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { resizeMain, ROOT, startApp, startDesktop, until, waitForValue } from './harness.mjs';

const SHOTS = join(ROOT, 'build/e2e-shots');
const MIN = 60_000;

const selectFrom =
  (app) =>
  async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );

/** "H:MM:SS", as the panel shows a task's time. */
function hoursClock(ms) {
  const s = Math.floor(ms / 1000);
  const pad = (n) => String(n).padStart(2, '0');
  return `${Math.floor(s / 3600)}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`;
}

/** Types into a controlled input the way the browser does, whatever its kind (time, date). */
const setInput = (page, selector, value) =>
  page.$eval(
    selector,
    (el, v) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function clickText(page, selector, wanted) {
  const handles = await page.$$(selector);
  for (const h of handles) if ((await h.evaluate((e) => e.textContent)) === wanted) return h.click();
  throw new Error(`nada em ${selector} com o texto ${wanted}`);
}

describe('manual time and a shortened session', () => {
  let desktop;
  let app;
  let page;
  let select;
  let taskId;

  const shot = async (name) => {
    for (const [w, h] of [
      [1320, 840],
      [980, 620],
    ]) {
      await resizeMain(app, page, w, h);
      await page.screenshot({ path: join(SHOTS, `tempo-manual-${name}-${w}.png`) });
    }
  };

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForSelector('.brand-name', { timeout: 20000 });
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
    select = selectFrom(app);
    desktop.x11('xdotool', 'mousemove', '5', '5');
    taskId = await page.evaluate(() => {
      const s = window.nuvraStore.getState();
      s.setPage('tasks');
      return s.createTask({ title: 'Cartaz da feira', countMode: 'all' });
    });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('adds 1h30 of "Apoio" by duration, shortens a real session, and every figure agrees', async () => {
    // A session that crosses a minute boundary, so that typing that minute as the new start
    // shortens it.
    await until('o fim de um minuto', () => new Date().getSeconds() >= 45 && new Date().getSeconds() < 52, 65000);
    const play = `.kb-card[data-card-id="${taskId}"] .tm-play`;
    await page.click(play);
    const timer = await waitForValue('o cronômetro rodando', async () => {
      const t = await page.evaluate(() => window.nuvraStore.getState().timer);
      return { ok: t?.taskId === taskId, value: t };
    });
    const boundary = Math.ceil(timer.startedAt / MIN) * MIN;
    await sleep(boundary + 8000 - Date.now());
    await page.click(play);
    const [recorded] = await waitForValue('a sessão terminada', async () => {
      const rows = await select('SELECT * FROM time_sessions WHERE task_id = $1 AND ended_at IS NOT NULL', [taskId]);
      return { ok: rows.length === 1, value: rows };
    });
    assert.ok(recorded.started_at < boundary && recorded.ended_at > boundary + 5000);

    // "Adicionar tempo" from the panel's timer card, by duration.
    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.click('.tm-block .tm-add-time');
    await page.waitForSelector('.mt-dialog');
    assert.equal(await text(page, '.mt-dialog .dialog-title'), 'Adicionar tempo');
    await clickText(page, '.mt-dialog .mt-segmented button', 'Só duração');
    assert.equal(
      await text(page, '.mt-dialog .mt-hint'),
      'Sem horário, o lançamento conta nos totais e no SLA, mas não no mapa de horários.',
    );
    assert.equal(await text(page, '.mt-summary'), 'Informe a duração (ex.: 45min, 1h30).');
    assert.equal(await page.$eval('.mt-actions .is-primary', (b) => b.disabled), true);
    await page.type('.mt-dialog input[placeholder="45min, 1h30…"]', '1h30');
    assert.equal(await text(page, '.mt-summary'), '1h 30min');
    assert.equal(
      await page.$eval('.mt-dialog [aria-label="Tipo de tempo"] [aria-checked="true"]', (b) => b.textContent),
      'Apoio',
    );
    await shot('adicionar');
    await page.click('.mt-actions .is-primary');
    await until('o aviso do lançamento', async () =>
      page.evaluate(() => window.nuvraStore.getState().toast?.text === '1h 30min adicionados à tarefa'),
    );
    assert.equal(await page.$('.mt-dialog'), null);

    // "Ajustar sessão" from "Sessões": start at the minute boundary.
    await page.click('[data-tab="history"]');
    const row = `.tm-row[data-session-id="${recorded.id}"]`;
    await page.waitForSelector(row);
    await page.hover(row);
    await page.click(`${row} .tm-row-adjust`);
    await page.waitForSelector('.mt-dialog');
    assert.equal(await text(page, '.mt-dialog .dialog-title'), 'Ajustar sessão');
    assert.equal(await text(page, '.mt-summary'), 'Sem mudança');
    const typed = await page.evaluate((b) => {
      const d = new Date(b);
      return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
    }, boundary);
    await setInput(page, '.mt-dialog input[type="time"]', typed);
    assert.match(await text(page, '.mt-summary'), new RegExp(`^Fica ${typed}–\\d\\d:\\d\\d$`));
    await shot('ajustar');
    await page.click('.mt-actions .is-primary');
    await until('o aviso do ajuste', async () =>
      page.evaluate(() => window.nuvraStore.getState().toast?.text === 'Sessão ajustada'),
    );

    // The rows: the session starts at the boundary, its totals are its segments' sums.
    const rows = await waitForValue('as linhas gravadas', async () => {
      const found = await select('SELECT * FROM time_sessions WHERE task_id = $1', [taskId]);
      const timed = found.find((r) => r.id === recorded.id);
      return { ok: found.length === 2 && timed?.started_at === boundary && timed.edited_at !== null, value: found };
    });
    const trimmed = rows.find((r) => r.id === recorded.id);
    const manual = rows.find((r) => r.id !== recorded.id);
    assert.equal(trimmed.id, recorded.id);
    assert.equal(trimmed.ended_at, recorded.ended_at);
    assert.deepEqual(
      {
        source: manual.source,
        has_clock: manual.has_clock,
        active_ms: manual.active_ms,
        support_ms: manual.support_ms,
      },
      { source: 'manual', has_clock: 0, active_ms: 0, support_ms: 90 * MIN },
    );
    const segments = await select('SELECT kind, started_at, ended_at FROM time_segments WHERE session_id = $1', [
      recorded.id,
    ]);
    assert.ok(segments.length > 0);
    const sums = { active: 0, support: 0, away: 0, idle: 0 };
    for (const s of segments) {
      assert.ok(s.started_at >= boundary && s.ended_at <= trimmed.ended_at, 'nenhum segmento fora da sessão');
      sums[s.kind] += s.ended_at - s.started_at;
    }
    assert.deepEqual(
      { active: trimmed.active_ms, support: trimmed.support_ms, away: trimmed.away_ms, idle: trimmed.idle_ms },
      sums,
    );
    const [outside] = await select(
      'SELECT COUNT(*) AS n FROM window_events WHERE session_id = $1 AND (started_at < $2 OR ended_at > $3)',
      [recorded.id, boundary, trimmed.ended_at],
    );
    assert.equal(outside.n, 0);

    // The panel's total and the task's report.
    const total = trimmed.active_ms + trimmed.support_ms + 90 * MIN;
    await page.click('[data-tab="details"]');
    await until('o total da tarefa', async () => (await text(page, '.tm-block-time')) === hoursClock(total));
    await page.click('[data-tab="report"]');
    await page.waitForSelector('.task-report[data-ready="true"] .trp-total');
    await until(
      'o total do relatório',
      async () => Number(await page.$eval('.trp-total', (e) => e.dataset.totalMs)) === total,
    );
    // A range over the recorded session: the overlap panel, then back without saving.
    await page.click('[data-tab="history"]');
    await page.click('.tm-list-tools .tm-add-time');
    await page.waitForSelector('.mt-dialog');
    const [from, to] = await page.evaluate((b) => {
      const hm = (ms) => {
        const d = new Date(ms);
        return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
      };
      return [hm(b - 60000), hm(b + 60000)];
    }, boundary);
    const times = await page.$$('.mt-dialog input[type="time"]');
    assert.equal(times.length, 2);
    await setInput(page, '.mt-dialog .mt-row .mt-field:nth-child(2) input', from);
    await setInput(page, '.mt-dialog .mt-row .mt-field:nth-child(3) input', to);
    await clickText(page, '.mt-actions .button', 'Salvar');
    await page.waitForSelector('.mt-overlaps');
    assert.equal(await text(page, '.mt-overlap-task'), 'Cartaz da feira');
    await shot('sobreposicao');
    await clickText(page, '.mt-overlaps .button', 'Voltar e editar');
    await clickText(page, '.mt-actions .button', 'Cancelar');
    assert.equal(await page.$('.mt-dialog'), null);
    const [{ n }] = await select('SELECT COUNT(*) AS n FROM time_sessions WHERE task_id = $1', [taskId]);
    assert.equal(n, 2);
  });
});
