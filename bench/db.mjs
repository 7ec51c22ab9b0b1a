// Database benchmark: the main store's thirteen start-up selects, a select of 10,000 rows
// and a 5-second heartbeat's writes, through the app's bridge and SQL service, each next to
// the same statements run straight through SQLite's C API on the same file (the floor).
//
//   node bench/db.mjs [runs]        (after make build; builds its native helper itself)
//
// With the same database, the main window's own start: from the document's start to the
// main store being ready (mark nuvra:store-ready), next to the bare bridge load from its
// document's start (build/nuvra_bench_floor --bridge-load: a page that only opens the
// database through the same bridge and SQL service and runs the thirteen selects); and one
// interaction, moveTask, until the sidebar's counter shows it, next to one frame (16 ms).
//
// The database is a heavy user's three years: ~3,000 tasks, 30,000 sessions, 300,000
// segments, a million window events and 5,000 notes, created by the app and filled by
// nuvra_bench_db generate.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { ROOT, startApp, startDesktop } from '../tests/e2e/harness.mjs';
import { withProgram } from './desktop.mjs';

const RUNS = Number(process.argv[2] ?? 15);
const TOOL = join(ROOT, 'build/nuvra_bench_db');

// The main store's load, statement for statement (ui/main/store/store.ts): keep the two in step.
const STARTUP_SELECTS = [
  'SELECT * FROM clients ORDER BY name COLLATE NOCASE',
  'SELECT * FROM projects ORDER BY name COLLATE NOCASE',
  'SELECT * FROM statuses ORDER BY position',
  'SELECT * FROM task_types ORDER BY position, name',
  'SELECT * FROM programs ORDER BY position, name',
  'SELECT * FROM tags ORDER BY name COLLATE NOCASE',
  'SELECT * FROM tasks ORDER BY created_at DESC, rowid DESC',
  'SELECT task_id, tag_id FROM task_tags ORDER BY rowid',
  'SELECT * FROM status_changes ORDER BY changed_at, rowid',
  'SELECT key, value FROM settings',
  'SELECT * FROM time_sessions WHERE ended_at IS NOT NULL ORDER BY started_at',
  'SELECT task_id, COUNT(*) AS total, COALESCE(SUM(done), 0) AS done FROM checklist_items GROUP BY task_id',
  'SELECT * FROM recurrences ORDER BY created_at',
].map((sql) => ({ sql, params: [] }));

// A stretch of the window flow, read through its time index (a report over some weeks).
const SELECT_10K = [
  {
    sql: 'SELECT * FROM window_events WHERE started_at >= $1 ORDER BY started_at LIMIT 10000',
    params: [1700000000000],
  },
];

// What the timer writes every 5 s: the session's totals, the running segment and window.
const HEARTBEAT = [
  {
    sql: 'UPDATE time_sessions SET active_ms = active_ms + 5000, support_ms = support_ms + $2 WHERE id = $1',
    params: ['s-0000752f-0000-4000-8000-000000000000', 0],
  },
  {
    sql: 'UPDATE time_segments SET ended_at = ended_at + 5000 WHERE id = $1',
    params: ['sg-000493df-0000-4000-8000-000000000000'],
  },
  {
    sql: 'UPDATE window_events SET ended_at = ended_at + 5000 WHERE id = $1',
    params: ['w-000f423f-0000-4000-8000-000000000000'],
  },
];

const CASES = { startup: STARTUP_SELECTS, select10k: SELECT_10K, heartbeat: HEARTBEAT };
const TARGETS = { startup: 2, select10k: 2, heartbeat: 2 };
const STORE_STARTS = Number(process.env.BENCH_STORE_STARTS ?? 5);
const FRAME_MS = 16;

// The cores this process may run on ("0-1", "0,2-3").
function allowedCores() {
  const list = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(\S+)/m)[1];
  return list.split(',').flatMap((range) => {
    const [from, to = from] = range.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The document's start to the main store being ready, in ms.
async function storeReadyMs(main) {
  await main.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 120000 });
  return main.evaluate(() => performance.getEntriesByName('nuvra:store-ready')[0].startTime);
}

