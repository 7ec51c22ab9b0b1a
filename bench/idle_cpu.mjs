// Idle CPU benchmark: the real app (build/nuvra), with its sampler and island monitor running,
// against the floor program (build/nuvra_bench_floor) with the same two windows and nothing
// running behind them. Each run gets its own X display, session bus and temporary folders;
// app and floor runs alternate. Only reports, never fails on a figure.
//
//   node bench/idle_cpu.mjs      (scripts/run-bench.sh builds both programs first)
//   BENCH_IDLE_CPU_RUNS=1 BENCH_IDLE_CPU_MS=20000 node bench/idle_cpu.mjs
//
// Figure, median over the runs:
// - idle_cpu_tree (% of one core): CPU time (the scheduler's run time of every thread,
//   /proc/<pid>/task/*/schedstat; clock ticks printed beside it) of the program and all its
//   descendants over BENCH_IDLE_CPU_MS (60 s), from BENCH_SETTLE_IDLE_MS (10 s)
//   after the main document appeared. The target is absolute: below 1 % of one core.

import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { cpuBetween, cpuTicks, withProgram } from './desktop.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const RUNS = Number(process.env.BENCH_IDLE_CPU_RUNS ?? 3);
const WINDOW_MS = Number(process.env.BENCH_IDLE_CPU_MS ?? 60000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_IDLE_MS ?? 10000);
const TARGET_PERCENT = 1;

const PROGRAMS = {
  app: { exe: join(ROOT, 'build/nuvra'), isMain: ({ url }) => url.startsWith('nuvra') && url.endsWith('/index.html') },
  floor: { exe: join(ROOT, 'build/nuvra_bench_floor'), isMain: ({ title }) => title === 'floor-main' },
};

async function runOnce(kind) {
  return withProgram(kind, PROGRAMS[kind], async ({ proc }) => {
    await sleep(SETTLE_MS);
    const before = cpuTicks(proc.pid);
    const t0 = Date.now();
    await sleep(WINDOW_MS);
    const after = cpuTicks(proc.pid);
    if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode} while idle`);
    return cpuBetween(before, after, (Date.now() - t0) / 1000);
  });
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

async function main() {
  for (const { exe } of Object.values(PROGRAMS)) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing: run make bench (scripts/run-bench.sh)`);
  }
  const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`idle cpu bench: ${RUNS} runs each, ${WINDOW_MS} ms measured after ${SETTLE_MS} ms; load ${load()}`);
  const results = { app: [], floor: [] };
  for (let i = 1; i <= RUNS; i++) {
    for (const kind of ['app', 'floor']) {
      const r = await runOnce(kind);
      results[kind].push(r.precise);
      console.log(
        `  run ${i} ${kind.padEnd(5)} ${r.precise.toFixed(2)} % of one core (${r.percent.toFixed(2)} % in clock ticks) over ${r.processes} processes [${r.split}]`,
      );
    }
  }
  const value = median(results.app);
  const floor = median(results.floor);
  console.log(
    `BENCH idle_cpu_tree value=${value.toFixed(2)}% floor=${floor.toFixed(2)}% ` +
      `ratio=${(value / floor).toFixed(2)} target=${TARGET_PERCENT}%`,
  );
  console.log(
    `  the app's tree ${value < TARGET_PERCENT ? 'stays below' : 'goes past'} ${TARGET_PERCENT} % of one core; load ${load()}`,
  );
}

main().catch((e) => {
  console.error(e.stack ?? e.message);
  process.exit(1);
});
