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

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, existsSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

import { freePort, killGroup, programEnv, spawnGroup, startDesktop, waitFor } from '../support/launch.mjs';

export { freePort, startDesktop };

export const ROOT = resolve(import.meta.dirname, '../..');
export const EXE = join(ROOT, 'build/nuvra');
const DOCUMENTS = { main: '/index.html', island: '/island.html' };

/** Waits until `cond` (sync or async) holds; fails the test after `timeoutMs`. */
export async function until(what, cond, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await cond()) return;
    await sleep(50);
  }
  throw new Error(`tempo esgotado esperando ${what}`);
}

/** Polls `probe` until it answers {ok: true, value}; returns the value. The error names the last value seen. */
export async function waitForValue(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last.ok) return last.value;
    await sleep(100);
  }
  throw new Error(`tempo esgotado esperando ${what}; último: ${JSON.stringify(last?.value)}`);
}

/** Processes whose environment names this data directory (a restarted copy, say). */
function processesOf(dataDir) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
      if (env.includes(`NUVRA_DATA_DIR=${dataDir}`) && readlinkSync(`/proc/${entry}/exe`) === EXE)
        pids.push(Number(entry));
    } catch {}
  }
  return pids;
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
  const appEnv = { ...programEnv(desktop, { dir, dataDir, port }), ...env };
  const startedAt = Date.now();
  const proc = spawnGroup(EXE, args, { env: appEnv });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));

  // A window docked in the tray host has the host's "panel" window among its ancestors.
  const insideTray = (id) => {
    try {
      for (let cur = id, depth = 0; depth < 8; depth++) {
        const out = desktop.x11('xwininfo', '-id', cur, '-children');
        const parent = out.match(/Parent window id: (0x[0-9a-f]+)(?: "([^"]*)")?/);
        const root = out.match(/Root window id: (0x[0-9a-f]+)/);
        if (!parent || (root && parent[1] === root[1])) return false;
        if (parent[2] === 'panel') return true;
        cur = parent[1];
      }
    } catch {}
    return false;
  };

  // The whole window tree; xwininfo fails now and then when a window goes away mid-listing.
  const windowTree = () => {
    for (let attempt = 0; ; attempt++) {
      try {
        return desktop.x11('xwininfo', '-root', '-tree');
      } catch (e) {
        if (attempt >= 4) throw e;
      }
    }
  };

  const app = {
    proc,
    port,
    dir,
    dataDir,
    desktop,
    startedAt,
    env: appEnv,
    browser: null,
    /** What the app printed so far. */
    output: () => output,

    async stop() {
      try {
        app.browser?.disconnect();
      } catch {}
      await killGroup(proc);
      for (const pid of processesOf(dataDir)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {}
      }
      if (ownDesktop) await desktop.stop();
      if (!process.env.NUVRA_KEEP_TEST_DIRS) rmSync(dir, { recursive: true, force: true });
    },

    /** Runs build/nuvra again with this app's environment (a second launch); answers its exit code. */
    async launchAgain(args = []) {
      const second = spawn(EXE, args, { env: appEnv, stdio: 'ignore' });
      return new Promise((res) => second.once('exit', (code) => res(code)));
    },

    /** Reads the app's "erros.log" ('' when absent). */
    errorLog() {
      const file = join(dataDir, 'erros.log');
      return existsSync(file) ? readFileSync(file, 'utf8') : '';
    },

    /** Attaches to the documents again (after a restart: the same port, a new process). */
    async reattach() {
      try {
        app.browser?.disconnect();
      } catch {}
      await attach();
    },

    /** The puppeteer page of a window's document: 'main' or 'island'. */
    async page(label) {
      const suffix = DOCUMENTS[label];
      if (!suffix) throw new Error(`janela desconhecida: ${label}`);
      const deadline = Date.now() + 30000;
      let pages = await app.browser.pages();
      let page;
      while (!(page = pages.find((p) => URL.canParse(p.url()) && new URL(p.url()).pathname === suffix))) {
        if (Date.now() > deadline)
          throw new Error(`documento ${suffix} não encontrado entre ${pages.map((p) => p.url())}`);
        await sleep(100);
        pages = await app.browser.pages();
      }
      await page.waitForFunction(() => window.nuvraBridge !== undefined, { timeout: 20000 });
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

    /** Our tray icon docked in the tray host: {id, x, y, width, height} on screen, or null. */
    trayIcon() {
      const tree = windowTree();
      for (const line of tree.split('\n')) {
        const m = line.match(
          /^\s*(0x[0-9a-f]+) "Nuvra": \("nuvra" "Nuvra"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/,
        );
        if (!m) continue;
        if (!insideTray(m[1])) continue;
        return { id: m[1], width: +m[2], height: +m[3], x: +m[4], y: +m[5] };
      }
      return null;
    },

    /** The X11 window of ours with this exact title: {id, mapped, width, height}. */
    window(title) {
      const tree = windowTree();
      for (const line of tree.split('\n')) {
        const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)": \(("[^"]*" ?)*\)\s+(\d+)x(\d+)/);
        if (!m || m[2] !== title) continue;
        let info;
        let props;
        try {
          info = desktop.x11('xwininfo', '-id', m[1]);
          props = desktop.x11('xprop', '-id', m[1]);
        } catch {
          continue; // gone between the listing and the look (the app is closing)
        }
        // Top-level client windows carry WM_CLASS; the toolkit's helper windows do not, and
        // the tray icon lives inside the tray host.
        if (!props.includes('WM_CLASS(STRING) = "nuvra"') || insideTray(m[1])) continue;
        return {
          id: m[1],
          mapped: info.includes('Map State: IsViewable'),
          width: Number(info.match(/Width: (\d+)/)[1]),
          height: Number(info.match(/Height: (\d+)/)[1]),
          props,
        };
      }
      return null;
    },
  };

  async function attach({ watchExit = false } = {}) {
    await waitFor(
      'os dois documentos no DevTools',
      async () => {
        if (watchExit && proc.exitCode !== null) throw new Error(`o app saiu com ${proc.exitCode}`);
        const res = await fetch(`http://127.0.0.1:${port}/json/list`);
        const list = await res.json();
        // A target may have no address yet (a page being made, a worker).
        const paths = list.map((t) => (URL.canParse(t.url) ? new URL(t.url).pathname : ''));
        return paths.includes(DOCUMENTS.main);
      },
      30000,
    );
    app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    // The island's document loads a moment after the main one: page('island') waits for it.
    await app.page('main');
  }

  try {
    if (proc.exitCode !== null) throw new Error(`o app saiu com ${proc.exitCode}`);
    await attach({ watchExit: true });
  } catch (e) {
    await app.stop();
    throw new Error(`${e.message}\n--- saída do app ---\n${output}`);
  }
  return app;
}

