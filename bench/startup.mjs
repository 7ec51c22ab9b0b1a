// Start-up and idle-memory benchmark: the real app (build/nuvra) against a floor program
// (build/nuvra_bench_floor, bench/floor/floor_main.cpp) with the same two windows and tiny
// static pages. Each run gets its own X display (Xvfb + openbox), session bus, temporary
// HOME/XDG folders and DevTools port; app and floor runs alternate. Only reports, never fails
// on a figure.
//
//   node bench/startup.mjs            (scripts/run-bench.sh builds both programs first)
//   BENCH_RUNS=3 BENCH_IDLE_MS=5000 node bench/startup.mjs
//
// Each run starts a program twice on one data folder: a first launch on a fresh folder (the
// app creates and migrates its database), then, once that one is ended, a second launch.
//
// Figures, medians over the runs (times from Date.now() just before spawn, read in the page
// as performance.timeOrigin + entry.startTime):
// - startup_first_render: first launch, to the main document's first render. For the app the
//   entry is the mark 'nuvra:first-render' (ui/main/App.tsx: the document's first render, its
//   loading screen); for the floor, the page's 'first-contentful-paint' entry.
// - startup_ready / startup_ready_second: first and second launch, to a window the user can
//   use: the app's mark 'nuvra:ready' (database open, the application's frame shown) against
//   the floor's page showing its content (its first contentful paint: the floor's page is all
//   content).
// - idle_memory_tree: the sum of Pss (proportional set size, /proc/<pid>/smaps_rollup) over
//   the process and all its descendants (the web engine's helper processes), read once the
//   first launch has been idle for BENCH_IDLE_MS (10 s) after its first render. 1 MB = 1024 kB.

import { mkdtempSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

import {
  foreignWebEngineProcesses,
  freePort,
  killGroup,
  processTree,
  measuredEnv,
  pssKb,
  spawnGroup,
  startDesktop,
  waitFor,
} from './desktop.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS ?? 10000);
// A pause before each start, so that the previous run's teardown is not measured.
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 1000);
const TARGET = 1.2;

const firstContentfulPaint = () => {
  const e = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  return e ? performance.timeOrigin + e.startTime : null;
};

const PROGRAMS = {
  app: {
    exe: join(ROOT, 'build/nuvra'),
    isMain: ({ url }) => url.startsWith('nuvra') && new URL(url).pathname === '/index.html',
    // Absolute time of the app's own first-render mark, or null while it is not set.
    readRender: () => {
      const e = performance.getEntriesByName('nuvra:first-render', 'mark')[0];
      return e ? performance.timeOrigin + e.startTime : null;
    },
    // The window is usable: database open, the application's frame shown.
    readReady: () => {
      const e = performance.getEntriesByName('nuvra:ready', 'mark')[0];
      return e ? performance.timeOrigin + e.startTime : null;
    },
  },
  floor: {
    exe: join(ROOT, 'build/nuvra_bench_floor'),
    // Pages loaded with setHtml show up as about:blank: told apart by their titles.
    isMain: ({ title }) => title === 'floor-main',
    readRender: firstContentfulPaint,
    // The floor's page is all content: once painted, it shows what it has to show.
    readReady: firstContentfulPaint,
  },
};

// One launch of `kind` on the folder `dir` (a fresh one, or the one a launch before used).
async function runOnce(kind, { idleMs, dir }) {
  const program = PROGRAMS[kind];
  await sleep(SETTLE_MS);
  const desktop = await startDesktop();
  const port = await freePort();
  const env = measuredEnv(desktop, dir, port);

  let output = '';
  let browser = null;
  const startedAt = Date.now();
  const proc = spawnGroup(program.exe, [], { env });
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));

  try {
    await waitFor(
      `the main document of ${kind} in DevTools`,
      async () => {
        if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode}`);
        const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        return list.some((t) => t.type === 'page' && program.isMain(t));
      },
      60000,
    );
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    let page = null;
    for (const p of await browser.pages()) {
      if (program.isMain({ url: p.url(), title: await p.title() })) page = p;
    }
    if (!page) throw new Error(`main document of ${kind} not found`);
    // Interval polling: requestAnimationFrame-based polling would itself wait for frames.
    const handle = await page.waitForFunction(program.readRender, { polling: 50, timeout: 60000 });
    const renderAt = await handle.jsonValue();
    const readyAt = await (await page.waitForFunction(program.readReady, { polling: 50, timeout: 60000 })).jsonValue();
    await browser.disconnect();
    browser = null;

    let memoryMb = null;
    let tree = [];
    let foreign = 0;
    if (idleMs > 0) {
      await sleep(Math.max(0, renderAt + idleMs - Date.now()));
      if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode} while idle`);
      tree = processTree(proc.pid).map((p) => ({ ...p, kb: pssKb(p.pid) }));
      memoryMb = tree.reduce((sum, p) => sum + p.kb, 0) / 1024;
      foreign = foreignWebEngineProcesses(tree.map((p) => p.pid));
    }
    return {
      renderMs: renderAt - startedAt,
      readyMs: readyAt - startedAt,
      memoryMb,
      tree,
      foreign,
    };
  } catch (e) {
    const x = desktop.xvfbExit() ? ` (Xvfb had ended: ${desktop.xvfbExit()})` : '';
    throw new Error(`${kind}: ${e.message}${x}\n--- output of ${kind} ---\n${output}`);
  } finally {
    try {
      await browser?.disconnect();
    } catch {}
    await killGroup(proc);
    await desktop.stop();
  }
}

