// The right-click menu of text fields in the real engine, against the desktop's clipboard:
// cut, copy and paste in a field and in an editable region, select all, a paste that the
// page's own handler takes over, the "Copiar" of selected page text, and task cards that
// keep their own menu.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

// A 1×1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

describe('the text menu in the app', () => {
  let desktop;
  let app;
  let page;
  let holder = null;

  const xclip = (...args) =>
    execFileSync('xclip', ['-selection', 'clipboard', ...args], {
      env: app.env,
      encoding: 'utf8',
      timeout: 5000,
      stdio: ['ignore', 'pipe', 'ignore'],
    });

  /** Another program takes the clipboard with this content until someone copies. */
  async function holdClipboard(content, type = 'text/plain') {
    holder?.kill();
    holder = spawn('xclip', ['-selection', 'clipboard', '-quiet', '-t', type, '-i'], {
      env: app.env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    holder.stdin.end(content);
    await until('o conteúdo de outro programa', () => {
      try {
        return xclip('-o', '-t', 'TARGETS').includes(type);
      } catch {
        return false;
      }
    });
  }

  /** Puts elements of our own over the page, above everything else. */
  async function fixture(html) {
    await page.evaluate((h) => {
      document.getElementById('tm-fixture')?.remove();
      const box = document.createElement('div');
      box.id = 'tm-fixture';
      box.style.cssText = 'position:fixed;left:320px;top:120px;z-index:900;background:#fff;padding:12px;width:420px';
      box.innerHTML = h;
      document.body.appendChild(box);
    }, html);
  }

  async function rightClick(selector) {
    const box = await (await page.$(selector)).boundingBox();
    await page.mouse.click(box.x + box.width - 8, box.y + box.height / 2, { button: 'right' });
  }

  /** A right click on the selected text: one outside it would move the caret there. */
  async function rightClickSelection() {
    const { x, y } = await page.evaluate(() => {
      const field = document.activeElement;
      if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
        const style = getComputedStyle(field);
        const pen = document.createElement('canvas').getContext('2d');
        pen.font = style.font;
        const middle = (field.selectionStart + field.selectionEnd) / 2;
        const r = field.getBoundingClientRect();
        const left = r.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
        return { x: left + pen.measureText(field.value.slice(0, Math.floor(middle))).width, y: r.top + r.height / 2 };
      }
      const r = getSelection().getRangeAt(0).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(x, y, { button: 'right' });
  }

  /** The open menu: each item's text, " ✗" after disabled ones; null when none is open. */
  const shownMenu = () =>
    page.evaluate(() => {
      const menu = document.querySelector('.ctx-menu-layer [role="menu"]');
      if (!menu) return null;
      return [...menu.children].map((e) =>
        e.getAttribute('role') === 'separator'
          ? '—'
          : e.querySelector('.ctx-text').textContent + (e.getAttribute('aria-disabled') === 'true' ? ' ✗' : ''),
      );
    });

  async function choose(label) {
    const item = await page.waitForSelector(
      `::-p-xpath(//div[@role="menu"]/div[@role="menuitem"][./span[@class="ctx-text"][.="${label}"]])`,
    );
    await item.click();
    await until('o menu fechado', async () => (await page.$('.ctx-menu-layer')) === null);
  }

  // The engine keeps a doubled space visible with a non-breaking one.
  const textOf = (selector) => page.$eval(selector, (e) => e.textContent.replace(/\u00a0/g, ' '));

  const selectInField = (selector, start, end) =>
    page.evaluate(
      (s, a, b) => {
        const f = document.querySelector(s);
        f.focus();
        f.setSelectionRange(a, b);
      },
      selector,
      start,
      end,
    );

  const selectText = (selector, start, end) =>
    page.evaluate(
      (s, a, b) => {
        const node = document.querySelector(s).firstChild;
        const range = document.createRange();
        range.setStart(node, a);
        range.setEnd(node, b);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
      },
      selector,
      start,
      end,
    );

  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
  });
  after(async () => {
    holder?.kill();
    await app?.stop();
    await desktop?.stop();
  });

  it('copies, cuts, pastes and selects all in a text field', async () => {
    await fixture('<input id="campo" value="alfa beta gama" style="width:300px">');
    await selectInField('#campo', 5, 9);
    await rightClickSelection();
    assert.deepEqual(await shownMenu(), ['Recortar', 'Copiar', 'Colar', '—', 'Selecionar tudo']);
    await choose('Copiar');
    assert.equal(xclip('-o'), 'beta');

    await rightClickSelection();
    await choose('Recortar');
    assert.equal(await page.$eval('#campo', (f) => f.value), 'alfa  gama');
    assert.equal(xclip('-o'), 'beta');

    await selectInField('#campo', 0, 0);
    await rightClickSelection();
    assert.deepEqual(await shownMenu(), ['Recortar ✗', 'Copiar ✗', 'Colar', '—', 'Selecionar tudo']);
    await choose('Colar');
    await until('o texto colado', async () => (await page.$eval('#campo', (f) => f.value)) === 'betaalfa  gama');

    await rightClick('#campo');
    await choose('Selecionar tudo');
    assert.deepEqual(
      await page.$eval('#campo', (f) => [document.activeElement === f, f.selectionStart, f.selectionEnd]),
      [true, 0, 14],
    );
  });

  it('copies, cuts, pastes and selects all in an editable region, and copies a link in it', async () => {
    await fixture(
      '<div id="nota" contenteditable="true"><p id="linha">uno dos tres</p><p>veja <a id="ref" href="https://exemplo.com/x">aqui</a></p></div>',
    );
    await selectText('#linha', 4, 7);
    await rightClickSelection();
    assert.deepEqual(await shownMenu(), ['Recortar', 'Copiar', 'Colar', '—', 'Selecionar tudo']);
    await choose('Recortar');
    assert.equal(xclip('-o'), 'dos');
    assert.equal(await textOf('#linha'), 'uno  tres');

    await selectText('#linha', 9, 9);
    await rightClick('#linha');
    await choose('Colar');
    await until('o texto colado', async () => (await textOf('#linha')) === 'uno  tresdos');

    await selectText('#linha', 0, 3);
    await rightClickSelection();
    await choose('Copiar');
    assert.equal(xclip('-o'), 'uno');

    await rightClick('#nota');
    await choose('Selecionar tudo');
    assert.equal(
      await page.evaluate(() => getSelection().toString().replace(/\s+/g, ' ').trim()),
      'uno tresdos veja aqui',
    );

    await rightClick('#ref');
    assert.deepEqual((await shownMenu()).slice(0, 3), ['Abrir link', 'Copiar link', '—']);
    await choose('Copiar link');
    await page.waitForSelector('::-p-xpath(//*[contains(@class,"toast-text")][.="Link copiado"])');
    assert.equal(xclip('-o'), 'https://exemplo.com/x');
  });

  it("hands the clipboard's text and images to the page's paste handler, which may take it over", async () => {
    await fixture('<div id="editor" contenteditable="true"><p id="par">antes</p></div>');
    await page.evaluate(() => {
      window.__pastes = [];
      document.getElementById('editor').addEventListener('paste', (e) => {
        window.__pastes.push({
          text: e.clipboardData.getData('text/plain'),
          files: [...e.clipboardData.files].map((f) => [f.name, f.type, f.size]),
        });
        e.preventDefault();
      });
    });
    await holdClipboard('de outro programa');
    await selectText('#par', 5, 5);
    await rightClick('#par');
    await choose('Colar');
    await page.waitForFunction(() => window.__pastes.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__pastes[0]), { text: 'de outro programa', files: [] });
    assert.equal(await page.$eval('#par', (p) => p.textContent), 'antes', 'the handler took it over');

    const png = join(app.dir, 'pixel.png');
    writeFileSync(png, PIXEL);
    await holdClipboard(PIXEL, 'image/png');
    await rightClick('#par');
    await choose('Colar');
    await page.waitForFunction(() => window.__pastes.length === 2);
    const [[name, type, size]] = (await page.evaluate(() => window.__pastes[1])).files;
    assert.match(name, /^imagem-\d{8}-\d{6}\.png$/);
    assert.equal(type, 'image/png');
    assert.ok(size > 0);
  });

  it('reads the clipboard natively when the page may not', async () => {
    await fixture('<textarea id="area">x</textarea>');
    await page.evaluate(() => {
      const refuse = () => Promise.reject(new DOMException('negado', 'NotAllowedError'));
      navigator.clipboard.read = refuse;
      navigator.clipboard.readText = refuse;
    });
    await holdClipboard('pelo app');
    await selectInField('#area', 1, 1);
    await rightClick('#area');
    await choose('Colar');
    await until('o texto colado', async () => (await page.$eval('#area', (f) => f.value)) === 'xpelo app');
    await page.evaluate(() => {
      delete navigator.clipboard.read;
      delete navigator.clipboard.readText;
    });
  });

  it('offers only "Copiar" on selected page text, and nothing on the rest of the page', async () => {
    await fixture('<p id="texto">Relatório da semana</p>');
    await page.evaluate(() => getSelection().removeAllRanges());
    await rightClick('#texto');
    assert.equal(await shownMenu(), null);

    await selectText('#texto', 0, 9);
    await rightClickSelection();
    assert.deepEqual(await shownMenu(), ['Copiar']);
    await choose('Copiar');
    assert.equal(xclip('-o'), 'Relatório');
    await page.evaluate(() => document.getElementById('tm-fixture')?.remove());
  });

  it("leaves a task card's own menu in place", async () => {
    const at = Date.now();
    await app.invoke('db_execute', {
      sql: "INSERT INTO tasks (id, title, status_id, position, created_at, updated_at) VALUES ('t-menu', 'Cartaz', 'st-todo', 0, $1, $1)",
      params: [at],
    });
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    for (const entry of await page.$$('.nav-entry'))
      if ((await entry.evaluate((e) => e.textContent)).startsWith('Tarefas')) await entry.click();
    await page.waitForSelector('[data-card-id="t-menu"]');
    await rightClick('[data-card-id="t-menu"]');
    const menu = await shownMenu();
    assert.ok(menu.includes('Copiar nome'), JSON.stringify(menu));
  });
});
