// The activity sampler on a real X server: real X clients, focus moved with xdotool.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startApp, startDesktop, waitForValue } from './harness.mjs';

const KEYS = ['exe', 'title', 'isSelf', 'isIsland', 'idleMs'];

/** Waits until focus_now answers a sample that `matches`; answers that sample. */
function sampleWhen(app, what, matches) {
  return waitForValue(what, async () => {
    const value = await app.invoke('focus_now');
    return { ok: matches(value), value };
  });
}

/** The X window id (decimal text) of the only mapped window with this exact title. */
function windowNamed(desktop, title) {
  const ids = desktop.x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n');
  assert.equal(ids.length, 1, `one window named ${title}`);
  return ids[0];
}

async function waitForWindow(desktop, title) {
  return waitForValue(`a janela ${title}`, () => {
    try {
      return { ok: true, value: windowNamed(desktop, title) };
    } catch {
      return { ok: false };
    }
  });
}

describe('the sampler with a window manager', () => {
  let desktop;
  let app;
  let terminal;
  let message;
  let terminalClient;

  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
    terminalClient = desktop.spawnClient('xterm', '-T', 'terminal de teste');
    desktop.spawnClient('xmessage', '-title', 'mensagem', 'olá');
    terminal = await waitForWindow(desktop, 'terminal de teste');
    message = await waitForWindow(desktop, 'mensagem');
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('ticks about once a second with the sample keys in order, whatever focus_now does meanwhile', async () => {
    await app.recordEvents('main', 'focus-tick');
    await app.waitForEvent('main', 'focus-tick');
    const page = await app.page('main');
    await page.evaluate(() => (window.__nuvraEvents['focus-tick'].length = 0));
    const end = Date.now() + 4500;
    let asked = 0;
    while (Date.now() < end) {
      assert.deepEqual(Object.keys(await app.invoke('focus_now')), KEYS);
      asked++;
      await sleep(150);
    }
    const ticks = await page.evaluate(() => window.__nuvraEvents['focus-tick'].splice(0));
    assert.ok(asked >= 10, `${asked} calls of focus_now`);
    assert.ok(ticks.length >= 3 && ticks.length <= 6, `${ticks.length} ticks in 4.5 s`);
    for (const t of ticks) assert.deepEqual(Object.keys(t), KEYS);
  });

  it('follows the focus between programs, and knows its own window', async () => {
    desktop.x11('xdotool', 'windowactivate', '--sync', terminal);
    const inTerminal = await sampleWhen(app, 'o xterm na frente', (s) => s.title === 'terminal de teste');
    assert.deepEqual(
      { ...inTerminal, idleMs: 0 },
      {
        exe: 'xterm',
        title: 'terminal de teste',
        isSelf: false,
        isIsland: false,
        idleMs: 0,
      },
    );

    // xmessage names no process (no _NET_WM_PID): the X server still knows its client.
    assert.match(desktop.x11('xprop', '-id', message, '_NET_WM_PID'), /not found/);
    desktop.x11('xdotool', 'windowactivate', '--sync', message);
    const noPid = await sampleWhen(app, 'o xmessage na frente', (s) => s.title === 'mensagem');
    assert.equal(noPid.exe, 'xmessage');
    assert.equal(noPid.isSelf, false);
    // A window that names its process is believed: here it names the terminal's.
    desktop.x11('xprop', '-id', message, '-f', '_NET_WM_PID', '32c', '-set', '_NET_WM_PID', String(terminalClient.pid));
    const withPid = await sampleWhen(app, 'o xmessage com o pid do xterm', (s) => s.exe !== 'xmessage');
    assert.deepEqual([withPid.exe, withPid.title], ['xterm', 'mensagem']);

    const main = app.window('Nuvra');
    desktop.x11('xdotool', 'windowactivate', '--sync', String(parseInt(main.id, 16)));
    const own = await sampleWhen(app, 'a janela principal na frente', (s) => s.title === 'Nuvra');
    assert.equal(own.exe, 'nuvra');
    assert.equal(own.isSelf, true);
    assert.equal(own.isIsland, false);

    // The ticks carry the same as focus_now.
    desktop.x11('xdotool', 'windowactivate', '--sync', terminal);
    const page = await app.page('main');
    await page.evaluate(() => (window.__nuvraEvents['focus-tick'].length = 0));
    const tick = await waitForValue('um tick do xterm', async () => {
      const t = await page.evaluate(() => window.__nuvraEvents['focus-tick'].shift() ?? null);
      return { ok: t?.title === 'terminal de teste', value: t };
    });
    assert.equal(tick.exe, 'xterm');
  });

  it('reads titles in the encodings programs give them, and cuts long ones to 511 characters', async () => {
    // xterm writes a title past ASCII as COMPOUND_TEXT in WM_NAME.
    desktop.spawnClient('xterm', '-T', 'Orçamento — ação ✓');
    const compound = await waitForWindow(desktop, 'Orçamento — ação ✓');
    desktop.x11('xdotool', 'windowactivate', '--sync', compound);
    const s = await sampleWhen(app, 'o título em COMPOUND_TEXT', (v) => v.exe === 'xterm' && v.title?.startsWith('Or'));
    assert.equal(s.title, 'Orçamento — ação ✓');

    // xdotool writes UTF-8 into properties typed STRING, _NET_WM_NAME included.
    desktop.x11('xdotool', 'windowactivate', '--sync', terminal);
    for (const [title, expected] of [
      ['Proposta — café ✓ 😀', 'Proposta — café ✓ 😀'],
      ['x'.repeat(600), 'x'.repeat(511)],
    ]) {
      desktop.x11('xdotool', 'set_window', '--name', title, terminal);
      const got = await sampleWhen(
        app,
        `o título ${title.slice(0, 20)}`,
        (v) => v.exe === 'xterm' && v.title?.[0] === title[0],
      );
      assert.equal(got.title, expected);
    }
  });

  it('counts idle time while nothing happens and starts again after the mouse moves', async () => {
    desktop.x11('xdotool', 'mousemove', '5', '5');
    const first = (await app.invoke('focus_now')).idleMs;
    await sleep(1500);
    const later = (await app.invoke('focus_now')).idleMs;
    assert.ok(later >= first + 1200, `idle went from ${first} to ${later}`);
    desktop.x11('xdotool', 'mousemove', '300', '300');
    const after = (await app.invoke('focus_now')).idleMs;
    assert.ok(after < 1000 && after < later, `idle after the move: ${after}`);
  });

  it('says once that the computer woke after the process stood still for more than 5 s', async () => {
    await app.recordEvents('main', 'system-wake');
    // A stopped process sees the wall clock jump on resuming, just as after a sleep.
    process.kill(app.proc.pid, 'SIGSTOP');
    await sleep(6500);
    process.kill(app.proc.pid, 'SIGCONT');
    assert.equal(await app.waitForEvent('main', 'system-wake', 5000), null);
    await sleep(2000);
    const more = await app.evaluate('main', () => window.__nuvraEvents['system-wake'].length);
    assert.equal(more, 0, 'exactly one system-wake');
  });
});

describe('the sampler without a window manager', () => {
  let desktop;
  let app;

  before(async () => {
    desktop = await startDesktop({ windowManager: false });
    app = await startApp({ desktop });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('takes the window with the input focus', async () => {
    assert.doesNotMatch(desktop.x11('xprop', '-root'), /_NET_ACTIVE_WINDOW/);
    desktop.spawnClient('xterm', '-T', 'terminal sem gerenciador');
    const terminal = await waitForWindow(desktop, 'terminal sem gerenciador');
    desktop.x11('xdotool', 'windowfocus', '--sync', terminal);
    const s = await sampleWhen(app, 'o foco no xterm', (v) => v.title === 'terminal sem gerenciador');
    assert.equal(s.exe, 'xterm');
    assert.equal(s.isSelf, false);

    const main = String(parseInt(app.window('Nuvra').id, 16));
    desktop.x11('xdotool', 'windowfocus', '--sync', main);
    const own = await sampleWhen(app, 'o foco na janela principal', (v) => v.title === 'Nuvra');
    assert.equal(own.exe, 'nuvra');
    assert.equal(own.isSelf, true);
  });
});
