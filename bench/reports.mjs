// Reports benchmark, on the heavy database (three years: 30,000 sessions, 300,000 segments,
// a million window events):
//
// - reports_all: "Relatórios" switched from 30 days to "Tudo" until the page says its data
//   is ready and a frame has painted, next to the floor: the same figures read with plain
//   selects and summed in plain C++ loops (nuvra_bench_db reports, bench/db/reports_floor.cpp).
// - reports_longest_task: the longest task of the page's main thread meanwhile (Long Tasks
//   API), against 50 ms.
// - home_ready: on a fresh start, from the main store being ready to the home page saying it
//   is ready and a frame having painted, against 100 ms.
//
//   node bench/reports.mjs [runs]      (after make build; builds the database tool itself)
//
// Only reports; it fails only when a page it measures is not in the app.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { ROOT, startApp, startDesktop } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const HOME_STARTS = Number(process.env.BENCH_HOME_STARTS ?? 3);
const TOOL = join(ROOT, 'build/nuvra_bench_db');
const RATIO_TARGET = 2;
const LONG_TASK_BUDGET_MS = 50;
const HOME_BUDGET_MS = 100;
// A page that is there shows its root at once; one that is not never will.
const PAGE_WAIT_MS = 15000;
const READY_WAIT_MS = 180000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(' ');

class MissingPage extends Error {}

// The cores this process may run on ("0-1", "0,2-3").
function allowedCores() {
  const list = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(\S+)/m)[1];
  return list.split(',').flatMap((range) => {
    const [from, to = from] = range.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
}

/**
 * Right after the document is reachable: notes when the store turns ready and when the home
 * page's root says it is ready, then the frame after the one that showed it.
 */
function watchHome(page) {
  return page.evaluate(() => {
    const marks = { ready: null, shown: null, painted: null, lateAttach: false, tooLate: false };
    window.__benchHome = marks;
    const store = window.nuvraStore;
    if (store.getState().ready) {
      // Attached after the load: the store's mark is set as its load returns.
      marks.lateAttach = true;
      marks.ready = performance.getEntriesByName('nuvra:store-ready')[0]?.startTime ?? null;
    } else {
      const stop = store.subscribe((s) => {
        if (!s.ready) return;
        marks.ready = performance.now();
        stop();
      });
    }
    const isReady = () => {
      const root = document.querySelector('.home-page[data-ready]');
      return root !== null && root.dataset.ready !== 'false';
    };
    const seen = () => {
      marks.shown = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => (marks.painted = performance.now())));
    };
    // Already shown: when is not known any more, and the start does not count.
    if (isReady()) marks.tooLate = true;
    else {
      const observer = new MutationObserver(() => {
        if (!isReady()) return;
        observer.disconnect();
        seen();
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-ready'] });
    }
  });
}

/** One fresh start on the data folder: the store's ready to the home page's, painted. */
async function homeStart(desktop, dataDir, dirs) {
  const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: dataDir } });
  dirs.push(app.dir);
  try {
    const page = await app.page('main');
    await watchHome(page);
    await page.waitForFunction(() => window.__benchHome.ready !== null, { timeout: READY_WAIT_MS });
    if (await page.evaluate(() => window.__benchHome.tooLate)) return null;
    try {
      await page.waitForFunction(() => window.__benchHome.painted !== null, { timeout: PAGE_WAIT_MS });
    } catch {
      const state = await page.evaluate(() => ({
        page: window.nuvraStore.getState().page,
        root: document.querySelector('.home-page')?.outerHTML.slice(0, 120) ?? null,
      }));
      throw new MissingPage(
        state.root === null
          ? `a página inicial não está lá: .home-page não apareceu em ${PAGE_WAIT_MS / 1000} s (página "${state.page}")`
          : `a página inicial não ficou pronta em ${PAGE_WAIT_MS / 1000} s: ${state.root}`,
      );
    }
    return await page.evaluate(() => {
      const m = window.__benchHome;
      return { ms: m.painted - m.ready, shown: m.shown - m.ready, lateAttach: m.lateAttach };
    });
  } finally {
    await app.stop();
  }
}

