// The process's life on the desktop: tray, single instance, links, closing and quitting.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { crc32, deflateSync } from 'node:zlib';

import { EXE, freePort, startApp, startDesktop, until } from './harness.mjs';

/** A grey PNG of width × height, for a picture a label must not load. */
function writePng(path, width, height) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0;
  writeFileSync(
    path,
    Buffer.concat([
      Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(rows)),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  );
}

function exited(proc) {
  return new Promise((res) => {
    if (proc.exitCode !== null) res(proc.exitCode);
    else proc.once('exit', (code) => res(code));
  });
}

describe('with a tray host', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop({ tray: true });
  });
  after(async () => {
    await desktop?.stop();
  });

  it('docks the icon; a left click brings the hidden window back; menu items reach the document', async () => {
    const app = await startApp({ desktop });
    try {
      let icon = null;
      await until('o ícone na bandeja', () => (icon = app.trayIcon()));
      assert.equal(app.errorLog(), '', 'nothing went wrong at start-up');
      const cx = String(icon.x + Math.floor(icon.width / 2));
      const cy = String(icon.y + Math.floor(icon.height / 2));

      await app.invoke('hide_main');
      await until('a janela escondida', () => !app.window('Nuvra').mapped);
      desktop.x11('xdotool', 'mousemove', cx, cy, 'click', '1');
      await until('a janela de volta', () => app.window('Nuvra').mapped);

      // Right button: the menu. Not running: Nova tarefa, Novo to-do, —, Mostrar ilha, …
      await app.recordEvents('main', 'tray');
      desktop.x11('xdotool', 'mousemove', cx, cy, 'click', '3');
      await sleep(400);
      desktop.x11('xdotool', 'key', 'Down', 'Down', 'Down', 'Return');
      assert.equal(await app.waitForEvent('main', 'tray'), 'island');

      // The state from the document rebuilds the menu: running, the first item is disabled,
      // so the first key press lands on the counting-mode submenu.
      await app.invoke('tray_update', {
        state: {
          running: true,
          title: 'Cartaz',
          time: '5m',
          mode: 'all',
          programName: null,
          lastTask: null,
          islandShown: true,
          islandPinned: false,
        },
      });
      desktop.x11('xdotool', 'mousemove', cx, cy, 'click', '3');
      await sleep(400);
      desktop.x11('xdotool', 'key', 'Down', 'Down', 'Down', 'Return');
      assert.equal(await app.waitForEvent('main', 'tray'), 'done');
      assert.deepEqual(await app.call('tray_update', { state: { running: 'sim' } }), {
        ok: false,
        error: 'O estado da bandeja é inválido: “running” deve ser verdadeiro ou falso.',
      });
    } finally {
      await app.stop();
    }
  });

  it('shows a task title in the tooltip as typed, never as markup', async () => {
    const app = await startApp({ desktop, args: ['--autostart'] });
    const pictures = mkdtempSync(join(tmpdir(), 'nuvra-'));
    try {
      writePng(join(pictures, 'g.png'), 300, 300);
      const title = `<img src=file://${pictures}/g.png><h1>G</h1>`;
      assert.ok(title.length <= 60, 'the whole title reaches the tooltip');
      // After the document's own first update, which would replace this one.
      await (await app.page('main')).waitForSelector('.sidebar', { timeout: 20000 });
      await sleep(1000);
      await app.invoke('tray_update', {
        state: {
          running: true,
          title,
          time: '5m',
          mode: 'all',
          programName: null,
          lastTask: null,
          islandShown: true,
          islandPinned: false,
        },
      });
      let icon = null;
      await until('o ícone na bandeja', () => (icon = app.trayIcon()));
      const main = app.window('Nuvra').id;
      desktop.x11('xdotool', 'mousemove', String(icon.x + 4), String(icon.y + 4));
      desktop.x11('xdotool', 'mousemove', String(icon.x + 6), String(icon.y + 6));
      // The tooltip is a window of ours named like the app, next to the icon.
      let tip = null;
      await until(
        'a dica do ícone',
        () => {
          const tree = desktop.x11('xwininfo', '-root', '-tree');
          for (const m of tree.matchAll(/^\s*(0x[0-9a-f]+) "Nuvra": \("nuvra" "Nuvra"\)\s+(\d+)x(\d+)/gm)) {
            if (m[1] === main || m[1] === icon.id) continue;
            if (!desktop.x11('xwininfo', '-id', m[1]).includes('IsViewable')) continue;
            tip = { width: Number(m[2]), height: Number(m[3]) };
            return true;
          }
          return false;
        },
        15000,
      );
      // One line of text: no heading, no 300-pixel picture read from the disk.
      assert.ok(tip.height < 40, `the tooltip is ${tip.width}×${tip.height}`);
      assert.ok(
        tip.width > 7 * title.length,
        `the tooltip is ${tip.width}×${tip.height}: the title's characters are all there`,
      );
    } finally {
      await app.stop();
      rmSync(pictures, { recursive: true, force: true });
    }
  });

  // Right button on the icon, then the last item.
  async function chooseQuit(app) {
    let icon = null;
    await until('o ícone na bandeja', () => (icon = app.trayIcon()));
    desktop.x11('xdotool', 'mousemove', String(icon.x + 5), String(icon.y + 5), 'click', '3');
    await sleep(400);
    desktop.x11('xdotool', 'key', 'Up', 'Return');
    return Date.now();
  }

  it('"Sair do Nuvra" ends the app through the main window, without waiting for the watchdog', async () => {
    const app = await startApp({ desktop });
    try {
      await (await app.page('main')).waitForSelector('.sidebar', { timeout: 20000 });
      const asked = await chooseQuit(app);
      const code = await exited(app.proc);
      const took = Date.now() - asked;
      assert.equal(code, 0);
      assert.ok(took < 1500, `ended after ${took} ms`);
    } finally {
      await app.stop();
    }
  });

  it('"Sair do Nuvra" still ends the app through the main window when its start-up failed', async () => {
    // A database file that is not one: the window shows why it cannot open, and nothing else.
    const app = await startApp({
      desktop,
      prepareData: (dir) => writeFileSync(join(dir, 'nuvra.db'), 'isto não é um banco de dados '.repeat(200)),
    });
    try {
      await (await app.page('main')).waitForSelector('.open-failure', { timeout: 20000 });
      const asked = await chooseQuit(app);
      const code = await exited(app.proc);
      const took = Date.now() - asked;
      assert.equal(code, 0);
      assert.ok(took < 1500, `ended after ${took} ms: the watchdog's exit, not the document's`);
    } finally {
      await app.stop();
    }
  });

  it('"Sair do Nuvra" ends the app after 2 s with code 0 even when the documents ignore it', async () => {
    const app = await startApp({ desktop });
    try {
      // A main window that never answers: its script stops at the first statement it runs.
      const cdp = await (await app.page('main')).createCDPSession();
      await cdp.send('Debugger.enable');
      await cdp.send('Debugger.pause');
      const asked = await chooseQuit(app);
      const code = await exited(app.proc);
      const took = Date.now() - asked;
      assert.equal(code, 0);
      assert.ok(took >= 1500 && took < 6000, `ended after ${took} ms`);
    } finally {
      await app.stop();
    }
  });

  it('closing hides the window, or asks the document while the notice is pending', async () => {
    const app = await startApp({ desktop });
    try {
      const id = app.window('Nuvra').id;
      await app.recordEvents('main', 'close-notice');
      await app.invoke('close_notice_pending', { pending: true });
      desktop.x11('wmctrl', '-i', '-c', id);
      assert.equal(await app.waitForEvent('main', 'close-notice'), null);
      await sleep(300);
      assert.equal(app.window('Nuvra').mapped, true, 'the window stays while the notice shows');

      await app.invoke('close_notice_pending', { pending: false });
      desktop.x11('wmctrl', '-i', '-c', id);
      await until('a janela escondida', () => !app.window('Nuvra').mapped);
      assert.equal(app.proc.exitCode, null, 'the process lives on in the tray');
      assert.equal(await app.invoke('show_main'), null);
      await until('a janela de volta', () => app.window('Nuvra').mapped);
    } finally {
      await app.stop();
    }
  });
});

