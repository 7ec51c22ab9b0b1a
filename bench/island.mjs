// Island benchmarks: what the shown island costs the machine, its monitor pass, and how
// closely a dragged island follows the pointer. Only reports, never fails on a figure.
//
//   node bench/island.mjs            (all three parts; builds its native programs first)
//   node bench/island.mjs cpu | pass | drag
//
// cpu — the idle CPU bench's machinery (bench/desktop.mjs): each program on its own display,
// settled BENCH_SETTLE_IDLE_MS (10 s), then the run time the scheduler counted for every
// thread of its whole process tree over BENCH_ISLAND_CPU_MS (60 s), BENCH_ISLAND_CPU_RUNS (3)
// runs of each, alternating:
// - island: the app with a timer running, its main window hidden and the island shown the
//   way its document shows it (island_config with the island's measures, island_hit for the
//   pill at rest, island_show), the pointer away from it: the monitor pass runs every 30 ms;
// - clock: the floor program with --clock --island-size 488x466: main window hidden, an
//   island view of the island's size shown with a clock changing once a second.
// - island_cpu_tree (% of one core): island against clock; target 1.2.
//
// pass — build/nuvra_bench_island pass (bench/island/island_bench.cpp) on a display of its
// own with openbox and an xterm in front: island_pass (µs), the monitor pass on the real X11
// island window (a window of the bench's own stands for it) against the raw requests it makes,
// median over BENCH_ISLAND_PASSES (20,000) single calls of each; target 1.5.
//
// drag — the real app (the e2e harness) with the island shown; the main button pressed on the
// pill with xdotool, island_drag_start, then build/nuvra_bench_island drag moves the pointer
// BENCH_ISLAND_DRAG_MOVES (150) times per drag over BENCH_ISLAND_DRAGS (3) drags and times each
// move until the window's new position can be read:
// - island_drag_lag (ms): median lag against the drag loop's step, 8 ms; target 1.

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  AWAY,
  ISLAND,
  ISLAND_TITLE,
  PILL,
  SHOW_ISLAND,
  alternateCpuRuns,
  appPage,
  cpuBetween,
  cpuTicks,
  isAppMain,
  islandShown,
  islandWindow,
  startDesktop,
  waitFor,
  withProgram,
} from './desktop.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const APP = join(ROOT, 'build/nuvra');
const FLOOR = join(ROOT, 'build/nuvra_bench_floor');
const TOOL = join(ROOT, 'build/nuvra_bench_island');

const CPU_RUNS = Number(process.env.BENCH_ISLAND_CPU_RUNS ?? 3);
const WINDOW_MS = Number(process.env.BENCH_ISLAND_CPU_MS ?? 60000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_IDLE_MS ?? 10000);
const DRAGS = Number(process.env.BENCH_ISLAND_DRAGS ?? 3);
const DRAG_MOVES = Number(process.env.BENCH_ISLAND_DRAG_MOVES ?? 150);
const CPU_TARGET = 1.2;
const DRAG_STEP_MS = 8;

// ---------------------------------------------------------------------------------------
// cpu

const KINDS = {
  island: { exe: APP, args: [], isMain: isAppMain, island: ISLAND_TITLE },
  clock: {
    exe: FLOOR,
    args: ['--clock', '--island-size', `${ISLAND.winW}x${ISLAND.winH}`],
    isMain: ({ title }) => title === 'floor-main',
    island: 'floor island',
  },
};

