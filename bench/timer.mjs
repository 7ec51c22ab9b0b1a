// Timer benchmark, two parts. Only reports; nothing fails on a figure.
//
//   node bench/timer.mjs [tick|cpu]     (both without an argument; after make build and
//                                        cmake --build build --target nuvra_bench_floor)
//
// tick — in the real app's main document (started by the e2e harness), an engine built with
// createTimerEngine on the window's own store and data layer, with a clock that moves one
// second per tick, runs a timer on a task bound to one program. It is fed a generated day
// of samples (long steady stretches in the task's program, a browser on Google Docs, a
// terminal, now and then the island) and each tick is timed next to a no-op handler called
// the same way, in the same loop. The window's own engine is unsubscribed from the real
// samples first: both would drive the one `timer` of the store.
// - timer_tick (µs): a tick (classification, the store update and its synchronous
//   subscribers, the writes queued), median over batches of BENCH_TICK_BATCH back-to-back
//   ticks (performance.now() is coarse in the page); the page gets a macrotask between
//   batches, where React renders and the write queue runs. The target is absolute: within
//   1 ms of the floor, printed as the time a tick must stay under (floor + 1 ms). A no-op
//   batch is far below the clock's step, so each floor batch runs 10,000 times over.
// - timer_segment_rows_hour (rows): time_segments rows inserted over an hour of the same
//   samples (3,600 ticks, an engine on a data layer that counts statements instead of
//   running them), against one row per change of kind, category or app plus the first.
//   Same for a steady hour (one program all along): timer_segment_rows_steady_hour.
//
// cpu — the idle CPU bench's machinery (bench/idle_cpu.mjs, bench/desktop.mjs): each program
// on its own display, settled BENCH_SETTLE_IDLE_MS (10 s), then the run time the scheduler
// counted for every thread of its whole process tree over BENCH_TIMER_CPU_MS (60 s),
// BENCH_TIMER_CPU_RUNS (3) runs of each, alternating (user + system clock ticks are printed
// beside it: at a fraction of a percent they mostly count which thread the tick struck):
// - timer: the app with a timer running on a task, the main window hidden (hide_main) and the
//   island shown as its document shows it (bench/island.mjs), the pointer away from it;
// - clock: the floor program with --clock --island-size 488x466: its main window hidden, an
//   island view of the island's size shown with a clock that changes its text once a second;
// - timer-hidden: the app as for timer, with the island turned off the user's way (the
//   setting island.enabled);
// - clock-hidden: the floor as for clock, with --hidden: no window shown, the clock still
//   running in the hidden island's page;
// - idle: the app with its main window hidden and no timer.
// - timer_cpu_tree (% of one core): timer against clock, both islands shown; target 1.2.
// - timer_cpu_hidden_tree (% of one core): timer-hidden against clock-hidden; target 1.2.
// - timer_cpu_idle_tree (% of one core): idle, beside clock-hidden; the target is absolute:
//   below 0.2 % of one core.
// DevTools is disconnected while measuring; the timer is checked to be still running after.

import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  AWAY,
  ISLAND,
  PILL,
  SHOW_ISLAND,
  alternateCpuRuns,
  appPage,
  load,
  median,
  cpuBetween,
  cpuTicks,
  isAppMain,
  islandShown,
  islandWindow,
  withProgram,
} from './desktop.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TICKS = Number(process.env.BENCH_TICKS ?? 3000);
const TICK_BATCH = Number(process.env.BENCH_TICK_BATCH ?? 10);
const TICK_MARGIN_MS = 1;
const CPU_RUNS = Number(process.env.BENCH_TIMER_CPU_RUNS ?? 3);
const WINDOW_MS = Number(process.env.BENCH_TIMER_CPU_MS ?? 60000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_IDLE_MS ?? 10000);
const CPU_TARGET = 1.2;
const IDLE_TARGET_PERCENT = 0.2;

const APP = join(ROOT, 'build/nuvra');
const FLOOR = join(ROOT, 'build/nuvra_bench_floor');

// ---------------------------------------------------------------------------------------
// tick

