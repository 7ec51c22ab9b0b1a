// Task views benchmark: on the heavy database (~3,000 tasks), the time to switch the
// "Tarefas" page to each view until it is in the document and a frame has painted, next to
// its floor: as many plain rows (one <div> with a task's title each) as the view put
// elements in the document — task rows or cards (the lists draw only the rows in sight), or
// the calendar's day cells — put in the same page and measured the same way, in the same
// rounds. Then two interactions against absolute budgets:
// a Kanban move (moveTask) and a Tabela cell edit (patchTask), each as the store update
// alone and as the time until the change is on screen and painted.
//
//   node bench/views.mjs [runs]        (after make build; builds the database tool itself)
//
// Only reports; nothing fails on a figure.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { ROOT, startApp, startDesktop } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.argv[2] ?? 9);
const TOOL = join(ROOT, 'build/nuvra_bench_db');
const SWITCH_TARGET = 2;
const STORE_BUDGET_MS = 16;
const PAINT_BUDGET_MS = 100;

// Each switch comes from another view, as a click on "Visão" does: the figure includes
// taking the previous view down. The generated tasks are almost all done (2,800 of 3,000):
// Lista and Tabela show the 200 open ones unless "Concluídas" is on, so both are measured.
// `items`: the elements the view draws, counted once shown; the floor draws as many rows.
const TASK_ITEMS = '[data-task-id], [data-card-id]';
const SWITCHES = [
  { name: 'view_kanban', view: 'kanban', from: 'calendar', showDone: false, ready: '.kb-board [data-card-id]' },
  { name: 'view_list', view: 'list', from: 'calendar', showDone: false, ready: '.ls-row[data-task-id]' },
  { name: 'view_table', view: 'table', from: 'calendar', showDone: false, ready: 'tr[data-task-id]' },
  {
    name: 'view_calendar',
    view: 'calendar',
    from: 'list',
    showDone: false,
    ready: '.cal-grid .cal-day',
    items: '.cal-grid .cal-day',
    what: 'day cells',
  },
  { name: 'view_list_all', view: 'list', from: 'calendar', showDone: true, ready: '.ls-row[data-task-id]' },
  { name: 'view_table_all', view: 'table', from: 'calendar', showDone: true, ready: 'tr[data-task-id]' },
].map((c) => ({ items: TASK_ITEMS, what: 'task elements', ...c }));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(' ');

// In the page: helpers every measurement below uses. A change counts as shown when the rAF
// that sees it in the document is followed by one more rAF, i.e. its frame has painted.
const PAGE_HELPERS = () => {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  window.__benchViews = {
    frame,
    async shown(check) {
      while (!check()) await frame();
      await frame();
    },
    async setView(view, showDone) {
      const s = window.nuvraStore.getState();
      if (s.settings['tasks.showDone'] !== showDone) s.setSetting('tasks.showDone', showDone);
      window.nuvraStore.getState().setSetting('tasks.view', view);
    },
  };
};

/** One view switch: from `from` (settled, untimed) to `view`, until painted. */
function switchMs(page, c) {
  return page.evaluate(async ({ view, from, showDone, ready, items }) => {
    const b = window.__benchViews;
    await b.setView(from, showDone);
    await b.shown(() => document.querySelector('.tasks-page')?.classList.contains(`is-${from}`));
    await new Promise((r) => setTimeout(r, 150));
    const t0 = performance.now();
    await b.setView(view, showDone);
    await b.shown(() => document.querySelector(ready) !== null);
    return { ms: performance.now() - t0, rows: document.querySelectorAll(items).length };
  }, c);
}

/**
 * The floor of a switch: `count` plain rows with tasks' titles put into the page's body,
 * until painted. The calendar (no task in this month) is shown meanwhile, so that no big
 * view is laid out again.
 */
function floorMs(page, count) {
  return page.evaluate(async (count) => {
    const b = window.__benchViews;
    await b.setView('calendar', false);
    await b.shown(() => document.querySelector('.tasks-page')?.classList.contains('is-calendar'));
    const tasks = window.nuvraStore.getState().tasks;
    const titles = Array.from({ length: count }, (_, i) => tasks[i % tasks.length].title);
    const host = document.querySelector('.tasks-body') ?? document.body;
    await new Promise((r) => setTimeout(r, 150));
    const t0 = performance.now();
    const box = document.createElement('div');
    for (const title of titles) {
      const row = document.createElement('div');
      row.textContent = title;
      box.appendChild(row);
    }
    host.appendChild(box);
    await b.shown(() => box.isConnected);
    const ms = performance.now() - t0;
    box.remove();
    await b.frame();
    return { ms, rows: titles.length };
  }, count);
}

/** Kanban: an open task moved to the top of the next open column; store and painted times. */
function kanbanMoveMs(page, runs) {
  return page.evaluate(async (runs) => {
    const b = window.__benchViews;
    await b.setView('kanban', false);
    await b.shown(() => document.querySelector('.kb-board [data-card-id]') !== null);
    const store = window.nuvraStore;
    const update = [];
    const painted = [];
    for (let run = 0; run < runs + 1; run++) {
      const { statuses, tasks } = store.getState();
      const open = statuses.filter((s) => s.kind !== 'done');
      const task = tasks.find((t) => !t.archivedAt && open.some((s) => s.id === t.statusId));
      const to = open[(open.findIndex((s) => s.id === task.statusId) + 1) % open.length];
      const top = Math.min(0, ...tasks.filter((t) => t.statusId === to.id).map((t) => t.position)) - 1;
      const card = `[data-column-id="${to.id}"] [data-card-id="${CSS.escape(task.id)}"]:not(.is-hidden)`;
      await new Promise((r) => setTimeout(r, 100));
      const t0 = performance.now();
      const undo = store.getState().moveTask(task.id, to.id, top);
      const t1 = performance.now();
      await b.shown(() => document.querySelector(card) !== null);
      const t2 = performance.now();
      if (run) {
        update.push(t1 - t0);
        painted.push(t2 - t0);
      }
      store.getState().undoMove(undo);
      await b.shown(() => document.querySelector(card) === null);
    }
    return { update, painted };
  }, runs);
}

