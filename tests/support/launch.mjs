// The one launcher of real programs under a private X display, shared by the end-to-end
// tests and the benchmarks: free ports, process groups, the desktop (Xvfb or Xorg, openbox, a
// session bus, optionally a tray host and a notification server) and the environment a
// program of ours starts in.

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, chmodSync, existsSync, writeFileSync } from 'node:fs';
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

/** Polls `probe` until it answers something truthy; returns it. The error names the last failure. */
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
  throw new Error(`tempo esgotado esperando ${what}${last ? `: ${last.message}` : ''}`);
}

/** Starts a program in its own process group, so killGroup ends everything it spawned (the
 * web engine's helpers, a D-Bus daemon started on demand). */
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

/**
 * The environment a program of ours starts in on `desktop`: fresh home and XDG folders
 * under `dir` (the real user's desktop files stay untouched), its data in `dataDir`, and
 * the DevTools endpoint on `port`.
 */
export function programEnv(desktop, { dir, dataDir = join(dir, 'data'), port }) {
  return {
    ...desktop.env,
    NUVRA_DATA_DIR: dataDir,
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'xdg-data'),
    XDG_CONFIG_HOME: join(dir, 'xdg-config'),
    XDG_CACHE_HOME: join(dir, 'xdg-cache'),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
}

/** openbox on the display, once it has taken over the screen (one retry if it dies early). */
async function startWindowManager(env) {
  let lastOutput = '';
  for (let attempt = 0; attempt < 2; attempt++) {
    const wm = spawnGroup('openbox', ['--sm-disable'], { env });
    let output = '';
    wm.stdout.on('data', (d) => (output += d));
    wm.stderr.on('data', (d) => (output += d));
    try {
      await waitFor('o gerenciador de janelas', () => {
        if (wm.exitCode !== null || wm.signalCode !== null) throw new Error(`openbox saiu: ${output}`);
        const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' });
        return out.includes('window id');
      });
      return wm;
    } catch (e) {
      lastOutput = `${e.message}`;
      await killGroup(wm);
    }
  }
  throw new Error(`o gerenciador de janelas não subiu: ${lastOutput}`);
}

// The dummy video driver's screen: room for a few monitors side by side, and a monitor
// description loose enough to accept every mode the driver lists.
const DUMMY_CONFIG = `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4000 2000
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
`;

/** The X server on a free display number, which it writes to fd 3 once it accepts clients. */
async function startXServer(dir, monitors) {
  let cmd = 'Xvfb';
  let args = ['-screen', '0', '1600x1000x24'];
  if (monitors) {
    // Xvfb has a single RandR monitor; Xorg's dummy driver has sixteen outputs to plug.
    const config = join(dir, 'xorg.conf');
    writeFileSync(config, DUMMY_CONFIG);
    cmd = 'Xorg';
    args = ['-config', config, '-noreset', '-logfile', join(dir, 'xorg.log'), '-sharevts', '-novtswitch'];
  }
  const server = spawn(cmd, ['-displayfd', '3', '-nolisten', 'tcp', ...args], {
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  server.stderr.on('data', (d) => (errors = (errors + d).slice(-4000)));
  const displayNum = await new Promise((res, rej) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) res(text.trim());
    });
    server.once('error', (e) => rej(new Error(`${cmd} não iniciou: ${e.message}`)));
    server.once('exit', (code) => rej(new Error(`${cmd} saiu com ${code}: ${errors}`)));
  });
  return { server, display: `:${displayNum}` };
}

/** Xorg with the dummy driver needs root here (it opens the console). */
export const canRunMonitors = () => process.getuid?.() === 0;

/**
 * An X display with a window manager, and a private session bus. Shared by the apps it
 * hosts. With `tray: true` a tray host (trayer, an XEmbed tray) runs too; with
 * `notifications: true` a notification server (dunst); with `activation: false` the bus
 * starts no service on demand (a desktop without, say, a notification server); with
 * `windowManager: false` there is no window manager (no `_NET_ACTIVE_WINDOW`). With
 * `monitors: true` the display is Xorg's dummy driver (root only), whose outputs are plugged,
 * unplugged and resized at run time through `desktop.monitors`; it starts with DUMMY0 alone,
 * primary, at 1920×1080.
 */
export async function startDesktop({
  tray = false,
  notifications = false,
  activation = true,
  windowManager = true,
  monitors = false,
} = {}) {
  if (monitors && !canRunMonitors()) throw new Error('o Xorg com o driver dummy precisa de root');
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-desk-'));
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);

  const { server: xserver, display } = await startXServer(dir, monitors);

  const bus = `unix:path=${join(runtime, 'bus')}`;
  const busArgs = ['--nofork', `--address=${bus}`];
  if (activation) {
    busArgs.unshift('--session');
  } else {
    const config = join(dir, 'bus.conf');
    writeFileSync(
      config,
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>${bus}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`,
    );
    busArgs.unshift(`--config-file=${config}`);
  }
  const dbus = spawnGroup('dbus-daemon', busArgs, { stdio: 'ignore' });
  await waitFor('o barramento D-Bus', () => existsSync(join(runtime, 'bus')));

  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: bus,
  };
  delete env.WAYLAND_DISPLAY;

  const xrandr = (...args) => execFileSync('xrandr', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  // The dummy driver starts DUMMY0 at its largest mode; a common size is closer to a desk.
  if (monitors) xrandr('--output', 'DUMMY0', '--mode', '1920x1080', '--primary');
  const openbox = windowManager ? await startWindowManager(env) : null;

  const clients = [];
  let trayer = null;
  if (tray) {
    trayer = spawnGroup('trayer', ['--edge', 'top', '--align', 'right', '--width', '10'], { env, stdio: 'ignore' });
    await waitFor('a bandeja (trayer)', () => {
      const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' });
      const owner = execFileSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8' });
      return out && owner.includes('"panel": ("panel" "trayer")');
    });
  }

  let dunst = null;
  if (notifications) {
    // A real notification server on the private bus.
    dunst = spawnGroup('dunst', [], { env, stdio: 'ignore' });
    await waitFor('o servidor de notificações', () => {
      try {
        execFileSync('dunstctl', ['count'], { env, stdio: 'ignore' });
        return true;
      } catch {
        return false;
      }
    });
  }

  return {
    display,
    env,
    dir,
    /** The dummy driver's outputs (with `monitors: true`); RandR applies each change before it answers. */
    monitors: monitors
      ? {
          /** Plugs `output` at `mode` (one of the driver's, "1280x1024") right of `rightOf`. */
          plug(output = 'DUMMY1', mode = '1280x1024', rightOf = 'DUMMY0') {
            xrandr('--addmode', output, mode);
            xrandr('--output', output, '--mode', mode, '--right-of', rightOf);
          },
          unplug(output = 'DUMMY1') {
            xrandr('--output', output, '--off');
          },
          resize(output, mode) {
            xrandr('--output', output, '--mode', mode);
          },
        }
      : null,
    /** Runs an X11 tool (xprop, xwininfo, xdotool) on this display; answers its output. */
    x11(cmd, ...args) {
      return execFileSync(cmd, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    },
    /** Starts an X client (xterm, xmessage) on this display; it ends with the desktop at the latest. */
    spawnClient(cmd, ...args) {
      const child = spawnGroup(cmd, args, { env });
      clients.push(child);
      return child;
    },
    async stop() {
      for (const child of clients) await killGroup(child);
      await killGroup(dunst);
      await killGroup(trayer);
      await killGroup(openbox);
      await killGroup(dbus);
      await killGroup(xserver);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
