// Measurement helpers for the benchmarks: the environment a measured program runs in, the
// process tree under a pid, its memory and CPU. Displays, process groups and ports come from
// the launcher the end-to-end tests use (tests/support/launch.mjs).

import { mkdtempSync, rmSync, readdirSync, readFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { freePort, killGroup, programEnv, spawnGroup, startDesktop, waitFor } from '../tests/support/launch.mjs';

export { freePort, killGroup, spawnGroup, startDesktop, waitFor };

/**
 * The environment a measured program runs in: the launcher's, with the same web-engine
 * settings for the app and the floor (as root, without a GPU), so both pay the same. Both
 * programs then make the app's own choices for the machine (platform's
 * prepareWebEngineEnvironment: Qt's software drawing without a GPU, the language).
 */
export function measuredEnv(desktop, dir, port) {
  return {
    ...programEnv(desktop, { dir, port }),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
  };
}

/** Every process whose parent chain leads to `root` (root included): [{pid, name, role}]. */
export function processTree(root) {
  const children = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // pid (comm) state ppid ...: comm may hold spaces and parentheses, so split at the last ')'.
    const close = stat.lastIndexOf(')');
    const name = stat.slice(stat.indexOf('(') + 1, close);
    const ppid = Number(stat.slice(close + 2).split(' ')[1]);
    const pid = Number(entry);
    names.set(pid, name);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    if (!names.has(pid)) continue;
    out.push({ pid, name: names.get(pid), role: roleOf(pid) });
    queue.push(...(children.get(pid) ?? []));
  }
  return out;
}

// A web engine helper's role (--type=renderer, zygote, utility...), '' for the program itself.
function roleOf(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=(\S+)/);
    return m ? m[1] : '';
  } catch {
    return '';
  }
}

/**
 * How many processes outside `ours` (pids) map Qt's web engine library. Pss divides each
 * shared page among every process that maps it, so such programs (another app under test,
 * say) lower the Pss figures of both programs measured here.
 */
export function foreignWebEngineProcesses(ours) {
  const mine = new Set([...ours, process.pid]);
  let n = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || mine.has(Number(entry))) continue;
    try {
      if (readFileSync(`/proc/${entry}/maps`, 'utf8').includes('libQt6WebEngineCore')) n++;
    } catch {}
  }
  return n;
}

/** Proportional set size (Pss) of one process in kB, from /proc/<pid>/smaps_rollup; 0 if gone. */
export function pssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const CLOCK_TICKS = 100; // USER_HZ on Linux

// The scheduler's own count of the time each thread ran, in ns: Map tid → ns
// (/proc/<pid>/task/*/schedstat).
function runNs(pid) {
  const out = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      out.set(tid, Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]));
    } catch {} // the thread ended meanwhile
  }
  return out;
}

/**
 * The CPU of each process of the tree: Map pid → {ticks, ns, role}. `ticks` is utime + stime
 * in clock ticks; `ns` what the scheduler counted as run time of each thread, in ns. Ticks
 * charge a whole tick to whichever thread runs when it strikes: a program that wakes for a
 * few microseconds at a time, on timers that fire on those same ticks, reads far from its
 * real use there, and a machine with no schedstat reads 0 ns.
 */
export function cpuTicks(root) {
  const out = new Map();
  for (const { pid, role } of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, { ticks: Number(fields[11]) + Number(fields[12]), ns: runNs(pid), role: role || 'main process' });
    } catch {}
  }
  return out;
}

/**
 * The CPU a tree used between two cpuTicks readings, % of one core: `percent` from ticks,
 * `precise` from the scheduler's run time, and the split by process role (precise).
 */
export function cpuBetween(before, after, seconds) {
  let ticks = 0;
  let ns = 0;
  const byRole = new Map();
  for (const [pid, { ticks: t, ns: threads, role }] of after) {
    const prev = before.get(pid);
    ticks += t - (prev?.ticks ?? 0);
    // Thread by thread: a thread that ended in between takes its time with it, and must
    // not take it off the others'. What it ran in the window is lost (a worker or two).
    let used = 0;
    for (const [tid, n] of threads) used += n - (prev?.ns.get(tid) ?? 0);
    ns += used;
    byRole.set(role, (byRole.get(role) ?? 0) + used);
  }
  const fromNs = (n) => (n / 1e9 / seconds) * 100;
  const split = [...byRole].map(([role, n]) => `${role} ${fromNs(n).toFixed(2)}`).join(', ');
  return { percent: (ticks / CLOCK_TICKS / seconds) * 100, precise: fromNs(ns), processes: after.size, split };
}

