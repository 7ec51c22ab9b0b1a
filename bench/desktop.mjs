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

/** An X display with a window manager and a private session bus, in a temporary folder. */
export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-bench-desk-'));
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);

  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const displayNum = await new Promise((res, rej) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) res(text.trim());
    });
    xvfb.once('exit', (code) => rej(new Error(`Xvfb exited with ${code}`)));
  });
  const display = `:${displayNum}`;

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

/** Proportional set size (Pss) of one process in kB, from /proc/<pid>/smaps_rollup; 0 if gone. */
export function pssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