// In the page: the samples of a working day, generated the same way on every run.
const PAGE_SAMPLES = () => {
  const base = { isSelf: false, isIsland: false, idleMs: 0 };
  const KINDS = {
    program: { ...base, exe: '/usr/bin/gimp', title: 'logo.xcf-1.0 (RGB color 8-bit gamma) – GIMP' },
    docs: { ...base, exe: '/usr/lib/firefox-esr/firefox-esr', title: 'Briefing - Google Docs — Mozilla Firefox' },
    terminal: { ...base, exe: '/usr/bin/xterm', title: 'bash' },
    island: { exe: '/opt/nuvra/nuvra', title: 'Nuvra — ilha', isSelf: true, isIsland: true, idleMs: 0 },
  };
  let seed = 42;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  window.__benchTimer = {
    program: KINDS.program.exe,
    samples(n) {
      seed = 42;
      const out = [];
      while (out.length < n) {
        const r = random();
        const kind = r < 0.5 ? 'program' : r < 0.75 ? 'docs' : r < 0.95 ? 'terminal' : 'island';
        // Mostly steady: stretches of 20 s to 5 min; a look at the island is a few seconds.
        const length = kind === 'island' ? 2 + Math.floor(random() * 3) : 20 + Math.floor(random() * 280);
        for (let i = 0; i < length && out.length < n; i++) out.push(KINDS[kind]);
      }
      return out;
    },
    steady(n) {
      return Array.from({ length: n }, () => KINDS.program);
    },
  };
};

