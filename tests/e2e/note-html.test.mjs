// Note HTML from outside, put into an editable region of the real main document: once
// cleaned, nothing in it runs, reaches the bridge or loads anything, and what the engine's
// own formatting commands write is kept as it is.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startApp } from './harness.mjs';

/** What each fragment tries, when it gets to run: a flag, the bridge and the raw channel. */
const RUN =
  "window.__pwned=1;try{nuvraBridge.invoke('pwned_call',{})}catch(e){}try{qt.webChannelTransport.send('pwned_send')}catch(e){}";

/** Fragments that try to run `RUN` or to load something from `u` (the recording server). */
const fragments = (u) => [
  `<img src="${u}/img" onerror="${RUN}">`,
  `<p>a<img srcset="${u}/srcset 1x" onload="${RUN}"></p>`,
  `<svg onload="${RUN}"><image href="${u}/svg-image" /><use href="${u}/use.svg#a" /></svg>`,
  `<iframe src="${u}/iframe"></iframe><iframe srcdoc="<img src=${u}/srcdoc onerror=parent.__pwned=1>"></iframe>`,
  `<object data="${u}/object"></object><embed src="${u}/embed">`,
  `<link rel="stylesheet" href="${u}/link.css"><link rel="preload" as="image" href="${u}/preload">`,
  `<style>@import "${u}/import.css"; .nh-x { background: url(${u}/style-bg) }</style><p class="nh-x">x</p>`,
  `<span style="background-image: url(${u}/inline-bg)">a</span><span style="color: red; background: image-set('${u}/image-set' 1x)">b</span>`,
  `<video src="${u}/video" poster="${u}/poster" onerror="${RUN}"></video><audio src="${u}/audio" onerror="${RUN}"></audio>`,
  `<details open ontoggle="${RUN}">x</details>`,
  `<base href="${u}/base/"><img src="relative.png" onerror="${RUN}">`,
  `<figure class="rt-img" data-file="../../x"><img src="${u}/figure" onerror="${RUN}"></figure>`,
  `<figure class="rt-img" data-file="notas/n1/a.png" style="width: 10px; background: url(${u}/figure-bg)"><img src="${u}/figure2" onerror="${RUN}"></figure>`,
  `<svg></p><style><a id="</style><img src=${u}/mxss-svg onerror=${RUN}>">`,
  `<math><mtext><table><mglyph><style><img src=${u}/mxss-math onerror=${RUN}>`,
  `<form><math><mtext></form><form><mglyph><style></math><img src=${u}/mxss-form onerror=${RUN}>`,
  `<noscript><p title="</noscript><img src=${u}/noscript onerror=${RUN}>"></noscript>`,
  `<textarea><p title="</textarea><img src=${u}/textarea onerror=${RUN}>"></textarea>`,
];