describe('single instance and links', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
  });

  it('--autostart stays hidden; a second launch hands over and shows the window', async () => {
    const app = await startApp({ desktop, args: ['--autostart'] });
    try {
      assert.equal(app.window('Nuvra').mapped, false);
      assert.equal(await app.launchAgain(['--autostart']), 0);
      await sleep(500);
      assert.equal(app.window('Nuvra').mapped, false, '--autostart alone does nothing');
      assert.equal(await app.launchAgain([]), 0);
      await until('a janela mostrada', () => app.window('Nuvra').mapped);
    } finally {
      await app.stop();
    }
  });

  it('the launch link is taken once by the window; a later link arrives as "open-link" and brings the window up', async () => {
    const app = await startApp({ desktop, args: ['--autostart', 'NUVRA://abrir/tarefa/123'] });
    try {
      // The window routed it once its stores were loaded: there is no task 123.
      const page = await app.page('main');
      await page.waitForFunction(() => window.nuvraStore?.getState().toast?.text === 'Essa tarefa não existe mais', {
        timeout: 20000,
        polling: 250,
      });
      assert.equal(await app.invoke('take_launch_link'), null);

      await app.recordEvents('main', 'open-link');
      await app.recordEvents('island', 'open-link');
      assert.equal(await app.launchAgain(['--autostart', 'nuvra://abrir/tarefa/456']), 0);
      assert.equal(await app.waitForEvent('main', 'open-link'), 'nuvra://abrir/tarefa/456');
      assert.equal(await app.waitForEvent('island', 'open-link'), 'nuvra://abrir/tarefa/456');
      await until('a janela na frente', () => app.window('Nuvra').mapped);

      // The link scheme is registered for the user: the desktop's opener reaches us too.
      await app.invoke('hide_main');
      await new Promise((res, rej) =>
        execFile('xdg-open', ['nuvra://abrir/tarefas'], { env: app.env, timeout: 15000 }, (e) => (e ? rej(e) : res())),
      );
      assert.equal(await app.waitForEvent('main', 'open-link'), 'nuvra://abrir/tarefas');
      await until('a janela na frente', () => app.window('Nuvra').mapped);
      assert.equal(await app.invoke('take_launch_link'), null, 'an open-link is not a launch link');
    } finally {
      await app.stop();
    }
  });

  it('instances on different data directories run side by side; a crashed one does not block the next', async () => {
    const a = await startApp({ desktop, args: ['--autostart'] });
    const b = await startApp({ desktop, args: ['--autostart'] });
    try {
      assert.equal(a.proc.exitCode, null);
      assert.equal(b.proc.exitCode, null);
      process.kill(-a.proc.pid, 'SIGKILL');
      await exited(a.proc);
      // Same data directory as the crashed one: its socket file is still there.
      const again = await startApp({ desktop, args: ['--autostart'], env: { NUVRA_DATA_DIR: a.dataDir } });
      try {
        assert.equal(again.proc.exitCode, null);
        assert.equal(await again.invoke('take_launch_link'), null);
      } finally {
        await again.stop();
      }
    } finally {
      await a.stop();
      await b.stop();
    }
  });

  it('a launch through a link to the folder, or without XDG_RUNTIME_DIR, hands over to the running app', async () => {
    const withoutRuntime = (env) => {
      const copy = { ...env };
      delete copy.XDG_RUNTIME_DIR;
      return copy;
    };
    // [case, the running app's environment, the second launch's]
    const cases = [
      ['through a symbolic link', (env) => env, (env, link) => ({ ...env, NUVRA_DATA_DIR: link })],
      ['without XDG_RUNTIME_DIR', (env) => env, withoutRuntime],
      ['into an app started without XDG_RUNTIME_DIR', withoutRuntime, (env) => env],
    ];
    for (const [name, firstEnv, secondEnv] of cases) {
      const app = await startApp({ desktop, args: ['--autostart'], env: firstEnv(desktop.env) });
      try {
        const link = join(app.dir, 'atalho');
        symlinkSync(app.dataDir, link);
        await app.recordEvents('main', 'open-link');
        const second = spawn(EXE, ['nuvra://abrir/tarefa/7'], { env: secondEnv(app.env, link), stdio: 'ignore' });
        // A second launch that became an app of its own never ends: give it up to 30 s.
        const code = await Promise.race([exited(second), sleep(30000).then(() => 'ainda rodando')]);
        if (code === 'ainda rodando') second.kill('SIGKILL');
        assert.equal(code, 0, `${name}: the second launch ends`);
        assert.equal(await app.waitForEvent('main', 'open-link'), 'nuvra://abrir/tarefa/7', name);
        assert.equal(app.proc.exitCode, null, `${name}: the first app runs on`);
      } finally {
        await app.stop();
      }
    }
  });

  it('three launches at once on one folder, each by another way, end with exactly one app', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'nuvra-app-'));
    const dataDir = join(dir, 'dados');
    mkdirSync(dataDir);
    symlinkSync(dataDir, join(dir, 'atalho'));
    const port = await freePort();
    const base = {
      ...desktop.env,
      HOME: join(dir, 'home'),
      XDG_DATA_HOME: join(dir, 'xdg-data'),
      XDG_CONFIG_HOME: join(dir, 'xdg-config'),
      QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    };
    const noRuntime = { ...base, NUVRA_DATA_DIR: dataDir };
    delete noRuntime.XDG_RUNTIME_DIR;
    const launches = [
      { ...base, NUVRA_DATA_DIR: dataDir },
      { ...base, NUVRA_DATA_DIR: join(dir, 'atalho') },
      noRuntime,
    ].map((env) => spawn(EXE, ['--autostart'], { env, detached: true, stdio: 'ignore' }));
    try {
      const codes = launches.map(() => null);
      launches.forEach((p, i) => p.once('exit', (code) => (codes[i] = code)));
      await until('duas das três terminadas', () => codes.filter((c) => c !== null).length >= 2, 60000);
      // The one left is a whole app: its document runs.
      await until(
        'o documento da que ficou',
        async () => {
          try {
            const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
            return targets.some((t) => t.url === 'nuvra-app://ui/index.html');
          } catch {
            return false; // not listening yet
          }
        },
        60000,
      );
      assert.deepEqual(
        codes.filter((c) => c !== null),
        [0, 0],
      );
      assert.equal(codes.filter((c) => c === null).length, 1, 'exactly one app runs');
    } finally {
      for (const p of launches) {
        try {
          process.kill(-p.pid, 'SIGKILL');
        } catch {}
      }
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('restart_app starts a fresh copy without the launch link, and quit_app exits with 0', async () => {
    const app = await startApp({ desktop, args: ['--autostart', 'nuvra://abrir/tarefa/9'] });
    try {
      await app.call('restart_app').catch(() => undefined);
      assert.equal(await exited(app.proc), 0);
      await app.reattach();
      assert.ok(app.window('Nuvra'), 'the new copy has its windows');
      assert.equal(app.window('Nuvra').mapped, false, '--autostart is kept');
      assert.equal(await app.invoke('take_launch_link'), null, 'the link is not replayed');
      // The new copy answers second launches: it owns the instance socket.
      assert.equal(await app.launchAgain([]), 0);
      await until('a janela mostrada', () => app.window('Nuvra').mapped);
      await app.call('quit_app').catch(() => undefined);
      await until('o fim do processo', () => app.window('Nuvra') === null, 10000);
    } finally {
      await app.stop();
    }
  });
});

describe('without a tray host', () => {
  it('starts anyway, says so in erros.log, and closing minimises instead of hiding', async () => {
    const app = await startApp({});
    try {
      assert.match(app.errorLog(), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC Bandeja do sistema indisponível/m);
      const main = app.window('Nuvra');
      app.desktop.x11('wmctrl', '-i', '-c', main.id);
      await until('a janela minimizada', () => app.window('Nuvra').props.includes('window state: Iconic'));
      assert.equal(app.proc.exitCode, null);
      await app.invoke('show_main');
      await until('a janela de volta', () => app.window('Nuvra').props.includes('window state: Normal'));
    } finally {
      await app.stop();
    }
  });

  it('log_error appends one line per call, line breaks flattened', async () => {
    const app = await startApp({ args: ['--autostart'] });
    try {
      await app.invoke('log_error', { msg: 'gravação: falhou\nna linha 2' });
      assert.match(app.errorLog(), /\d\d:\d\d:\d\d UTC gravação: falhou na linha 2\n$/);
      assert.deepEqual(await app.call('log_error', {}), {
        ok: false,
        error: 'Falta o argumento “msg” do comando log_error.',
      });
    } finally {
      await app.stop();
    }
  });
});