/** Tabela with every task shown: a title edited through patchTask; store and painted times. */
function tablePatchMs(page, runs) {
  return page.evaluate(async (runs) => {
    const b = window.__benchViews;
    await b.setView('table', true);
    await b.shown(() => document.querySelector('tr[data-task-id]') !== null);
    const store = window.nuvraStore;
    const update = [];
    const painted = [];
    // A row in the middle of the table: the edit must not depend on being near the top.
    const rows = document.querySelectorAll('tr[data-task-id]');
    const id = rows[Math.floor(rows.length / 2)].dataset.taskId;
    const original = store.getState().tasks.find((t) => t.id === id).title;
    const cell = () => document.querySelector(`tr[data-task-id="${CSS.escape(id)}"] td`)?.textContent ?? '';
    for (let run = 0; run < runs + 1; run++) {
      const title = `${original} (${run})`;
      await new Promise((r) => setTimeout(r, 100));
      const t0 = performance.now();
      store.getState().patchTask(id, { title });
      const t1 = performance.now();
      await b.shown(() => cell().endsWith(title));
      const t2 = performance.now();
      if (run) {
        update.push(t1 - t0);
        painted.push(t2 - t0);
      }
    }
    store.getState().patchTask(id, { title: original });
    return { update, painted, rows: rows.length };
  }, runs);
}

execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_db'], { stdio: 'inherit' });

console.error(`carga no início: ${load()}`);
const desktop = await startDesktop();
const keep = process.env.NUVRA_KEEP_TEST_DIRS;
const dirs = []; // the database alone is some 400 MB
try {
  // The app creates and migrates the file; the generator fills it while the app is closed.
  let app = await startApp({ desktop });
  await (await app.page('main')).waitForSelector('.brand-name', { timeout: 120000 });
  const dataDir = app.dataDir;
  dirs.push(app.dir);
  process.env.NUVRA_KEEP_TEST_DIRS = '1';
  await app.stop();
  const t0 = Date.now();
  execFileSync(TOOL, ['generate', join(dataDir, 'nuvra.db')], { stdio: 'inherit' });
  console.error(`banco gerado em ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  app = await startApp({ desktop, env: { NUVRA_DATA_DIR: dataDir } });
  dirs.push(app.dir);
  const page = await app.page('main');
  await page.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 120000 });
  await page.waitForSelector('.sidebar', { timeout: 120000 });
  for (const entry of await page.$$('.nav-entry'))
    if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
  await page.waitForSelector('.tasks-page', { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 3000)); // the first start's own work after the load
  await page.evaluate(PAGE_HELPERS);
  const tasks = await page.evaluate(() => window.nuvraStore.getState().tasks.length);

  // Each switch is followed by its floor, every round, so that a busy moment weighs on both
  // alike; the first round warms the code paths and counts the elements, and is not counted.
  const floors = Object.fromEntries(SWITCHES.map((c) => [c.name, []]));
  const times = Object.fromEntries(SWITCHES.map((c) => [c.name, []]));
  const rowsOf = {};
  for (let round = 0; round < RUNS + 1; round++) {
    for (const c of SWITCHES) {
      const r = await switchMs(page, c);
      rowsOf[c.name] ??= r.rows;
      if (r.rows !== rowsOf[c.name])
        console.error(`${c.name}: ${r.rows} ${c.what} this round, ${rowsOf[c.name]} before`);
      const f = await floorMs(page, rowsOf[c.name]);
      if (round) {
        times[c.name].push(r.ms);
        floors[c.name].push(f.ms);
      }
    }
  }
  const move = await kanbanMoveMs(page, RUNS);
  const patch = await tablePatchMs(page, RUNS);
  await page.evaluate(() => window.__benchViews.setView('kanban', false));
  await new Promise((r) => setTimeout(r, 2000)); // the writes queued by the settings and moves
  await app.stop();

  console.error(`${tasks} tarefas`);
  for (const c of SWITCHES) {
    const value = median(times[c.name]);
    const base = median(floors[c.name]);
    console.log(
      `BENCH ${c.name} value=${value.toFixed(1)}ms floor=${base.toFixed(1)}ms ratio=${(value / base).toFixed(2)} target=${SWITCH_TARGET} (from ${c.from}, ${rowsOf[c.name]} ${c.what} against as many plain rows)`,
    );
  }
  for (const [name, r, extra] of [
    ['kanban_move', move, ''],
    ['table_patch', patch, `, ${patch.rows} rows`],
  ]) {
    const update = median(r.update);
    const painted = median(r.painted);
    console.error(
      `${name}: loja ${r.update.map((x) => x.toFixed(1)).join(' ')} ms; pintado ${r.painted.map((x) => x.toFixed(0)).join(' ')} ms`,
    );
    console.log(
      `BENCH ${name}_store value=${update.toFixed(2)}ms floor=${STORE_BUDGET_MS}ms ratio=${(update / STORE_BUDGET_MS).toFixed(2)} target=1`,
    );
    console.log(
      `BENCH ${name}_paint value=${painted.toFixed(1)}ms floor=${PAINT_BUDGET_MS}ms ratio=${(painted / PAINT_BUDGET_MS).toFixed(2)} target=1 (${tasks} tasks${extra})`,
    );
  }
  console.error(`carga no fim: ${load()}`);
} finally {
  await desktop.stop();
  if (!keep) for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
}