/**
 * Starts `program` ({exe, args, isMain(target)}) on a desktop of its own, waits for its main
 * document to appear in the DevTools list, runs `measure({proc, port, desktop})` and tears
 * everything down. A failure carries the program's output.
 */
export async function withProgram(kind, program, measure) {
  const desktop = await startDesktop();
  const dir = mkdtempSync(join(tmpdir(), `nuvra-bench-${kind}-`));
  const port = await freePort();
  const proc = spawnGroup(program.exe, program.args ?? [], { env: measuredEnv(desktop, dir, port) });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  try {
    await waitFor(
      `the main document of ${kind}`,
      async () => {
        if (proc.exitCode !== null) throw new Error(`${kind} exited with ${proc.exitCode}`);
        const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        return list.some((t) => t.type === 'page' && program.isMain(t));
      },
      60000,
    );
    return await measure({ proc, port, desktop });
  } catch (e) {
    throw new Error(`${kind}: ${e.message}\n--- output of ${kind} ---\n${output}`);
  } finally {
    await killGroup(proc);
    await desktop.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Runs `once(kind)` for each kind in turn, `runs` times over, and answers the precise CPU
 * figures by kind. A display that dies under a run (a busy machine) gets one more try.
 */
export async function alternateCpuRuns(kinds, runs, once) {
  const width = Math.max(...kinds.map((k) => k.length));
  const results = Object.fromEntries(kinds.map((k) => [k, []]));
  for (let i = 1; i <= runs; i++) {
    for (const kind of kinds) {
      let r;
      for (let attempt = 0; ; attempt++) {
        try {
          r = await once(kind);
          break;
        } catch (e) {
          if (attempt >= 1) throw e;
          console.log(`  run ${i} ${kind} broke, again: ${e.message.split('\n')[0]}`);
        }
      }
      results[kind].push(r.precise);
      console.log(
        `  run ${i} ${kind.padEnd(width)} ${r.precise.toFixed(2)} % of one core (${r.percent.toFixed(2)} % in clock ticks) over ${r.processes} processes;${r.state} [${r.split}]`,
      );
    }
  }
  return results;
}

// The island as the app's island document shows it (bench/island.mjs, bench/timer.mjs).

// What the island document sends on load: the window and its visible panel, and the pill
// at rest (212×36, centred, 12 px below the window's top).
export const ISLAND = { winW: 488, winH: 466, padTop: 12, maxW: 372, maxH: 166 };
export const PILL = { x: (ISLAND.winW - 212) / 2, y: ISLAND.padTop, width: 212, height: 36 };
export const ISLAND_TITLE = 'Nuvra — ilha';
// Somewhere on a 1600×1000 screen far from the island at the top centre.
export const AWAY = ['100', '900'];

/** In the main document: the island shown as its document shows it. */
export const SHOW_ISLAND = async ({ island, pill }) => {
  const b = window.nuvraBridge;
  await b.invoke('island_config', island);
  await b.invoke('island_hit', { ...pill, full: false, resync: true });
  await b.invoke('island_show', { show: true });
};

/**
 * A program's top-level X window with this title (the app's island by default; the
 * toolkit's helper windows carry no class): {id, mapped, x, y, width, height}, or null.
 */
export function islandWindow(desktop, title = ISLAND_TITLE) {
  const tree = desktop.x11('xwininfo', '-root', '-tree');
  for (const line of tree.split('\n')) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)": \("[^"]*" "[^"]*"\)/);
    if (!m || m[2] !== title) continue;
    const info = desktop.x11('xwininfo', '-id', m[1]);
    const n = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    return {
      id: m[1],
      mapped: info.includes('Map State: IsViewable'),
      x: n('Absolute upper-left X'),
      y: n('Absolute upper-left Y'),
      width: n('Width'),
      height: n('Height'),
    };
  }
  return null;
}

export const islandShown = (desktop, title) =>
  waitFor('a ilha visível no tamanho dela', () => {
    const w = islandWindow(desktop, title);
    return w?.mapped && w.width === ISLAND.winW && w.height === ISLAND.winH ? w : null;
  });

export const isAppMain = ({ url }) => url.startsWith('nuvra') && url.endsWith('/index.html');