async function tickBench() {
  const { startApp, startDesktop: startTestDesktop } = await import('../tests/e2e/harness.mjs');
  const desktop = await startTestDesktop();
  const app = await startApp({ desktop });
  try {
    const page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true && window.nuvraTimer, {
      timeout: 30000,
    });
    await page.evaluate(PAGE_SAMPLES);
    const r = await page.evaluate(
      async ({ ticks, batch }) => {
        const { engine: windowEngine, createTimerEngine, data } = window.nuvraTimer;
        const store = window.nuvraStore;
        const b = window.__benchTimer;
        // Already subscribed, startTicking answers what unsubscribes the window's engine.
        windowEngine.startTicking(() => () => undefined)();
        const taskId = store
          .getState()
          .createTask({ title: 'Bench do cronômetro', programExe: b.program, countMode: 'program' });
        const samples = b.samples(ticks);

        // Resolution of the page's clock, for the reader of the figures.
        let resolution = Infinity;
        for (let i = 0, last = performance.now(); i < 2000; i++) {
          const t = performance.now();
          if (t > last) resolution = Math.min(resolution, t - last);
          last = t;
        }

        const fake = { now: Date.now() };
        const engine = createTimerEngine({ store, data, sampleNow: async () => samples[0], clock: () => fake.now });
        await engine.start(taskId);
        const noop = () => undefined;
        const timeBatch = (handler, from, repeat = 1) => {
          const start = fake.now;
          const t0 = performance.now();
          for (let k = 0; k < repeat; k++) {
            fake.now = start;
            for (let i = from; i < from + batch; i++) {
              fake.now += 1000;
              handler(samples[i]);
            }
          }
          return (performance.now() - t0) / batch / repeat;
        };
        // A no-op batch takes far less than the page clock's step: it runs NOOP_REPEAT times.
        const NOOP_REPEAT = 10000;
        const tickMs = [];
        const noopMs = [];
        for (let from = 0, round = 0; from + batch <= samples.length; from += batch, round++) {
          // The floor's clock moves too, so that both loops do the same work around the call.
          const saved = fake.now;
          if (round % 2) {
            noopMs.push(timeBatch(noop, from, NOOP_REPEAT));
            fake.now = saved;
            tickMs.push(timeBatch(engine.tick, from));
          } else {
            tickMs.push(timeBatch(engine.tick, from));
            const after = fake.now;
            fake.now = saved;
            noopMs.push(timeBatch(noop, from, NOOP_REPEAT));
            fake.now = after;
          }
          await new Promise((res) => setTimeout(res, 0));
        }
        engine.stop('manual');

        // An hour of ticks on a data layer that counts the statements instead of running them.
        const hour = (hourSamples) => {
          const counts = {};
          const counting = {
            exec: async (sql) => {
              const key = sql.split(' (')[0].split(' SET')[0];
              counts[key] = (counts[key] ?? 0) + 1;
              return [];
            },
            queueWrite: (job) => job(),
          };
          const clock = { now: fake.now + 3_600_000 };
          const e = createTimerEngine({
            store,
            data: counting,
            sampleNow: async () => hourSamples[0],
            clock: () => clock.now,
          });
          return e.start(taskId).then(() => {
            let changes = 0;
            const key = (t) => `${t.segKind}|${t.segCat}|${t.segApp}`;
            for (const sample of hourSamples) {
              const before = key(store.getState().timer);
              e.tick(sample);
              if (key(store.getState().timer) !== before) changes++;
              clock.now += 1000;
            }
            e.stop('manual');
            return { counts, changes };
          });
        };
        const mixed = await hour(b.samples(3600));
        const steady = await hour(b.steady(3600));
        return { tickMs, noopMs, resolution, mixed, steady, ticks: samples.length, noopRepeat: NOOP_REPEAT };
      },
      { ticks: TICKS, batch: TICK_BATCH },
    );
    const value = median(r.tickMs) * 1000;
    const floor = median(r.noopMs) * 1000;
    const us = (x) => `${x.toFixed(x < 1 ? 4 : 2)}us`;
    const mean = (xs) => (xs.reduce((a, b) => a + b, 0) / xs.length) * 1000;
    const ratio = floor > 0 ? (value / floor).toFixed(2) : 'inf';
    const sorted = [...r.tickMs].sort((a, b) => a - b).map((x) => x * 1000);
    // The target is a time (the floor and a margin), not a multiple of a near-zero floor.
    console.log(
      `BENCH timer_tick value=${us(value)} floor=${us(floor)} ratio=${ratio} target=${us(floor + TICK_MARGIN_MS * 1000)}`,
    );
    console.log(
      `  difference ${us(value - floor)} (target below ${TICK_MARGIN_MS * 1000}us); ${r.ticks} ticks in batches of ${TICK_BATCH}; ` +
        `per tick mean ${us(mean(r.tickMs))}, p90 of batches ${us(sorted[Math.floor(sorted.length * 0.9)])}, ` +
        `max ${us(sorted[sorted.length - 1])}; page clock step ${us(r.resolution * 1000)}; ` +
        `no-op batches run ${r.noopRepeat} times (mean ${us(mean(r.noopMs))})`,
    );
    for (const [name, h] of [
      ['timer_segment_rows_hour', r.mixed],
      ['timer_segment_rows_steady_hour', r.steady],
    ]) {
      const rows = h.counts['INSERT INTO time_segments'] ?? 0;
      const expected = h.changes + 1;
      console.log(
        `BENCH ${name} value=${rows}rows floor=${expected}rows ratio=${(rows / expected).toFixed(2)} target=1`,
      );
      const all = Object.entries(h.counts)
        .sort((a, b) => b[1] - a[1])
        .map(([k, n]) => `${k} ${n}`)
        .join(', ');
      console.log(`  ${h.changes} changes over 3600 ticks; all statements: ${all}`);
    }
  } finally {
    await app.stop();
    await desktop.stop();
  }
}

// ---------------------------------------------------------------------------------------
// cpu

const FLOOR_ISLAND = ['--clock', '--island-size', `${ISLAND.winW}x${ISLAND.winH}`];
const KINDS = {
  timer: { exe: APP, args: [], isMain: isAppMain, timer: true, island: true },
  clock: { exe: FLOOR, args: FLOOR_ISLAND, isMain: ({ title }) => title === 'floor-main', island: true },
  'timer-hidden': { exe: APP, args: [], isMain: isAppMain, timer: true, island: false },
  'clock-hidden': {
    exe: FLOOR,
    args: [...FLOOR_ISLAND, '--hidden'],
    isMain: ({ title }) => title === 'floor-main',
    island: false,
  },
  idle: { exe: APP, args: [], isMain: isAppMain, timer: false },
};
const isApp = (kind) => KINDS[kind].exe === APP;
const islandTitle = (kind) => (isApp(kind) ? undefined : 'floor island');