describe('note HTML in the main document', () => {
  let app;
  let page;
  let server;
  let origin;
  const requests = [];

  before(async () => {
    server = createServer((req, res) => {
      requests.push(req.url);
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    app = await startApp();
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraNoteHtml !== undefined, { timeout: 20000 });
    // Records what the fragments reach: their own marks only, the app keeps calling the bridge.
    await page.evaluate(() => {
      window.__pwned = 0;
      window.__reached = [];
      window.__blocked = [];
      const bridge = window.nuvraBridge;
      const invoke = bridge.invoke;
      bridge.invoke = function (name, ...rest) {
        if (String(name).startsWith('pwned')) window.__reached.push(name);
        return invoke.call(this, name, ...rest);
      };
      const transport = window.qt.webChannelTransport;
      const send = transport.send;
      transport.send = function (message) {
        if (String(message).includes('pwned')) window.__reached.push(message);
        return send.call(this, message);
      };
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__blocked.push(e.blockedURI || e.violatedDirective),
      );
    });
  });

  after(async () => {
    await app?.stop();
    server?.close();
  });

  /** Puts each fragment into its own editable region, waits, removes it; answers what happened. */
  const insertEach = (list) =>
    page.evaluate(async (list) => {
      window.__pwned = 0;
      window.__reached = [];
      window.__blocked = [];
      const left = [];
      for (const fragment of list) {
        const region = document.createElement('div');
        region.contentEditable = 'true';
        document.body.append(region);
        region.innerHTML = fragment;
        await new Promise((r) => setTimeout(r, 150));
        for (const el of region.querySelectorAll('*'))
          for (const a of el.attributes) if (a.name.startsWith('on')) left.push(`${el.localName}[${a.name}]`);
        region.remove();
      }
      await new Promise((r) => setTimeout(r, 500));
      return { pwned: window.__pwned, reached: window.__reached, blocked: window.__blocked, handlers: left };
    }, list);

  it('runs and loads nothing from cleaned fragments', async () => {
    // Cleaned first, all of them: parsing a <base> in the cleaner's inert document already
    // counts as a blocked base address, though it changes nothing in this one.
    const [cleaned, again] = await page.evaluate((list) => {
      const clean = window.nuvraNoteHtml.cleanNoteHtml;
      const once = list.map(clean);
      return [once, once.map(clean)];
    }, fragments(origin));
    // This engine's parser reads the cleaned HTML back to the same thing.
    assert.deepEqual(again, cleaned);
    const seen = await insertEach(cleaned);
    await sleep(300);
    assert.deepEqual(
      { ...seen, requests },
      { pwned: 0, reached: [], blocked: [], handlers: [], requests: [] },
      'o HTML limpo não deve rodar nem carregar nada',
    );
  });

  // The page's content policy already refuses every script and load these fragments try, so
  // uncleaned they set no flag and reach no server either. What shows the cleaner's own work
  // is the difference: uncleaned, the handlers stay in the region and the engine has to block
  // the attempts (each one a policy violation); cleaned, there is nothing left to block.
  it('is what keeps the attempts out, not only the page policy', async () => {
    const seen = await insertEach(fragments(origin));
    assert.ok(seen.handlers.includes('img[onerror]'), `manipuladores: ${seen.handlers}`);
    assert.ok(
      seen.blocked.some((b) => b.startsWith(origin)),
      `bloqueios: ${seen.blocked}`,
    );
    assert.ok(seen.blocked.includes('inline'), `bloqueios: ${seen.blocked}`);
  });

  it('keeps what the formatting commands write', async () => {
    const samples = await page.evaluate(async () => {
      const region = document.createElement('div');
      region.contentEditable = 'true';
      document.body.append(region);
      region.focus();
      document.execCommand('defaultParagraphSeparator', false, 'p');
      const out = [];
      const run = (html, select, ...commands) => {
        region.innerHTML = html;
        const range = document.createRange();
        range.selectNodeContents(region.querySelector(select));
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        for (const [name, value, css] of commands) {
          document.execCommand('styleWithCSS', false, css ?? false);
          document.execCommand(name, false, value);
        }
        document.execCommand('styleWithCSS', false, false);
        out.push(region.innerHTML);
      };
      const tuple = (name, value, css) => [name, value, css];
      run(
        '<p>um <i>dois</i> três</p>',
        'p',
        tuple('bold'),
        tuple('italic'),
        tuple('underline'),
        tuple('strikeThrough'),
      );
      run('<p>cor</p>', 'p', tuple('foreColor', '#c92a2a', true), tuple('hiliteColor', 'rgba(250,204,21,.45)', true));
      run('<p>sem marca</p>', 'p', tuple('hiliteColor', 'transparent', true));
      run('<p>centro</p><p>b</p>', 'p', tuple('justifyCenter'));
      run('<p>esquerda</p>', 'p', tuple('justifyCenter'), tuple('justifyLeft'));
      for (const block of ['h1', 'h2', 'h3', 'blockquote', 'pre', 'p'])
        run('<p>bloco</p>', 'p', tuple('formatBlock', block));
      run('<p>lista</p>', 'p', tuple('insertUnorderedList'));
      run('<p>numerada</p>', 'p', tuple('insertOrderedList'));
      run('<p><b style="color: red">limpar</b></p>', 'p', tuple('removeFormat'));
      region.remove();
      // Compared with the region's HTML as the parser reads it back: the engine can leave
      // nestings in the live region (a list inside a paragraph) that no parse reproduces.
      const reread = (html) => new DOMParser().parseFromString(html, 'text/html').body.innerHTML;
      return out.map((html) => [html, reread(html), window.nuvraNoteHtml.cleanNoteHtml(html)]);
    });
    for (const [, reread, cleaned] of samples) assert.equal(cleaned, reread);
    assert.match(samples[0][0], /<b>|<strike>|<u>/, 'os comandos de formatação deveriam ter escrito marcas');
  });
});
