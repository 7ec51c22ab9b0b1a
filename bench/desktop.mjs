// Small process helpers for the benchmarks: an X display with a window manager and a
// private session bus (Xvfb + openbox + dbus-daemon), process groups, and the process
// tree under a pid. Kept in bench/ so the benchmark does not move with the test harness.

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, chmodSync, existsSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.once('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

export async function waitFor(what, probe, timeoutMs = 20000, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/**
 * The environment a measured program runs in: its own display and bus, fresh home and data
 * folders under `dir`, and the same web-engine settings for the app and the floor (as root,
 * without a GPU), with DevTools on `port`.
 */
export function programEnv(desktop, dir, port) {
  return {
    ...desktop.env,
    NUVRA_DATA_DIR: join(dir, 'data'),
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'xdg-data'),
    XDG_CONFIG_HOME: join(dir, 'xdg-config'),
    XDG_CACHE_HOME: join(dir, 'xdg-cache'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
}

/** Starts a program in its own process group, so killGroup ends everything it spawned. */
export function spawnGroup(cmd, args, opts = {}) {
  return spawn(cmd, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...opts });
}

export async function killGroup(child, graceMs = 3000) {
  if (!child) return;
  const running = child.exitCode === null && child.signalCode === null;
  const exited = running ? new Promise((r) => child.once('exit', r)) : Promise.resolve();
  const signal = (sig) => {
    try {
      process.kill(-child.pid, sig);
    } catch {}
  };
  // The group may outlive its leader (a helper that was still shutting down): signal it anyway.
  signal('SIGTERM');
  const done = await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)]);
  if (!done) signal('SIGKILL');
  await exited;
  signal('SIGKILL');
}

// Display numbers are drawn from a high range rather than the lowest free one (-displayfd),
// which test runs on the same machine take: two servers on one number steal each other's
// socket. A number whose lock or socket exists is passed over; a server that finds one
// taken anyway exits at once and another number is tried.
async function startXvfb() {
  for (let attempt = 0; attempt < 20; attempt++) {
    const n = 300 + Math.floor(Math.random() * 600);
    if (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      detached: true,
      stdio: ['ignore', 'ignore', 'ignore'],
    });
    let exited = null;
    xvfb.once('exit', (code, signal) => (exited = signal ?? `code ${code}`));
    try {
      await waitFor(`Xvfb on :${n}`, () => {
        if (exited) throw new Error('exited');
        return existsSync(`/tmp/.X11-unix/X${n}`) && existsSync(`/tmp/.X${n}-lock`);
      });
      await sleep(50);
      if (!exited) return { xvfb, display: `:${n}`, xvfbExit: () => exited };
    } catch {}
    await killGroup(xvfb);
  }
  throw new Error('no free X display found');
}

/** An X display with a window manager and a private session bus, in a temporary folder. */
export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-bench-desk-'));
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);

  const { xvfb, display, xvfbExit } = await startXvfb();

  const bus = `unix:path=${join(runtime, 'bus')}`;
  const dbus = spawnGroup('dbus-daemon', ['--session', '--nofork', `--address=${bus}`]);
  await waitFor('the D-Bus session bus', () => existsSync(join(runtime, 'bus')));

  const env = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: bus };
  delete env.WAYLAND_DISPLAY;
  const openbox = spawnGroup('openbox', ['--sm-disable'], { env });
  await waitFor('the window manager', () =>
    execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' }).includes('window id'),
  );

  return {
    display,
    env,
    dir,
    /** How Xvfb ended, or null while it runs: for the error report should a display die. */
    xvfbExit,
    async stop() {
      await killGroup(openbox);
      await killGroup(dbus);
      await killGroup(xvfb);
      rmSync(dir, { recursive: true, force: true });
    },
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
 * document to appear in the DevTools list, runs `measure({proc, port})` and tears everything
 * down. A failure carries the program's output.
 */
export async function withProgram(kind, program, measure) {
  const desktop = await startDesktop();
  const dir = mkdtempSync(join(tmpdir(), `nuvra-bench-${kind}-`));
  const port = await freePort();
  const proc = spawnGroup(program.exe, program.args ?? [], { env: programEnv(desktop, dir, port) });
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
    return await measure({ proc, port });
  } catch (e) {
    throw new Error(`${kind}: ${e.message}\n--- output of ${kind} ---\n${output}`);
  } finally {
    await killGroup(proc);
    await desktop.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}