async function cpuOnce(kind) {
  const program = KINDS[kind];
  return withProgram(`timer-${kind}`, program, async ({ proc, port, desktop }) => {
    if (isApp(kind)) {
      const { browser, page } = await appPage(port);
      if (program.timer) {
        await page.evaluate(async () => {
          const id = window.nuvraStore.getState().createTask({ title: 'Bench do cronômetro', countMode: 'all' });
          await window.nuvraTimer.engine.start(id);
        });
      }
      if (program.island === true) await page.evaluate(SHOW_ISLAND, { island: ISLAND, pill: PILL });
      if (program.island === false)
        await page.evaluate(() => window.nuvraStore.getState().setSetting('island.enabled', false));
      await page.evaluate(() => window.nuvraBridge.invoke('hide_main'));
      browser.disconnect();
    }
    if (program.island) {
      await islandShown(desktop, islandTitle(kind));
      desktop.x11('xdotool', 'mousemove', ...AWAY);
    }
    await sleep(SETTLE_MS);
    const before = cpuTicks(proc.pid);
    const t0 = Date.now();
    await sleep(WINDOW_MS);
    const after = cpuTicks(proc.pid);
    const seconds = (Date.now() - t0) / 1000;
    if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode} while measured`);
    let state = '';
    if (isApp(kind)) {
      const { browser, page } = await appPage(port);
      const running = await page.evaluate(() => ({
        timer: window.nuvraStore.getState().timer !== null,
        hidden: document.visibilityState === 'hidden',
      }));
      browser.disconnect();
      state = ` timer ${running.timer ? 'running' : 'not running'}, document ${running.hidden ? 'hidden' : 'visible'},`;
    }
    // Each side's island checked at the end: the comparison holds only if both are as stated.
    const w = islandWindow(desktop, islandTitle(kind));
    state += ` island ${w?.mapped ? `shown ${w.width}x${w.height}` : 'not shown'};`;
    return { ...cpuBetween(before, after, seconds), state };
  });
}

async function cpuBench() {
  console.log(`timer cpu bench: ${CPU_RUNS} runs each, ${WINDOW_MS} ms measured after ${SETTLE_MS} ms; load ${load()}`);
  const results = await alternateCpuRuns(Object.keys(KINDS), CPU_RUNS, cpuOnce);
  const m = Object.fromEntries(Object.entries(results).map(([kind, xs]) => [kind, median(xs)]));
  const line = (name, value, floor, target, what) =>
    console.log(
      `BENCH ${name} value=${value.toFixed(2)}% floor=${floor.toFixed(2)}% ratio=${(value / floor).toFixed(2)} target=${target} (${what})`,
    );
  line('timer_cpu_tree', m.timer, m.clock, CPU_TARGET, 'islands shown');
  line('timer_cpu_hidden_tree', m['timer-hidden'], m['clock-hidden'], CPU_TARGET, 'islands hidden');
  line('timer_cpu_idle_tree', m.idle, m['clock-hidden'], `${IDLE_TARGET_PERCENT}%`, 'no timer; an absolute target');
  console.log(
    `  with no timer the app's tree ${m.idle < IDLE_TARGET_PERCENT ? 'stays below' : 'goes past'} ${IDLE_TARGET_PERCENT} % of one core; load ${load()}`,
  );
}

async function main() {
  const part = process.argv[2];
  for (const exe of part === 'tick' ? [APP] : [APP, FLOOR]) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing: run make bench (scripts/run-bench.sh)`);
  }
  console.log(`timer bench; load ${load()}`);
  if (!part || part === 'tick') await tickBench();
  if (!part || part === 'cpu') await cpuBench();
}

main().catch((e) => {
  console.error(e.stack ?? e.message);
  process.exit(1);
});
