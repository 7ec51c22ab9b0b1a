import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

describe('the shell on a desktop', () => {
  let desktop;
  let app;

  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('serves both documents from inside the executable, each with the bridge', async () => {
    for (const [label, path] of [
      ['main', '/index.html'],
      ['island', '/island.html'],
    ]) {
      const page = await app.page(label);
      const url = new URL(page.url());
      assert.equal(url.protocol, 'nuvra-app:');
      assert.equal(url.pathname, path);
      assert.equal(await page.evaluate(() => window.nuvraBridge.isDesktop()), true);
    }
    const main = await app.page('main');
    await main.waitForSelector('.brand-name');
    assert.equal(await main.$eval('.brand-name', (e) => e.textContent), 'Nuvra');
    assert.equal(await main.$('.test-mode'), null);
    assert.ok(existsSync(app.dataDir) && statSync(app.dataDir).isDirectory(), 'the data directory is created');
  });

  it('opens the main window as configured and keeps the island hidden', () => {
    const main = app.window('Nuvra');
    assert.ok(main, 'main window');
    assert.equal(main.mapped, true);
    assert.deepEqual([main.width, main.height], [1320, 840]);
    assert.match(main.props, /program specified minimum size: 980 by 620/);
    const active = desktop.x11('xprop', '-root', '_NET_ACTIVE_WINDOW');
    assert.equal(parseInt(active.split('#')[1], 16), parseInt(main.id, 16), 'the main window has the focus');

    const island = app.window('Nuvra — ilha');
    assert.ok(island, 'island window');
    assert.equal(island.mapped, false);
    assert.deepEqual([island.width, island.height], [220, 48]);
    assert.match(island.props, /_NET_WM_WINDOW_TYPE\(ATOM\) = .*_NET_WM_WINDOW_TYPE_UTILITY/);
    // No decorations: the Motif hints ask the window manager for no frame.
    assert.match(island.props, /_MOTIF_WM_HINTS/);
    // Never takes the focus.
    assert.match(island.props, /Client accepts input or input focus: False/);
  });

  it('answers commands, and refuses bad calls with one sentence', async () => {
    assert.equal(await app.invoke('hide_main'), null);
    await until('a janela', () => app.window('Nuvra').mapped === false);
    assert.equal(await app.invoke('show_main', {}), null);
    await until('a janela', () => app.window('Nuvra').mapped === true);

    assert.deepEqual(await app.call('nao_existe'), { ok: false, error: 'O comando “nao_existe” não existe.' });
    assert.deepEqual(await app.call('hide_main', [1]), {
      ok: false,
      error: 'Os argumentos do comando hide_main devem vir num objeto.',
    });
    assert.equal(app.window('Nuvra').mapped, true, 'the refused call did nothing');
  });

  it('carries an event from the main document to the island and back', async () => {
    await app.recordEvents('island', 'ping');
    await app.recordEvents('main', 'pong');
    await app.emitTo('main', 'island', 'ping', { n: 1, texto: 'ação' });
    assert.deepEqual(await app.waitForEvent('island', 'ping'), { n: 1, texto: 'ação' });
    await app.emitTo('island', 'main', 'pong', null);
    assert.equal(await app.waitForEvent('main', 'pong'), null);
    // Only the target receives it.
    await app.recordEvents('main', 'ping');
    await app.emitTo('main', 'island', 'ping', 2);
    assert.equal(await app.waitForEvent('island', 'ping'), 2);
    assert.deepEqual(await app.evaluate('main', () => window.__nuvraEvents.ping), []);
  });

  it('runs no inline or injected script in either document', async () => {
    for (const label of ['main', 'island']) {
      const page = await app.page(label);
      const result = await page.evaluate(async () => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
        const s = document.createElement('script');
        s.textContent = 'window.__injected = true';
        document.body.append(s);
        const div = document.createElement('div');
        div.innerHTML = '<img src="data:," onerror="window.__injected = true">';
        document.body.append(div);
        const remote = document.createElement('script');
        remote.src = 'https://example.invalid/x.js';
        document.body.append(remote);
        await new Promise((r) => setTimeout(r, 300));
        return { injected: window.__injected === true, violations };
      });
      assert.equal(result.injected, false, label);
      assert.ok(result.violations.some((v) => v.startsWith('script-src')), `${label}: ${result.violations}`);
    }
  });

  it('takes a screenshot of a window', async () => {
    const file = join(app.dir, 'main.png');
    await app.screenshot('main', file);
    assert.ok(statSync(file).size > 1000);
  });
});

describe('start in the background', () => {
  it('with --autostart the main window stays hidden but the documents run', async () => {
    const app = await startApp({ args: ['--autostart'] });
    try {
      const main = app.window('Nuvra');
      assert.ok(main);
      assert.equal(main.mapped, false);
      assert.equal(await app.invoke('show_main'), null);
      await until('a janela', () => app.window('Nuvra').mapped === true);
    } finally {
      await app.stop();
    }
  });
});
