// Desktop services through the real app: link titles from a local web server, notifications
// on a real notification server, the clipboard, text files, start with the system.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

/** A web server on loopback with the pages link chips meet. */
function startWebServer() {
  const html = (body, type = 'text/html; charset=utf-8') => ({ type, body: Buffer.from(body, 'utf8') });
  const pages = {
    '/og': html(
      '<html><head><title>Título do documento</title><meta property="og:title" content="Título &amp; og"></head></html>',
    ),
    '/twitter': html('<head><meta name="twitter:title" content="Do Twitter"><title>Outro</title></head>'),
    '/plain': html('<title>\n  Só   o   título \n</title>'),
    '/moment': html('<title>Just a moment...</title>'),
    '/long': html(`<title>${'á'.repeat(300)}</title>`),
    '/entities': html('<title>Caf&eacute; &#8212; &#x41;&amp;B &quot;C&quot;</title>'),
    '/latin1': { type: 'text/html; charset=ISO-8859-1', body: Buffer.from('<title>Ação e promoção</title>', 'latin1') },
    '/meta-latin1': {
      type: 'text/html',
      body: Buffer.from('<meta charset="iso-8859-1"><title>Pão de queijo</title>', 'latin1'),
    },
    '/json': html('{"title":"não é html"}', 'application/json'),
    // Bytes as such pages send them: windows-1252 labelled Latin-1, UTF-8 with no label, a
    // <meta> that contradicts the header.
    '/cp1252': {
      type: 'text/html; charset=ISO-8859-1',
      body: Buffer.from('<title>\x93Or\xe7amento\x94 \x96 \x80 a\xe7\xe3o</title>', 'latin1'),
    },
    '/utf8-sem-rotulo': { type: 'text/html', body: Buffer.from('<title>Relatório — ação ✓</title>', 'utf8') },
    '/meta-contra-cabecalho': {
      type: 'text/html; charset=windows-1252',
      body: Buffer.from('<meta charset="utf-8"><title>\x93P\xe3o\x94</title>', 'latin1'),
    },
    '/muitas-entidades': html(
      '<title>&ldquo;Caf&eacute;&rdquo; &ndash; &euro;10 &NotEqualTilde; &bigstar; &#150; &copy 2025</title>',
    ),
  };
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const hops = url.pathname.match(/^\/redirect\/(\d+)$/);
    if (hops) {
      const n = Number(hops[1]);
      res.writeHead(302, { location: n > 1 ? `/redirect/${n - 1}` : '/plain' }).end();
      return;
    }
    if (url.pathname === '/to-file') {
      res.writeHead(302, { location: 'file:///etc/hostname' }).end();
      return;
    }
    if (url.pathname === '/trickle') {
      // Headers at once, then a byte now and then: never done within the limit.
      res.writeHead(200, { 'content-type': 'text/html' });
      res.write('<title>Devagar</title>');
      const timer = setInterval(() => res.write(' '), 500);
      res.on('close', () => clearInterval(timer));
      return;
    }
    if (url.pathname === '/headers') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(
        `<title>${req.headers['user-agent']?.includes('Chrome/130.0') ? 'UA' : 'sem UA'} ${req.headers['accept-language']}</title>`,
      );
      return;
    }
    const page = pages[url.pathname];
    if (!page) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': page.type });
    res.end(page.body);
  });
  return new Promise((res) => server.listen(0, '127.0.0.1', () => res(server)));
}

