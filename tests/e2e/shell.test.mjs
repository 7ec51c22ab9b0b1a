import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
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

  it('opens the main window as configured, and the island above it without the focus', async () => {
    const main = app.window('Nuvra');
    assert.ok(main, 'main window');
    assert.equal(main.mapped, true);
    assert.deepEqual([main.width, main.height], [1320, 840]);
    assert.match(main.props, /program specified minimum size: 980 by 620/);
    const activeWindow = () => parseInt(desktop.x11('xprop', '-root', '_NET_ACTIVE_WINDOW').split('#')[1], 16);
    assert.equal(activeWindow(), parseInt(main.id, 16), 'the main window has the focus');

    // The island shows once the main document has its settings (shown is the default).
    await until('a ilha visível', () => app.window('Nuvra — ilha')?.mapped === true, 20000);
    const island = app.window('Nuvra — ilha');
    assert.deepEqual([island.width, island.height], [488, 466]);
    assert.match(island.props, /_NET_WM_WINDOW_TYPE\(ATOM\) = .*_NET_WM_WINDOW_TYPE_UTILITY/);
    // No decorations: the Motif hints ask the window manager for no frame.
    assert.match(island.props, /_MOTIF_WM_HINTS/);
    // Never takes the focus.
    assert.match(island.props, /Client accepts input or input focus: False/);
    assert.equal(activeWindow(), parseInt(main.id, 16), 'the main window keeps the focus');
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
      assert.ok(
        result.violations.some((v) => v.startsWith('script-src')),
        `${label}: ${result.violations}`,
      );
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

describe('our documents and the world outside', () => {
  let desktop;
  let app;
  let server;
  let requested;
  let base;
  let opened;

  before(async () => {
    // A web server on loopback that only records who asked, and an xdg-open that only
    // records what the system browser would have been given.
    requested = [];
    server = createServer((req, res) => {
      requested.push(req.url);
      res.writeHead(200, { 'content-type': 'text/html' }).end('<title>fora</title>');
    });
    await new Promise((res) => server.listen(0, '127.0.0.1', res));
    base = `http://127.0.0.1:${server.address().port}`;
    desktop = await startDesktop();
    const bin = mkdtempSync(join(tmpdir(), 'nuvra-bin-'));
    opened = join(bin, 'aberto.txt');
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    app = await startApp({ desktop, env: { PATH: `${bin}:${process.env.PATH}` } });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
    server?.closeAllConnections();
    server?.close();
    rmSync(join(opened, '..'), { recursive: true, force: true });
  });

  const openedLinks = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

  it('refuses every navigation away from either document; each keeps its state and its bridge', async () => {
    const ways = [
      ['location.href', () => (location.href = 'about:blank')],
      ['location.replace', () => location.replace('about:blank#x')],
      ['location.assign to data:', () => location.assign('data:text/html,fora')],
      [
        'a link to about:blank',
        () => {
          const a = document.createElement('a');
          a.href = 'about:blank';
          document.body.append(a);
          a.click();
          a.remove();
        },
      ],
      [
        'a meta refresh',
        () => {
          const m = document.createElement('meta');
          m.httpEquiv = 'refresh';
          m.content = '0;url=about:blank';
          document.head.append(m);
        },
      ],
      [
        'a link to a local file',
        () => {
          const a = document.createElement('a');
          a.href = 'file:///etc/hostname';
          document.body.append(a);
          a.click();
          a.remove();
        },
      ],
    ];
    // Both documents loaded first: a page still loading lists no address yet.
    await app.page('island');
    for (const label of ['main', 'island']) {
      const page = await app.page(label);
      const path = new URL(page.url()).pathname;
      await page.evaluate(() => (window.__stays = true));
      for (const [name, way] of ways) {
        await page.evaluate(way).catch(() => undefined);
        // A navigation that got through replaces the document within this time.
        await sleep(700);
        const targets = await (await fetch(`http://127.0.0.1:${app.port}/json/list`)).json();
        assert.ok(
          targets.every((t) => t.url.startsWith('nuvra-app://ui/')),
          `${label}, ${name}: ${targets.map((t) => t.url)}`,
        );
        assert.equal(await page.evaluate(() => window.__stays), true, `${label}, ${name}: the same document`);
        assert.equal(new URL(page.url()).pathname, path);
      }
      assert.equal(
        await page.evaluate(() => window.nuvraBridge.invoke('focus_status').then((r) => typeof r.windows)),
        'boolean',
      );
    }
  });

  it('"Copiar nome" puts the title on the desktop clipboard, and the page can paste', async () => {
    const page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    const title = 'Cartaz <b>&</b> ação “final”';
    const at = Date.now();
    await app.invoke('db_execute', {
      sql: "INSERT INTO tasks (id, title, status_id, position, created_at, updated_at) VALUES ('t-copia', $1, 'st-todo', 0, $2, $2)",
      params: [title, at],
    });
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    for (const entry of await page.$$('.nav-entry'))
      if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
    const card = await page.waitForSelector('[data-card-id="t-copia"]');
    await card.click({ button: 'right' });
    const item = await page.waitForSelector(
      '::-p-xpath(//div[@role="menu"]/div[@role="menuitem"][./span[@class="ctx-text"][.="Copiar nome"]])',
    );
    await item.click();
    await page.waitForSelector('.toast');
    assert.equal(await page.$eval('.toast-text', (e) => e.textContent), 'Nome copiado');
    const xclip = (...args) =>
      execFileSync('xclip', ['-selection', 'clipboard', ...args], { env: app.env, encoding: 'utf8', timeout: 5000 });
    assert.equal(xclip('-o'), title);

    // Reading, for the editor's paste: what another program copied.
    const holder = spawn('xclip', ['-selection', 'clipboard', '-i', '-loops', '2'], {
      env: app.env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    holder.stdin.end('de outro programa');
    await until('o texto de outro programa', () => xclip('-o') === 'de outro programa');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'de outro programa');
  });

  it('gives no bridge to a document that is not ours, and gives it back to ours', async () => {
    // The debugger's own navigation is the one way left to put another document there.
    const page = await app.page('island');
    const cdp = await page.createCDPSession();
    await cdp.send('Page.navigate', { url: 'about:blank' });
    await until(
      'a página em branco',
      async () => (await cdp.send('Runtime.evaluate', { expression: 'location.href' })).result.value === 'about:blank',
    );
    const seen = await cdp.send('Runtime.evaluate', { expression: 'typeof window.qt?.webChannelTransport' });
    assert.equal(seen.result.value, 'undefined');
    await cdp.send('Page.navigate', { url: 'nuvra-app://ui/island.html' });
    const island = await app.page('island');
    assert.equal(
      await island.evaluate(() => window.nuvraBridge.invoke('focus_status').then((r) => typeof r.windows)),
      'boolean',
    );
  });
  it('hands window.open, target=_blank and web links to the system browser without requesting them', async () => {
    const page = await app.page('main');
    await page.evaluate((base) => {
      const follow = (href, target) => {
        const a = document.createElement('a');
        a.href = href;
        if (target) a.target = target;
        document.body.append(a);
        a.click();
        a.remove();
      };
      follow(`${base}/link`);
      // Once this call has answered: the debugger's connection stalls on a window that
      // opens and goes at once, so this comes last.
      setTimeout(() => {
        window.open(`${base}/janela`);
        follow(`${base}/aba`, '_blank');
      }, 0);
    }, base);
    await until('o navegador do sistema', () => openedLinks().length === 3, 15000);
    assert.deepEqual(openedLinks().sort(), [`${base}/aba`, `${base}/janela`, `${base}/link`]);
    await sleep(500); // a request the app made would be on its way by now
    assert.deepEqual(requested, [], 'the app itself asked for nothing');
    const targets = await (await fetch(`http://127.0.0.1:${app.port}/json/list`)).json();
    assert.deepEqual(targets.map((t) => new URL(t.url).pathname).sort(), ['/index.html', '/island.html']);
  });
});