// A first launch on a fresh folder (with the memory reading), then a second on the same one.
async function launchPair(kind, { idleMs }) {
  const dir = mkdtempSync(join(tmpdir(), `nuvra-bench-${kind}-`));
  try {
    const first = await runOnce(kind, { idleMs, dir });
    const second = await runOnce(kind, { idleMs: 0, dir });
    return { ...first, second };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A run that breaks (a display that died under it, say) is told and started again, twice at most.
async function measured(kind) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await launchPair(kind, { idleMs: IDLE_MS });
    } catch (e) {
      if (attempt === 3) throw e;
      console.log(`  ${kind} run failed, starting it again: ${e.message.split('\n')[0]}`);
    }
  }
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

function describeTree(tree) {
  const byRole = new Map();
  for (const p of tree) {
    const key = p.role || 'main process';
    byRole.set(key, [...(byRole.get(key) ?? []), p.kb / 1024]);
  }
  return [...byRole]
    .map(([key, mbs]) => {
      const sum = mbs.reduce((a, b) => a + b, 0).toFixed(1);
      return mbs.length === 1
        ? `${key} ${sum}`
        : `${key}×${mbs.length} ${sum} (${mbs.map((m) => m.toFixed(1)).join('+')})`;
    })
    .join(', ');
}

async function main() {
  for (const { exe } of Object.values(PROGRAMS)) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing: run make bench (scripts/run-bench.sh)`);
  }
  const t0 = Date.now();
  const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  // Other work on the machine moves the start-up times: the load average says how much there was.
  console.log(`startup bench: ${RUNS} runs each, idle ${IDLE_MS} ms before the memory reading; load ${load()}`);

  // One unmeasured start of each, so that neither pays alone for a cold file cache.
  for (const kind of ['app', 'floor']) {
    const r = await launchPair(kind, { idleMs: 0 });
    console.log(
      `  warm-up ${kind.padEnd(5)} first render ${r.renderMs.toFixed(0)} ms, ready ${r.readyMs.toFixed(0)} ms; ` +
        `second launch ready ${r.second.readyMs.toFixed(0)} ms`,
    );
  }

  const results = { app: [], floor: [] };
  for (let i = 1; i <= RUNS; i++) {
    for (const kind of ['app', 'floor']) {
      const r = await measured(kind);
      results[kind].push(r);
      console.log(
        `  run ${i} ${kind.padEnd(5)} first render ${r.renderMs.toFixed(0)} ms, ready ${r.readyMs.toFixed(0)} ms; ` +
          `second launch first render ${r.second.renderMs.toFixed(0)} ms, ready ${r.second.readyMs.toFixed(0)} ms; ` +
          `memory ${r.memoryMb.toFixed(1)} MB [${describeTree(r.tree)}]` +
          (r.foreign ? `; ${r.foreign} other web engine processes on the machine` : ''),
      );
    }
  }

  const figure = (name, pick, unit, digits, what = '') => {
    const value = median(results.app.map(pick));
    const floor = median(results.floor.map(pick));
    console.log(
      `BENCH ${name} value=${value.toFixed(digits)}${unit} floor=${floor.toFixed(digits)}${unit} ` +
        `ratio=${(value / floor).toFixed(2)} target=${TARGET}${what ? ` (${what})` : ''}`,
    );
  };
  figure('startup_first_render', (r) => r.renderMs, 'ms', 0, "first launch: the app's loading screen");
  figure('startup_ready', (r) => r.readyMs, 'ms', 0, 'first launch: the app usable, database created');
  figure('startup_ready_second', (r) => r.second.readyMs, 'ms', 0, 'second launch of the same data folder');
  figure('idle_memory_tree', (r) => r.memoryMb, 'MB', 1);
  // Pss divides shared pages among all the processes that map them, so other web engine
  // programs on the machine (another app under test, say) lower these readings.
  const foreign = [...results.app, ...results.floor].map((r) => r.foreign);
  const [fewest, most] = [Math.min(...foreign), Math.max(...foreign)];
  if (most > 0) {
    console.log(
      `  note: ${fewest === most ? most : `${fewest} to ${most}`} other web engine processes were running ` +
        'during the memory readings; Pss reads lower with them',
    );
    if (fewest !== most) {
      console.log(
        '  warning: their number changed between runs, so the memory figures are not comparable: ' +
          'run again on a quiet machine',
      );
    }
  }
  console.log(`startup bench took ${((Date.now() - t0) / 1000).toFixed(0)} s; load ${load()}`);
}

main().catch((e) => {
  console.error(e.stack ?? e.message);
  process.exit(1);
});