/** The X11 id of the visible window titled exactly `title` (any program's), once it shows. */
export const visibleWindow = (app, title) =>
  waitForValue(`a janela “${title}”`, () => {
    try {
      const id = app.desktop.x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')[0];
      return { ok: !!id, value: id };
    } catch {
      return { ok: false, value: null }; // xdotool fails while nothing matches
    }
  });

/** Where a window's inside is on the screen: {X, Y, WIDTH, HEIGHT}. */
export const windowGeometry = (app, id) =>
  Object.fromEntries(
    app.desktop
      .x11('xdotool', 'getwindowgeometry', '--shell', id)
      .trim()
      .split('\n')
      .map((l) => l.split('='))
      .map(([k, v]) => [k, Number(v)]),
  );

/**
 * Drags files from another program (build/nuvra_test_desktop's drag window) to a point of the
 * main page, with the real pointer: `whileOver` runs with the pointer held there, before the
 * drop. Resolves once the drag has ended.
 */
export async function dragFiles(app, paths, point, whileOver = async () => undefined) {
  const x11 = (...args) => app.desktop.x11('xdotool', ...args);
  const source = spawn(join(ROOT, 'build/nuvra_test_desktop'), ['drag', ...paths], {
    env: app.env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  source.stdout.on('data', (d) => (out += d));
  try {
    const from = await visibleWindow(app, 'Arrastar arquivos');
    x11('windowmove', '--sync', from, '0', '0');
    const main = windowGeometry(app, app.window('Nuvra').id);
    const src = windowGeometry(app, from);
    const start = { x: src.X + 40, y: src.Y + 40 };
    const to = { x: main.X + Math.round(point.x), y: main.Y + Math.round(point.y) };
    x11('mousemove', '--sync', String(start.x), String(start.y));
    x11('mousedown', '1');
    // In steps: the drag protocol follows the pointer from window to window.
    for (let i = 1; i <= 12; i++) {
      const f = i / 12;
      x11(
        'mousemove',
        String(Math.round(start.x + (to.x - start.x) * f)),
        String(Math.round(start.y + (to.y - start.y) * f)),
      );
      await sleep(60);
    }
    await whileOver();
    x11('mouseup', '1');
    await until('o arraste terminado', () => out.includes('drop'));
  } finally {
    source.kill();
  }
}

/** Resizes the main window with the window manager and waits until the page has that size. */
export async function resizeMain(app, page, width, height) {
  app.desktop.x11('xdotool', 'windowsize', app.window('Nuvra').id, String(width), String(height));
  await until(`a janela em ${width}×${height}`, () =>
    page.evaluate((w, h) => innerWidth === w && innerHeight === h, width, height),
  );
}

/** Boxes of the matching elements, as plain objects with their text. */
export const boxes = (page, selector) =>
  page.$$eval(selector, (els) => els.map((e) => ({ ...e.getBoundingClientRect().toJSON(), text: e.textContent })));

/** A screenshot into NUVRA_SHOTS when that is set; nothing otherwise. */
export const shotIfAsked = (page, name, options = {}) =>
  process.env.NUVRA_SHOTS ? page.screenshot({ path: join(process.env.NUVRA_SHOTS, name), ...options }) : null;