async function cpuOnce(kind) {
  return withProgram(`island-${kind}`, KINDS[kind], async ({ proc, port, desktop }) => {
    if (kind === 'island') {
      const { browser, page } = await appPage(port);
      await page.evaluate(async () => {
        const id = window.nuvraStore.getState().createTask({ title: 'Bench da ilha', countMode: 'all' });
        await window.nuvraTimer.engine.start(id);
      });
      await page.evaluate(SHOW_ISLAND, { island: ISLAND, pill: PILL });
      await page.evaluate(() => window.nuvraBridge.invoke('hide_main'));
      browser.disconnect();
    }
    await islandShown(desktop, KINDS[kind].island);
    desktop.x11('xdotool', 'mousemove', ...AWAY);
    await sleep(SETTLE_MS);
    const before = cpuTicks(proc.pid);
    const t0 = Date.now();
    await sleep(WINDOW_MS);
    const after = cpuTicks(proc.pid);
    const seconds = (Date.now() - t0) / 1000;
    if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode} while measured`);
    let state = '';
    if (kind === 'island') {
      const { browser, page } = await appPage(port);
      const running = await page.evaluate(() => ({
        timer: window.nuvraStore.getState().timer !== null,
        hidden: document.visibilityState === 'hidden',
      }));
      browser.disconnect();
      state = ` timer ${running.timer ? 'running' : 'not running'}, main document ${running.hidden ? 'hidden' : 'visible'},`;
    }
    const w = islandWindow(desktop, KINDS[kind].island);
    state += ` island ${w?.mapped ? `shown ${w.width}x${w.height} at ${w.x},${w.y}` : 'not shown'};`;
    return { ...cpuBetween(before, after, seconds), state };
  });
}

async function cpuBench() {
  console.log(
    `island cpu bench: ${CPU_RUNS} runs each, ${WINDOW_MS} ms measured after ${SETTLE_MS} ms; load ${load()}`,
  );
  const results = await alternateCpuRuns(['island', 'clock'], CPU_RUNS, cpuOnce);
  const value = median(results.island);
  const floor = median(results.clock);
  console.log(
    `BENCH island_cpu_tree value=${value.toFixed(2)}% floor=${floor.toFixed(2)}% ratio=${(value / floor).toFixed(2)} target=${CPU_TARGET}`,
  );
  console.log(`  load ${load()}`);
}

// ---------------------------------------------------------------------------------------
// pass

async function passBench() {
  const desktop = await startDesktop();
  try {
    // A program in front, as on a working desktop: the pass reads which window that is.
    desktop.spawnClient('xterm', '-T', 'Proposta — cliente');
    const front = await waitFor(
      'o xterm na frente',
      () => desktop.x11('xdotool', 'search', '--onlyvisible', '--name', '^Proposta').trim().split('\n')[0],
    );
    desktop.x11('xdotool', 'windowactivate', '--sync', front);
    console.log(`island pass bench; load ${load()}`);
    process.stdout.write(execFileSync(TOOL, ['pass'], { env: desktop.env, encoding: 'utf8' }));
  } finally {
    await desktop.stop();
  }
}

// ---------------------------------------------------------------------------------------
// drag

async function dragBench() {
  const { startApp } = await import('../tests/e2e/harness.mjs');
  const app = await startApp();
  const x11 = (...args) => app.desktop.x11(...args);
  try {
    const page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 30000 });
    await page.evaluate(SHOW_ISLAND, { island: ISLAND, pill: PILL });
    await islandShown(app.desktop);
    console.log(`island drag bench: ${DRAGS} drags of ${DRAG_MOVES} moves; load ${load()}`);
    const lags = [];
    let timeouts = 0;
    for (let i = 1; i <= DRAGS; i++) {
      const w = islandWindow(app.desktop);
      // Just inside the pill's top edge, in the middle: over the pill in every shape and on
      // none of its buttons (a press and release on one would click it).
      const at = [w.x + ISLAND.winW / 2, w.y + PILL.y + 4].map(String);
      x11('xdotool', 'mousemove', ...at);
      await sleep(300); // the monitor's next passes: hover, the pill takes the press
      x11('xdotool', 'mousedown', '1');
      let out;
      try {
        await app.invoke('island_drag_start');
        out = execFileSync(TOOL, ['drag', w.id, String(DRAG_MOVES)], { env: app.env, encoding: 'utf8' });
      } finally {
        x11('xdotool', 'mouseup', '1');
      }
      const lines = out.trim().split('\n');
      const these = lines.filter((l) => l !== 'timeout').map(Number);
      timeouts += lines.length - these.length;
      lags.push(...these);
      const end = islandWindow(app.desktop);
      const followed = these.length
        ? `median ${median(these).toFixed(2)} ms, max ${Math.max(...these).toFixed(2)} ms`
        : 'no move followed';
      console.log(
        `  drag ${i}: from ${w.x},${w.y} to ${end.x},${end.y}; ${followed}, ` +
          `${lines.length - these.length} moves not followed within 500 ms`,
      );
      await sleep(500); // the drag comes to rest and reports where
    }
    if (!lags.length) throw new Error('the island followed none of the moves');
    const value = median(lags);
    const sorted = [...lags].sort((a, b) => a - b);
    console.log(
      `BENCH island_drag_lag value=${value.toFixed(2)}ms floor=${DRAG_STEP_MS}ms ratio=${(value / DRAG_STEP_MS).toFixed(2)} target=1`,
    );
    console.log(
      `  ${lags.length} moves; p90 ${sorted[Math.floor(sorted.length * 0.9)].toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms; ` +
        `${timeouts} not followed; load ${load()}`,
    );
  } finally {
    await app.stop();
  }
}

async function main() {
  const part = process.argv[2];
  if (part && !['cpu', 'pass', 'drag'].includes(part)) throw new Error(`unknown part ${part}: cpu, pass or drag`);
  execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_island', 'nuvra_bench_floor'], {
    stdio: 'inherit',
  });
  for (const exe of [APP, FLOOR, TOOL]) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing: run make bench (scripts/run-bench.sh)`);
  }
  if (!part || part === 'pass') await passBench();
  if (!part || part === 'drag') await dragBench();
  if (!part || part === 'cpu') await cpuBench();
}

main().catch((e) => {
  console.error(e.stack ?? e.message);
  process.exit(1);
});
