// The process's life on the desktop: tray, single instance, links, closing and quitting.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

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
        state: { running: true, title: 'Cartaz', time: '5m', mode: 'all', programName: null, lastTask: null, islandShown: true, islandPinned: false },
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

  it('the launch link is taken once; a later link arrives as "open-link" and brings the window up', async () => {
    const app = await startApp({ desktop, args: ['--autostart', 'NUVRA://abrir/tarefa/123'] });
    try {
      assert.equal(await app.invoke('take_launch_link'), 'NUVRA://abrir/tarefa/123');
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
        execFile('xdg-open', ['nuvra://abrir/tarefas'], { env: app.env, timeout: 15000 }, (e) =>
          e ? rej(e) : res(),
        ),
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
      assert.deepEqual(await app.call('log_error', {}), { ok: false, error: 'Falta o argumento “msg” do comando log_error.' });
    } finally {
      await app.stop();
    }
  });
});
