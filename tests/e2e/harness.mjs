// End-to-end harness: starts the real build/nuvra on its own X display (Xvfb + openbox),
// its own D-Bus session and a temporary data directory, and drives its documents through
// the DevTools endpoint with puppeteer-core.
//
//   const app = await startApp({ args: ['--autostart'] });
//   await app.invoke('show_main');
//   await app.recordEvents('island', 'ping'); await app.emitTo('main', 'island', 'ping', 1);
//   const payload = await app.waitForEvent('island', 'ping');
//   await app.screenshot('main', 'shot.png');
//   await app.stop();

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, chmodSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

export const ROOT = resolve(import.meta.dirname, '../..');
export const EXE = join(ROOT, 'build/nuvra');
const DOCUMENTS = { main: '/index.html', island: '/island.html' };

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

async function waitFor(what, probe, timeoutMs = 20000, everyMs = 50) {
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

function spawnGroup(cmd, args, opts = {}) {
  // Own process group, so stop() ends everything a program spawned (the web engine's
  // helpers, a D-Bus daemon started on demand).
  return spawn(cmd, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...opts });
}

async function killGroup(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    return;
  }
  const done = await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)]);
  if (!done) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    await exited;
  }
}

/** An X display with a window manager, and a private session bus. Shared by the apps it hosts. */
export async function startDesktop() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-desk-'));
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
    xvfb.once('exit', (code) => rej(new Error(`Xvfb saiu com ${code}`)));
  });
  const display = `:${displayNum}`;

  const bus = `unix:path=${join(runtime, 'bus')}`;
  const dbus = spawnGroup('dbus-daemon', ['--session', '--nofork', `--address=${bus}`]);
  await waitFor('o barramento D-Bus', () => existsSync(join(runtime, 'bus')));

  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: bus,
  };
  delete env.WAYLAND_DISPLAY;
  const openbox = spawnGroup('openbox', ['--sm-disable'], { env });
  await waitFor('o gerenciador de janelas', () => {
    const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' });
    return out.includes('window id');
  });

  return {
    display,
    env,
    dir,
    /** Runs an X11 tool (xprop, xwininfo, xdotool) on this display; answers its output. */
    x11(cmd, ...args) {
      return execFileSync(cmd, args, { env, encoding: 'utf8' });
    },
    async stop() {
      await killGroup(openbox);
      await killGroup(dbus);
      await killGroup(xvfb);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the app. Options: args (command line), env (extra variables), desktop (share one
 * from startDesktop; otherwise the app gets its own and stops it with itself), prepareData
 * (called with the data directory, created, before the app starts: files it should find).
 */
export async function startApp({ args = [], env = {}, desktop = null, prepareData = null } = {}) {
  if (!existsSync(EXE)) throw new Error(`${EXE} não existe: rode make build`);
  const ownDesktop = !desktop;
  desktop ??= await startDesktop();
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-app-'));
  const dataDir = join(dir, 'dados');
  const port = await freePort();
  if (prepareData) {
    mkdirSync(dataDir, { recursive: true });
    await prepareData(dataDir);
  }
  const appEnv = {
    ...desktop.env,
    NUVRA_DATA_DIR: dataDir,
    // Keep the app's desktop files (link scheme, autostart) away from the real user's.
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'xdg-data'),
    XDG_CONFIG_HOME: join(dir, 'xdg-config'),
    XDG_CACHE_HOME: join(dir, 'xdg-cache'),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    ...env,
  };
  const startedAt = Date.now();
  const proc = spawnGroup(EXE, args, { env: appEnv });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));

  const app = {
    proc,
    port,
    dir,
    dataDir,
    desktop,
    startedAt,
    browser: null,
    /** What the app printed so far. */
    output: () => output,

    async stop() {
      try {
        app.browser?.disconnect();
      } catch {}
      await killGroup(proc);
      if (ownDesktop) await desktop.stop();
      if (!process.env.NUVRA_KEEP_TEST_DIRS) rmSync(dir, { recursive: true, force: true });
    },

    /** The puppeteer page of a window's document: 'main' or 'island'. */
    async page(label) {
      const suffix = DOCUMENTS[label];
      if (!suffix) throw new Error(`janela desconhecida: ${label}`);
      const pages = await app.browser.pages();
      const page = pages.find((p) => new URL(p.url()).pathname === suffix);
      if (!page) throw new Error(`documento ${suffix} não encontrado entre ${pages.map((p) => p.url())}`);
      return page;
    },

    async evaluate(label, fn, ...args) {
      return (await app.page(label)).evaluate(fn, ...args);
    },

    /** Calls a command from a document; answers {ok, value} or {ok: false, error}. */
    async call(name, args, label = 'main') {
      return app.evaluate(
        label,
        (n, a) =>
          window.nuvraBridge.invoke(n, a).then(
            (value) => ({ ok: true, value }),
            (error) => ({ ok: false, error }),
          ),
        name,
        args,
      );
    },

    /** Calls a command and answers its result; throws with the error text on failure. */
    async invoke(name, args, label = 'main') {
      const r = await app.call(name, args, label);
      if (!r.ok) throw new Error(r.error);
      return r.value;
    },

    async emitTo(from, target, event, payload) {
      await app.evaluate(from, (t, e, p) => window.nuvraBridge.emitTo(t, e, p), target, event, payload);
    },

    /** Starts keeping every payload of `event` that reaches window `label`. */
    async recordEvents(label, event) {
      await app.evaluate(
        label,
        async (e) => {
          window.__nuvraEvents ??= {};
          if (window.__nuvraEvents[e]) return;
          window.__nuvraEvents[e] = [];
          await window.nuvraBridge.listen(e, (p) => window.__nuvraEvents[e].push(p)).ready;
        },
        event,
      );
    },

    /** Waits for the next recorded payload of `event` at window `label` (recordEvents first). */
    async waitForEvent(label, event, timeoutMs = 10000) {
      const page = await app.page(label);
      await page.waitForFunction((e) => window.__nuvraEvents?.[e]?.length > 0, { timeout: timeoutMs }, event);
      return page.evaluate((e) => window.__nuvraEvents[e].shift(), event);
    },

    async screenshot(label, path) {
      return (await app.page(label)).screenshot({ path });
    },

    /** The X11 window of ours with this exact title: {id, mapped, width, height}. */
    window(title) {
      const tree = desktop.x11('xwininfo', '-root', '-tree');
      for (const line of tree.split('\n')) {
        const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)": \(("[^"]*" ?)*\)\s+(\d+)x(\d+)/);
        if (!m || m[2] !== title) continue;
        const info = desktop.x11('xwininfo', '-id', m[1]);
        if (!/Map State: IsViewable|Map State: IsUnMapped/.test(info)) continue;
        // Top-level client windows carry WM_CLASS; the toolkit's helper windows do not.
        if (!desktop.x11('xprop', '-id', m[1], 'WM_CLASS').includes('"nuvra"')) continue;
        return {
          id: m[1],
          mapped: info.includes('Map State: IsViewable'),
          width: Number(info.match(/Width: (\d+)/)[1]),
          height: Number(info.match(/Height: (\d+)/)[1]),
          props: desktop.x11('xprop', '-id', m[1]),
        };
      }
      return null;
    },
  };

  try {
    await waitFor(
      'os dois documentos no DevTools',
      async () => {
        if (proc.exitCode !== null) throw new Error(`o app saiu com ${proc.exitCode}: ${output}`);
        const res = await fetch(`http://127.0.0.1:${port}/json/list`);
        const list = await res.json();
        const paths = list.map((t) => new URL(t.url).pathname);
        return paths.includes(DOCUMENTS.main) && paths.includes(DOCUMENTS.island);
      },
      30000,
    );
    app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    for (const label of Object.keys(DOCUMENTS)) {
      const page = await app.page(label);
      await page.waitForFunction(() => window.nuvraBridge !== undefined, { timeout: 20000 });
    }
  } catch (e) {
    await app.stop();
    throw new Error(`${e.message}\n--- saída do app ---\n${output}`);
  }
  return app;
}