/** The app's main document through DevTools; the caller disconnects. */
export async function appPage(port) {
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  const page = (await browser.pages()).find((p) => isAppMain({ url: p.url() }));
  if (!page) throw new Error('the main document is not among the pages');
  await page.waitForFunction(() => window.nuvraStore?.getState().ready === true && window.nuvraTimer, {
    timeout: 30000,
  });
  return { browser, page };
}

/** The middle value; the mean of the two middle ones for an even count. */
/** The value below which the share `q` of the values lie (the p95 is quantile(xs, 0.95)). */
export const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

/** The machine's load averages, for the lines that tell under what load a figure was taken. */
export const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(' ');

/** Self and total time per function over a CPU profile: [{key, frame, self, total}]. */
export function functionTimes(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const keyOf = (cf) => `${cf.functionName || '(anonymous)'}|${cf.url}|${cf.lineNumber}|${cf.columnNumber}`;
  const rows = new Map();
  const row = (cf) => {
    const k = keyOf(cf);
    if (!rows.has(k)) rows.set(k, { key: k, frame: cf, self: 0, total: 0 });
    return rows.get(k);
  };
  const { samples, timeDeltas } = profile;
  for (let i = 0; i < samples.length; i++) {
    // A sample stands for the time until the next one.
    const dt = (timeDeltas[i + 1] ?? 0) / 1000;
    let id = samples[i];
    row(byId.get(id).callFrame).self += dt;
    const seen = new Set();
    for (; id != null; id = parent.get(id)) {
      const r = row(byId.get(id).callFrame);
      if (seen.has(r.key)) continue;
      seen.add(r.key);
      r.total += dt;
    }
  }
  return [...rows.values()];
}

// Samples of a thread with nothing to do; "(program)" is the engine's own native work
// (editing, style, layout) with no script on the stack, and counts as busy.
export const IDLE = new Set(['(idle)', '(root)']);

/** The first 90 characters of a profiled function's source (minified names say little). */
export async function sourceOf(cdp, frame, cache) {
  if (!frame.scriptId || frame.scriptId === '0') return '';
  if (!cache.has(frame.scriptId))
    cache.set(
      frame.scriptId,
      await cdp
        .send('Debugger.getScriptSource', { scriptId: frame.scriptId })
        .then((r) => r.scriptSource.split('\n'))
        .catch(() => []),
    );
  const line = cache.get(frame.scriptId)[frame.lineNumber] ?? '';
  return line.slice(frame.columnNumber, frame.columnNumber + 90).replace(/\s+/g, ' ');
}

/**
 * Prints the CPU profiles of both sides (`functionTimes` rows) per unit of work: how long the
 * main thread was busy, the app's functions with the most self time, and the app's own chunk's
 * functions by total time. `cdp` has the debugger enabled, for the sources.
 */
export async function printProfiles(cdp, { app, floor }, { heading, count, unit, selfRows = 14, totalRows = 16 }) {
  const per = (x) => (x / count).toFixed(2);
  const busy = (rows) => rows.filter((r) => !IDLE.has(r.frame.functionName)).reduce((a, r) => a + r.self, 0);
  const self = (rows, name) => rows.find((r) => r.frame.functionName === name)?.self ?? 0;
  const line = (rows) =>
    `${per(busy(rows))} ms (native work with no script on the stack ${per(self(rows, '(program)'))}, GC ${per(self(rows, '(garbage collector)'))})`;
  console.log(`# ${heading}: the main thread busy per ${unit}: app ${line(app)}, floor ${line(floor)}`);
  const cache = new Map();
  const where = (f) => (f.url ? `${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}` : 'native');
  const name = (f) => f.functionName || '(anonymous)';
  console.log(`# app, most self time per ${unit}:`);
  for (const r of app
    .filter((r) => !IDLE.has(r.frame.functionName))
    .sort((a, b) => b.self - a.self)
    .slice(0, selfRows))
    console.log(
      `#   ${per(r.self)} ms self, ${per(r.total)} ms total  ${name(r.frame)} [${where(r.frame)}] ${await sourceOf(cdp, r.frame, cache)}`,
    );
  // The app's own code is the main document's chunk; React and the other libraries share another.
  console.log(`# app, the main chunk's functions by total time per ${unit}:`);
  for (const r of app
    .filter((r) => /\/main-[^/]*\.js$/.test(r.frame.url))
    .sort((a, b) => b.total - a.total)
    .slice(0, totalRows))
    console.log(
      `#   ${per(r.total)} ms total, ${per(r.self)} ms self  ${name(r.frame)} [${where(r.frame)}] ${await sourceOf(cdp, r.frame, cache)}`,
    );
}