/** Opens "Relatórios" and waits for its first figures, on whatever period it opens with. */
async function openReports(page) {
  await page.evaluate(() => window.nuvraStore.getState().setPage('reports'));
  try {
    await page.waitForSelector('.reports-page', { timeout: PAGE_WAIT_MS });
  } catch {
    const shown = await page.evaluate(() => window.nuvraStore.getState().page);
    throw new MissingPage(
      `a página de relatórios não está lá: .reports-page não apareceu em ${PAGE_WAIT_MS / 1000} s (página "${shown}")`,
    );
  }
  for (const period of ['30', 'all']) {
    if ((await page.$(`.reports-page button[data-period="${period}"]`)) === null)
      throw new MissingPage(
        `a página de relatórios não tem o botão de período ${period} (button[data-period="${period}"])`,
      );
  }
  await page.waitForSelector('.reports-page[data-state="ready"]', { timeout: READY_WAIT_MS });
}

/**
 * One switch to `period` by its button, until the page is ready on it and a frame has painted;
 * with `timed`, the longest tasks of the page's main thread meanwhile as well.
 */
function switchPeriod(page, period, timed) {
  return page.evaluate(
    async (period, timed, waitMs) => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const root = () => document.querySelector('.reports-page');
      const button = root().querySelector(`button[data-period="${period}"]`);
      const longTasks = [];
      const observer = timed ? new PerformanceObserver((list) => longTasks.push(...list.getEntries())) : null;
      observer?.observe({ type: 'longtask' });
      let sawLoading = false;
      const states = new MutationObserver(() => {
        if (root()?.dataset.state === 'loading') sawLoading = true;
      });
      states.observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state', 'data-period'] });

      const t0 = performance.now();
      button.click();
      const deadline = Date.now() + waitMs;
      for (;;) {
        const r = root();
        if (r?.dataset.period === period && r.dataset.state === 'ready') break;
        if (Date.now() > deadline)
          throw new Error(`a página de relatórios não ficou pronta em ${period}: ${r?.outerHTML.slice(0, 160)}`);
        await frame();
      }
      await frame();
      const t1 = performance.now();
      states.disconnect();
      // Entries arrive after their task ends: give the last one a moment to come in.
      await new Promise((r) => setTimeout(r, 200));
      observer?.disconnect();
      const during = longTasks.filter((e) => e.startTime < t1 && e.startTime + e.duration > t0);
      return {
        ms: t1 - t0,
        sawLoading,
        longest: Math.max(0, ...during.map((e) => e.duration)),
        longTasks: during.length,
      };
    },
    period,
    timed,
    READY_WAIT_MS,
  );
}

execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_db'], { stdio: 'inherit' });