// moveTask on a task that is not done, into the done column, until the "Tarefas" counter
// of the sidebar changes; then back. Answers the store update's and the whole round's ms.
async function moveTaskMs(main, runs) {
  return main.evaluate(async (runs) => {
    const store = window.nuvraStore;
    const counter = () => {
      const link = [...document.querySelectorAll('.sidebar button, .sidebar a')].find((e) =>
        e.textContent.startsWith('Tarefas'),
      );
      return link?.textContent ?? '';
    };
    const { statuses, tasks } = store.getState();
    const done = statuses.find((s) => s.kind === 'done');
    const doneIds = new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id));
    const update = [];
    const shown = [];
    for (let run = 0; run < runs + 1; run++) {
      const task = store.getState().tasks.find((t) => !doneIds.has(t.statusId) && !t.archivedAt);
      const before = counter();
      const t0 = performance.now();
      const undo = store.getState().moveTask(task.id, done.id, -1);
      const t1 = performance.now();
      await new Promise((resolve) => {
        const check = () => (counter() !== before ? resolve() : requestAnimationFrame(check));
        check();
      });
      const t2 = performance.now();
      if (run) {
        update.push(t1 - t0);
        shown.push(t2 - t0);
      }
      store.getState().undoMove(undo);
      await new Promise((r) => setTimeout(r, 50));
    }
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    return { tasks: tasks.length, update: med(update), shown: med(shown) };
  }, runs);
}

// The bare bridge load, from its document's start to the rows being objects, in ms.
async function bareLoadMs(dataDir, casesFile) {
  const program = {
    exe: join(ROOT, 'build/nuvra_bench_floor'),
    args: ['--bridge-load', dataDir, casesFile],
    isMain: ({ title }) => title === 'floor-main' || title.startsWith('floor-failed'),
  };
  return withProgram('floor', program, async ({ port }) => {
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    try {
      let page = null;
      for (const p of await browser.pages()) if (program.isMain({ title: await p.title() })) page = p;
      const done = await page.waitForFunction(
        () =>
          document.title.startsWith('floor-failed')
            ? document.title
            : (performance.getEntriesByName('floor:loaded')[0]?.startTime ?? null),
        { polling: 20, timeout: 120000 },
      );
      const ms = await done.jsonValue();
      if (typeof ms !== 'number') throw new Error(ms);
      return ms;
    } finally {
      await browser.disconnect();
    }
  });
}

async function appReady(app) {
  const main = await app.page('main');
  await main.waitForSelector('.brand-name', { timeout: 120000 });
  return main;
}

execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_db', 'nuvra_bench_floor'], {
  stdio: 'inherit',
});