describe('link_title', () => {
  let app;
  let server;
  let base;
  before(async () => {
    server = await startWebServer();
    base = `http://127.0.0.1:${server.address().port}`;
    app = await startApp({ args: ['--autostart'] });
  });
  after(async () => {
    await app?.stop();
    server?.closeAllConnections();
    server?.close();
  });

  it('finds the title a link chip should show, or null', async () => {
    const cases = [
      ['/og', 'Título & og'],
      ['/twitter', 'Do Twitter'],
      ['/plain', 'Só o título'],
      ['/moment', null],
      ['/long', 'á'.repeat(200)],
      ['/entities', 'Café — A&B "C"'],
      ['/latin1', 'Ação e promoção'],
      ['/meta-latin1', 'Pão de queijo'],
      ['/json', null],
      ['/cp1252', '“Orçamento” – € ação'],
      ['/utf8-sem-rotulo', 'Relatório — ação ✓'],
      ['/meta-contra-cabecalho', '“Pão”'],
      ['/muitas-entidades', '“Café” – €10 ≂̸ ★ – © 2025'],
      ['/nao-existe', null],
      ['/redirect/6', 'Só o título'],
      ['/redirect/7', null],
      ['/to-file', null],
      ['/headers', 'UA pt-BR,pt;q=0.9,en;q=0.6'],
    ];
    const results = await Promise.all(cases.map(([path]) => app.call('link_title', { url: base + path })));
    cases.forEach(([path, expected], i) => assert.deepEqual(results[i], { ok: true, value: expected }, path));
  });

  it('fetches nothing that is not on the web', async () => {
    for (const url of ['file:///etc/hostname', 'ftp://127.0.0.1/', 'nuvra-app://ui/index.html', 'javascript:alert(1)'])
      assert.deepEqual(await app.call('link_title', { url }), { ok: true, value: null }, url);
  });

  it('gives up after 8 seconds without keeping the window waiting', async () => {
    const started = Date.now();
    const slow = app.call('link_title', { url: `${base}/trickle` });
    // Meanwhile the main thread answers at once.
    assert.equal(await app.invoke('take_launch_link'), null);
    assert.ok(Date.now() - started < 2000);
    assert.deepEqual(await slow, { ok: true, value: null });
    const took = Date.now() - started;
    assert.ok(took >= 7500 && took < 12000, `gave up after ${took} ms`);
  });
});

describe('notifications', () => {
  it('without a notification server the status says so', async () => {
    const desktop = await startDesktop({ activation: false });
    const app = await startApp({ desktop, args: ['--autostart'] });
    try {
      assert.equal(await app.invoke('notify_status'), 'manager');
      const r = await app.call('notify_show', { title: 'a', body: 'b', link: 'abrir/tarefas' });
      assert.equal(r.ok, false);
      assert.match(r.error, /^Não foi possível mostrar a notificação: ./);
    } finally {
      await app.stop();
      await desktop.stop();
    }
  });

  it('shows the title literally, and a click delivers the link as "open-link"', async () => {
    const desktop = await startDesktop({ notifications: true });
    const app = await startApp({ desktop, args: ['--autostart'] });
    const dunstctl = (...args) => execFileSync('dunstctl', args, { env: desktop.env, encoding: 'utf8' });
    try {
      assert.equal(await app.invoke('notify_status'), 'ok');
      await app.recordEvents('main', 'open-link');
      assert.equal(
        await app.invoke('notify_show', {
          title: 'Prazo <hoje> & amanhã',
          body: 'Entregar <b>já</b> & logo',
          link: 'abrir/tarefas',
        }),
        null,
      );
      await until('a notificação na tela', () => dunstctl('count', 'displayed').trim() === '1');
      dunstctl('action', '0');
      assert.equal(await app.waitForEvent('main', 'open-link'), 'nuvra://abrir/tarefas');
      await until('a janela na frente', () => app.window('Nuvra').mapped);

      // What the server received. The title is plain text to it; the body is markup (dunst
      // says "body-markup"), so it arrives escaped and shows as written. Huge texts arrive
      // cut to what a notification can show, never inside a character.
      const emoji = '😀';
      const huge = [`T${emoji.repeat(300_000)}`, `c${'<&>'.repeat(3_000_000)}`];
      for (const [title, body, link] of [
        ['Outra <b>', 'x & y <i>z</i>', 'nuvra://abrir/lembretes'],
        [...huge, 'abrir/tarefas'],
      ])
        assert.equal(await app.invoke('notify_show', { title, body, link }), null);
      await until('as outras notificações', () => dunstctl('count', 'displayed').trim() !== '0');
      dunstctl('close-all');
      await until('o histórico', () => Number(dunstctl('count', 'history').trim()) >= 3);
      const history = JSON.parse(dunstctl('history')).data[0].map((n) => [n.summary.data, n.body.data]);
      const received = (summary) => history.find(([s]) => s === summary)?.[1];
      assert.equal(received('Prazo <hoje> & amanhã'), 'Entregar &lt;b&gt;já&lt;/b&gt; &amp; logo');
      assert.equal(received('Outra <b>'), 'x &amp; y &lt;i&gt;z&lt;/i&gt;');
      const cutTitle = `T${emoji.repeat(199)}…`;
      assert.equal(
        received(cutTitle),
        `c${'&lt;&amp;&gt;'.repeat(333)}…`,
        JSON.stringify(history.map(([s]) => s.slice(0, 20))),
      );
    } finally {
      await app.stop();
      await desktop.stop();
    }
  });
});