console.error(`carga no início: ${load()}`);
const desktop = await startDesktop();
const keep = process.env.NUVRA_KEEP_TEST_DIRS;
const dirs = []; // the database alone is some 400 MB
const missing = [];
try {
  // The app creates and migrates the file; the generator fills it while the app is closed.
  let app = await startApp({ desktop });
  await (await app.page('main')).waitForSelector('.brand-name', { timeout: 120000 });
  const dataDir = app.dataDir;
  const db = join(dataDir, 'nuvra.db');
  dirs.push(app.dir);
  process.env.NUVRA_KEEP_TEST_DIRS = '1';
  await app.stop();
  const t0 = Date.now();
  execFileSync(TOOL, ['generate', db], { stdio: 'inherit' });
  console.error(`banco gerado em ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  // The floor is one thread, and this machine's cores are not equal (bench/db.mjs): its runs
  // alternate between them, one before each switch of the app, so that a busy moment of the
  // machine weighs on both alike; the floor is the mean of the per-core medians.
  const cores = allowedCores();
  const floorRun = (core) =>
    Number(execFileSync('taskset', ['-c', String(core), TOOL, 'reports', db, '1', 'all'], { encoding: 'utf8' }));

  // Fresh starts: the first after the generation also derives and tidies, so it is not counted.
  const home = [];
  try {
    // A start the bench reached only after the home page was shown is made again, twice at most.
    for (let start = 0, retries = 0; start < HOME_STARTS + 1; start++) {
      const r = await homeStart(desktop, dataDir, dirs);
      if (r === null) {
        console.error(`início ${start}: conectado depois da página inicial pronta; não conta`);
        if (retries++ < 2) start--;
        continue;
      }
      console.error(
        `início ${start}: página inicial pronta ${r.ms.toFixed(1)} ms depois da loja (no documento ${r.shown.toFixed(1)} ms)` +
          (r.lateAttach ? ' — conectado depois da loja: medido da marca nuvra:store-ready' : ''),
      );
      if (start) home.push(r);
    }
  } catch (e) {
    if (!(e instanceof MissingPage)) throw e;
    missing.push(e.message);
  }

  const all = [];
  app = await startApp({ desktop, env: { NUVRA_DATA_DIR: dataDir } });
  dirs.push(app.dir);
  try {
    const page = await app.page('main');
    await page.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, {
      timeout: READY_WAIT_MS,
    });
    await page.waitForSelector('.sidebar', { timeout: READY_WAIT_MS });
    await openReports(page);
    const opened = await page.evaluate(() => document.querySelector('.reports-page').dataset.period);
    console.error(`relatórios abertos em ${opened}`);
    // The first round warms the code paths and is not counted; each timed switch to "Tudo"
    // comes from 30 days, settled.
    for (let run = 0; run < RUNS + 1; run++) {
      const core = cores[run % cores.length];
      const floorMs = floorRun(core);
      await switchPeriod(page, '30', false);
      await new Promise((r) => setTimeout(r, 300));
      const r = await switchPeriod(page, 'all', true);
      console.error(
        `rodada ${run}: ${r.ms.toFixed(0)} ms, tarefa mais longa ${r.longest.toFixed(0)} ms (${r.longTasks} longas)` +
          `${r.sawLoading ? '' : ' — sem "loading" no caminho'}; piso ${floorMs.toFixed(0)} ms (core ${core})`,
      );
      if (run) all.push({ ...r, floor: floorMs, core });
    }
  } catch (e) {
    if (!(e instanceof MissingPage)) throw e;
    missing.push(e.message);
  } finally {
    await app.stop();
  }

  if (all.length) {
    const value = median(all.map((r) => r.ms));
    const perCore = cores
      .map((core) => ({ core, runs: all.filter((r) => r.core === core).map((r) => r.floor) }))
      .filter((c) => c.runs.length > 0)
      .map((c) => ({ core: c.core, ms: median(c.runs) }));
    const floor = perCore.reduce((sum, c) => sum + c.ms, 0) / perCore.length;
    const coreText = perCore.map((c) => `core ${c.core} ${c.ms.toFixed(1)} ms`).join(', ');
    // A page that answers "Tudo" from a cache measures the cache: the line says so.
    const cached = all.filter((r) => !r.sawLoading).length;
    const cacheText = cached ? `; ${cached} of ${all.length} runs never showed "loading"` : '';
    console.log(
      `BENCH reports_all value=${value.toFixed(1)}ms floor=${floor.toFixed(1)}ms ratio=${(value / floor).toFixed(2)} target=${RATIO_TARGET} (floor ${coreText}${cacheText})`,
    );
    const longest = median(all.map((r) => r.longest));
    const worst = Math.max(...all.map((r) => r.longest));
    console.log(
      `BENCH reports_longest_task value=${longest.toFixed(1)}ms floor=${LONG_TASK_BUDGET_MS}ms ratio=${(longest / LONG_TASK_BUDGET_MS).toFixed(2)} target=1 (longest of all runs ${worst.toFixed(1)} ms)`,
    );
  } else {
    console.error(`piso de reports_all, uma rodada: ${floorRun(cores[0]).toFixed(1)} ms`);
  }
  if (home.length) {
    const value = median(home.map((r) => r.ms));
    console.log(
      `BENCH home_ready value=${value.toFixed(1)}ms floor=${HOME_BUDGET_MS}ms ratio=${(value / HOME_BUDGET_MS).toFixed(2)} target=1 (in the document after ${median(home.map((r) => r.shown)).toFixed(1)} ms)`,
    );
  }
  console.error(`carga no fim: ${load()}`);
} finally {
  await desktop.stop();
  if (!keep) for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
}
if (missing.length) {
  for (const m of missing) console.error(`ERRO: ${m}`);
  process.exit(1);
}