const desktop = await startDesktop();
const keep = process.env.NUVRA_KEEP_TEST_DIRS;
const dirs = []; // the apps' temporary folders: the database alone is some 400 MB
const casesDir = mkdtempSync(join(tmpdir(), 'nuvra-bench-db-'));
const casesFile = join(casesDir, 'casos.json');
writeFileSync(casesFile, JSON.stringify(CASES));
const startupFile = join(casesDir, 'inicio.json');
writeFileSync(startupFile, JSON.stringify(STARTUP_SELECTS));
try {
  // The app creates and migrates the file; the generator fills it while the app is closed.
  let app = await startApp({ desktop });
  await appReady(app);
  const dataDir = app.dataDir;
  dirs.push(app.dir);
  process.env.NUVRA_KEEP_TEST_DIRS = '1';
  await app.stop();
  const db = join(dataDir, 'nuvra.db');
  const t0 = Date.now();
  execFileSync(TOOL, ['generate', db], { stdio: 'inherit' });
  console.error(`banco gerado em ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  // Again on the same data directory: startApp made a fresh one, so point it at ours. The
  // first start derives settings and tidies; the figures come from the starts after it.
  // Each start of the app comes after one of the bare load on the same file.
  const readyTimes = [];
  const bareTimes = [];
  for (let start = 0; start < STORE_STARTS + 1; start++) {
    const bare = await bareLoadMs(dataDir, startupFile);
    app = await startApp({ desktop, env: { NUVRA_DATA_DIR: dataDir } });
    dirs.push(app.dir);
    const ms = await storeReadyMs(await appReady(app));
    if (start) {
      readyTimes.push(ms);
      bareTimes.push(bare);
    }
    console.error(`início ${start}: loja pronta ${ms.toFixed(0)} ms, carga nua ${bare.toFixed(0)} ms`);
    if (start < STORE_STARTS) await app.stop();
  }
  const main = await appReady(app);
  const move = await moveTaskMs(main, RUNS);
  await new Promise((r) => setTimeout(r, 2000)); // the moves' queued writes
  for (const s of HEARTBEAT) {
    const { rowsAffected } = await main.evaluate((x) => window.nuvraBridge.invoke('db_execute', x), s);
    if (rowsAffected !== 1) throw new Error(`a escrita do pulso não achou sua linha: ${s.sql}`);
  }
  const viaBridge = await main.evaluate(
    async (cases, runs) => {
      // The page's own data layer (exposed beside the timer): selects run exactly as the
      // main store's do, rows made objects part by part as they arrive.
      const { query } = window.nuvraTimer.data;
      const out = {};
      for (const [name, statements] of Object.entries(cases)) {
        const times = [];
        for (let run = 0; run < runs + 1; run++) {
          const t = performance.now();
          if (name === 'heartbeat') {
            // One write job: the statements one after the other.
            for (const s of statements) await window.nuvraBridge.invoke('db_execute', s);
          } else {
            // The main store issues its selects together.
            await Promise.all(statements.map((s) => query(s.sql, s.params)));
          }
          if (run) times.push(performance.now() - t);
        }
        times.sort((a, b) => a - b);
        out[name] = times[Math.floor(times.length / 2)];
      }
      return out;
    },
    CASES,
    RUNS,
  );
  await app.stop();

  // The floor is one thread, and this machine's cores are not equal (here one read the same
  // selects in 100 ms where the other took 60): left to the scheduler, the figure depends on
  // which core it happened to get. It runs once on each core; the floor is the mean of the
  // per-core medians, and each core's is printed.
  const cores = allowedCores();
  const perCore = cores.map((core) =>
    JSON.parse(
      execFileSync('taskset', ['-c', String(core), TOOL, 'floor', db, casesFile, String(RUNS)], { encoding: 'utf8' }),
    ),
  );
  const floor = Object.fromEntries(
    Object.keys(CASES).map((name) => [name, perCore.reduce((sum, c) => sum + c[name], 0) / cores.length]),
  );
  const coreText = (name) => perCore.map((c, i) => `core ${cores[i]} ${c[name].toFixed(2)} ms`).join(', ');

  const ready = median(readyTimes);
  const bare = median(bareTimes);
  console.log(
    `BENCH store_ready value=${ready.toFixed(1)}ms floor=${bare.toFixed(1)}ms ratio=${(ready / bare).toFixed(2)} target=1.5 ` +
      `(the bare load in a page already running: ${viaBridge.startup.toFixed(1)} ms)`,
  );
  console.log(
    `BENCH store_move_task value=${move.shown.toFixed(2)}ms floor=${FRAME_MS}ms ratio=${(move.shown / FRAME_MS).toFixed(2)} target=1 (store update ${move.update.toFixed(2)} ms, ${move.tasks} tasks)`,
  );
  for (const name of Object.keys(CASES)) {
    const value = viaBridge[name];
    const base = floor[name];
    console.log(
      `BENCH db_${name} value=${value.toFixed(2)}ms floor=${base.toFixed(2)}ms ratio=${(value / base).toFixed(2)} target=${TARGETS[name]} (floor ${coreText(name)})`,
    );
  }
} finally {
  await desktop.stop();
  rmSync(casesDir, { recursive: true, force: true });
  if (!keep) for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
}