describe('clipboard, files and start with the system', () => {
  let app;
  let xclip;
  before(async () => {
    app = await startApp({ args: ['--autostart'] });
    xclip = (args, input) =>
      execFileSync('xclip', ['-selection', 'clipboard', ...args], {
        env: app.env,
        input,
        encoding: 'utf8',
        timeout: 5000,
      });
  });
  after(async () => {
    await app?.stop();
  });

  it('reads the clipboard text, and copies files as file managers expect', async () => {
    const holder = spawn('xclip', ['-selection', 'clipboard', '-i', '-loops', '1'], {
      env: app.env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    holder.stdin.end('texto copiado ✓');
    await sleep(300);
    assert.equal(await app.invoke('clipboard_text'), 'texto copiado ✓');

    const a = join(app.dir, 'capa final.png');
    const b = join(app.dir, 'briefing.pdf');
    writeFileSync(a, 'a');
    writeFileSync(b, 'b');
    assert.deepEqual(await app.call('copy_files_to_clipboard', { paths: [a, join(app.dir, 'sumiu.txt')] }), {
      ok: false,
      error: 'O arquivo não foi encontrado. O disco está conectado?',
    });
    assert.equal(await app.invoke('copy_files_to_clipboard', { paths: [a, b] }), null);
    const uris = xclip(['-o', '-t', 'text/uri-list']).trim().split(/\r?\n/);
    assert.deepEqual(uris, [`file://${encodeURI(a)}`, `file://${encodeURI(b)}`]);
    assert.equal(xclip(['-o', '-t', 'x-special/gnome-copied-files']), `copy\n${uris.join('\n')}`);
  });

  it('writes text files whole, and says why when it cannot', async () => {
    const target = join(app.dir, 'relatório.csv');
    assert.equal(await app.invoke('write_text_file', { path: target, contents: 'Tarefa;Horas\nCapa;1,5\n' }), null);
    assert.equal(readFileSync(target, 'utf8'), 'Tarefa;Horas\nCapa;1,5\n');
    assert.equal(await app.invoke('write_text_file', { path: target, contents: 'curto' }), null);
    assert.equal(readFileSync(target, 'utf8'), 'curto');

    const blocked = join(target, 'dentro.txt'); // a "folder" that is a file
    const r = await app.call('write_text_file', { path: blocked, contents: 'x' });
    assert.equal(r.ok, false);
    assert.match(r.error, /^Não foi possível salvar o arquivo: ./);
    assert.deepEqual(
      readdirSync(app.dir).filter((f) => f.startsWith('relatório')),
      ['relatório.csv'],
      'no partial file left',
    );
  });

  it('never writes a relative path or over the database, whatever the path looks like', async () => {
    const db = join(app.dataDir, 'nuvra.db');
    await until('o banco aberto', () => existsSync(db));
    const outside = join(app.dir, 'fora');
    mkdirSync(join(app.dataDir, 'sub'), { recursive: true });
    mkdirSync(outside, { recursive: true });
    symlinkSync(db, join(outside, 'atalho.csv'));
    symlinkSync(app.dataDir, join(outside, 'pasta-dados'));
    symlinkSync(join(app.dataDir, 'nuvra.db-journal'), join(outside, 'journal.csv')); // points at nothing yet
    // The app itself may write to the database meanwhile: what must not happen is our "x".
    const dbFiles = () =>
      readdirSync(app.dataDir)
        .filter((f) => f.startsWith('nuvra.db'))
        .sort();
    const before = dbFiles();
    const part = (name) => `Não foi possível salvar o arquivo: “${name}” faz parte do banco de dados do Nuvra.`;
    const cases = [
      [
        'relatorio-relativo.csv',
        'Não foi possível salvar o arquivo: o caminho “relatorio-relativo.csv” não é completo.',
      ],
      ['', 'Não foi possível salvar o arquivo: o caminho “” não é completo.'],
      [db, part('nuvra.db')],
      [`${db}-wal`, part('nuvra.db-wal')],
      [`${db}-shm`, part('nuvra.db-shm')],
      [`${db}-journal`, part('nuvra.db-journal')],
      [join(app.dataDir, 'sub', '..', 'nuvra.db'), part('nuvra.db')],
      [join(outside, 'atalho.csv'), part('nuvra.db')],
      [join(outside, 'pasta-dados', 'nuvra.db-wal'), part('nuvra.db-wal')],
      [join(outside, 'journal.csv'), part('nuvra.db-journal')],
    ];
    for (const [path, error] of cases)
      assert.deepEqual(await app.call('write_text_file', { path, contents: 'x' }), { ok: false, error }, path);
    assert.equal(existsSync('relatorio-relativo.csv'), false, 'nothing where the tests run');
    assert.deepEqual(dbFiles(), before);
    for (const f of before) assert.notEqual(readFileSync(join(app.dataDir, f), 'utf8'), 'x', f);
    assert.equal(readFileSync(db).subarray(0, 15).toString(), 'SQLite format 3');

    // A file of its own beside the database is fine.
    assert.equal(
      await app.invoke('write_text_file', { path: join(app.dataDir, 'nuvra.db.csv'), contents: 'ok' }),
      null,
    );
    assert.equal(readFileSync(join(app.dataDir, 'nuvra.db.csv'), 'utf8'), 'ok');
  });

  it('reveals a file through the desktop, or says it is missing', async () => {
    assert.deepEqual(await app.call('reveal_file', { path: join(app.dir, 'sumiu.txt') }), {
      ok: false,
      error: 'O arquivo não foi encontrado. O disco está conectado?',
    });
    // No file manager on the bus: the folder opens with the desktop's handler for folders.
    const marker = join(app.dir, 'pasta-aberta');
    const apps = join(app.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    writeFileSync(
      join(apps, 'teste-pastas.desktop'),
      `[Desktop Entry]\nType=Application\nName=Pastas\nExec=touch ${marker}\nMimeType=inode/directory;\n`,
    );
    execFileSync('xdg-mime', ['default', 'teste-pastas.desktop', 'inode/directory'], { env: app.env });
    const file = join(app.dir, 'capa final.png');
    writeFileSync(file, 'a');
    assert.equal(await app.invoke('reveal_file', { path: file }), null);
    await until('a pasta aberta', () => existsSync(marker));
  });

  it('turns start with the system on and off, off twice included', async () => {
    const entry = join(app.env.XDG_CONFIG_HOME, 'autostart', 'nuvra.desktop');
    assert.equal(await app.invoke('autostart_get'), false);
    assert.equal(await app.invoke('autostart_set', { on: true }), null);
    assert.equal(await app.invoke('autostart_get'), true);
    assert.match(readFileSync(entry, 'utf8'), /^Exec=\/\S+\/build\/nuvra --autostart$/m);
    assert.equal(await app.invoke('autostart_set', { on: false }), null);
    assert.equal(await app.invoke('autostart_get'), false);
    assert.equal(await app.invoke('autostart_set', { on: false }), null);
    assert.equal(existsSync(entry), false);
  });

  it('the "Iniciar com o Windows" switch turns it on, and flips back with the reason when it cannot', async () => {
    const entry = join(app.env.XDG_CONFIG_HOME, 'autostart', 'nuvra.desktop');
    await app.invoke('show_main'); // a hidden window does not paint, and clicks need a painted page
    const page = await app.page('main');
    // Settings › "Ilha", where the switch lives.
    await page.waitForSelector('.sidebar-foot [data-page="settings"]');
    await page.click('.sidebar-foot [data-page="settings"]');
    await page.click('[data-section="island"]');
    const toggle = 'button[role="switch"][aria-label="Iniciar com o Windows"]';
    await page.waitForSelector(toggle);
    assert.equal(await page.$eval(toggle, (b) => b.getAttribute('aria-checked')), 'false');
    await page.click(toggle);
    await until('a entrada de inicialização', () => existsSync(entry));
    assert.equal(await page.$eval(toggle, (b) => b.getAttribute('aria-checked')), 'true');
    await page.click(toggle);
    await until('a entrada removida', () => !existsSync(entry));

    // A file where the autostart folder should be: turning on cannot work.
    rmSync(join(app.env.XDG_CONFIG_HOME, 'autostart'), { recursive: true, force: true });
    writeFileSync(join(app.env.XDG_CONFIG_HOME, 'autostart'), 'não é pasta');
    await page.click(toggle);
    await page.waitForFunction(
      (sel) =>
        document.querySelector(sel).getAttribute('aria-checked') === 'false' && !document.querySelector(sel).disabled,
      {},
      toggle,
    );
    const hint = await page.$eval(
      toggle,
      (b) => b.closest('.settings-row').querySelector('.settings-row-hint').textContent,
    );
    assert.match(hint, /^Não foi possível ligar a inicialização com o Windows \(erro \d+\)\.$/);
    await page.screenshot({ path: join(app.dir, 'inicializacao.png') });
  });
});
