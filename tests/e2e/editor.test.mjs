// The rich-text editor in the real engine, in a task's "Notas" tab: typing and formatting,
// task items ticked by their margin, pasting (an address becomes a chip named by its page,
// formatted text comes in plain, a screenshot becomes an image), files dropped from another
// program, images resized and moved, the chip's card, and everything read back after a reload.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { png } from '../support/png.mjs';
import { dragFiles, startApp, until } from './harness.mjs';

describe('the note editor', () => {
  let app;
  let page;
  let user;
  let server;
  let site;
  let taskId;
  let holder = null;

  const x11 = (...args) => app.desktop.x11('xdotool', ...args);
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const html = () => page.$eval('.rt-region', (e) => e.innerHTML);
  const savedHtml = async () => (await select('SELECT html FROM notes WHERE task_id = $1', [taskId]))[0]?.html;
  /** Waits for "Salvo" and for the database to hold what the region shows. */
  const saved = async () => {
    await until('a nota salva', async () => (await page.$eval('.rt-save', (e) => e.textContent.trim())) === 'Salvo');
    await until('o banco com o texto da nota', async () => (await savedHtml()) === (await html()));
  };
  const ctrl = (key) => x11('key', '--clearmodifiers', `ctrl+${key}`);

  /** Another program holds the clipboard with this content, as a copy there would. */
  async function holdClipboard(content, type) {
    holder?.kill();
    holder = spawn('xclip', ['-selection', 'clipboard', '-quiet', '-t', type, '-i'], {
      env: app.env,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    holder.stdin.end(content);
    await until('a área de transferência de outro programa', () => {
      try {
        return execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], {
          env: app.env,
          encoding: 'utf8',
          timeout: 5000,
          stdio: ['ignore', 'pipe', 'ignore'],
        }).includes(type);
      } catch {
        return false;
      }
    });
  }

  /** Puts the caret at the end of the note, with the window holding the keyboard. */
  async function caretAtEnd() {
    x11('windowactivate', '--sync', app.window('Nuvra').id);
    await page.$eval('.rt-region', (r) => {
      r.focus();
      const range = document.createRange();
      range.selectNodeContents(r);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
  }

  before(async () => {
    user = mkdtempSync(join(tmpdir(), 'nuvra-editor-'));
    writeFileSync(join(user, 'referencia.png'), png(480, 240));
    writeFileSync(join(user, 'contrato.pdf'), '%PDF-1.4 contrato');
    server = createServer((req, res) => {
      const titles = { '/briefing': 'Briefing de verão', '/vazio': 'Untitled' };
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<html><head><title>${titles[req.url] ?? 'Página'}</title></head><body></body></html>`);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    site = `http://127.0.0.1:${server.address().port}`;

    app = await startApp();
    page = await app.page('main');
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
    taskId = await page.evaluate(() => {
      const s = window.nuvraStore.getState();
      const id = s.createTask({ title: 'Campanha de verão' });
      s.openTask(id);
      return id;
    });
    await page.waitForSelector('[data-tab="notes"]');
    await page.click('[data-tab="notes"]');
    await page.waitForSelector('.rt-region');
  });

  after(async () => {
    holder?.kill();
    await app?.stop();
    server?.close();
    if (user) rmSync(user, { recursive: true, force: true });
  });

  it('formats text, ticks a task item by its margin only, and saves the note', async () => {
    await page.click('.rt-region');
    await page.keyboard.type('Briefing');
    await page.select('.rt-block', 'h2');
    assert.equal(await page.$eval('.rt-block', (e) => e.value), 'h2');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Tom ');
    await page.click('[aria-label="Negrito (Ctrl+B)"]');
    assert.equal(await page.$eval('[aria-label="Negrito (Ctrl+B)"]', (e) => e.getAttribute('aria-pressed')), 'true');
    await page.keyboard.type('leve');
    await page.click('[aria-label="Negrito (Ctrl+B)"]');
    await page.keyboard.press('Enter');
    await page.click('[aria-label="Lista de tarefas"]');
    await page.keyboard.type('Paleta');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Fontes');
    assert.equal(await page.$eval('[aria-label="Lista de tarefas"]', (e) => e.getAttribute('aria-pressed')), 'true');

    const items = await page.$$('.rt-region ul.tasks > li');
    const box = await items[0].boundingBox();
    await page.mouse.click(box.x + 8, box.y + box.height / 2); // the margin: ticks
    const second = await items[1].boundingBox();
    await page.mouse.click(second.x + 60, second.y + second.height / 2); // the text: the caret
    assert.deepEqual(await page.$$eval('.rt-region ul.tasks > li', (els) => els.map((e) => e.className)), ['done', '']);
    await page.keyboard.press('End');
    // A new item split from a ticked one starts unticked.
    await page.mouse.click(box.x + 60, box.y + box.height / 2);
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Logo');
    const items3 = await page.$$eval('.rt-region ul.tasks > li', (els) => els.length);
    assert.equal(items3, 3);
    assert.deepEqual(
      await page.$$eval('.rt-region ul.tasks > li', (els) => els.map((e) => [e.textContent, e.className])),
      [
        ['Paleta', 'done'],
        ['Logo', ''],
        ['Fontes', ''],
      ],
    );
    await saved();
    assert.match(
      await savedHtml(),
      /^<h2>Briefing<\/h2><p>Tom <b>leve<\/b><\/p><ul class="tasks"><li class="done">Paleta<\/li>/,
    );
  });

  it('pastes an address as a chip named by its page, text with a space as text, formatting never', async () => {
    await caretAtEnd();
    // Out of the task list: Enter on an empty item leaves it.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('.rt-region', (r) => r.lastElementChild.tagName), 'P');
    await holdClipboard(`${site}/briefing e mais`, 'text/plain');
    ctrl('v');
    await until('o texto colado', async () => (await html()).includes(`${site}/briefing e mais`));
    assert.equal(await page.$('.rt-region a.rt-link'), null);

    await page.keyboard.press('Enter');
    await holdClipboard(`<b>negrito</b> <img src="${site}/x.png"> <a href="javascript:alert(1)">link</a>`, 'text/html');
    ctrl('v');
    await new Promise((r) => setTimeout(r, 300));
    assert.ok(!(await html()).includes('<b>negrito'), 'formatted content never enters');

    await holdClipboard(`${site}/briefing`, 'text/plain');
    ctrl('v');
    const chip = await page.waitForSelector('.rt-region a.rt-link');
    await until(
      'o título da página no chip',
      async () => (await chip.evaluate((c) => c.querySelector('.rt-name').textContent)) === 'Briefing de verão',
    );
    assert.deepEqual(
      await chip.evaluate((c) => [
        c.getAttribute('href'),
        c.dataset.svc,
        c.hasAttribute('data-loading'),
        c.contentEditable,
      ]),
      [`${site}/briefing`, 'web', false, 'false'],
    );
    // Ctrl+Z right after the paste gives the plain address back.
    ctrl('z');
    await until('o endereço puro de volta', async () => !(await page.$('.rt-region a.rt-link')));
    assert.ok((await html()).includes(`${site}/briefing`));
    ctrl('v');
    await page.waitForSelector('.rt-region a.rt-link');
    await page.keyboard.type(' ');
    await saved();
  });

  it('opens the chip’s card, renames it, and turns it back into its address', async () => {
    await page.click('.rt-region a.rt-link');
    const card = await page.waitForSelector('.rt-card');
    assert.equal(
      await card.evaluate((c) => c.querySelector('.rt-card-where').textContent),
      `127.0.0.1 · ${site.replace('http://', '')}/briefing`,
    );
    await page.click('.rt-card-name');
    await page.$eval('.rt-card-input', (e) => e.select());
    await page.keyboard.type('Brief do cliente');
    await page.keyboard.press('Enter');
    assert.deepEqual(
      await page.$eval('.rt-region a.rt-link', (c) => [c.querySelector('.rt-name').textContent, c.dataset.named]),
      ['Brief do cliente', '1'],
    );
    await page.keyboard.press('Escape');
    await until('o cartão fechado', async () => !(await page.$('.rt-card')));
    await saved();
  });

  it('stores a pasted screenshot as an image and dropped files at the drop point', async () => {
    await caretAtEnd();
    await page.keyboard.press('Enter');
    await holdClipboard(png(200, 100), 'image/png');
    ctrl('v');
    const figure = await page.waitForSelector('.rt-region figure.rt-img', { timeout: 15000 });
    const [file, name, width] = await figure.evaluate((f) => [f.dataset.file, f.dataset.name, f.style.width]);
    assert.match(name, /^imagem-\d{8}-\d{6}\.png$/);
    assert.equal(file, `tasks/${taskId}/${name}`);
    assert.equal(width, '200px');
    await until('a imagem mostrada', () => figure.evaluate((f) => f.querySelector('img').naturalWidth === 200));

    // Two files dragged from another program onto the note's last paragraph.
    const last = await page.$eval('.rt-region', (r) => r.lastElementChild.getBoundingClientRect().toJSON());
    await dragFiles(
      app,
      [join(user, 'referencia.png'), join(user, 'contrato.pdf')],
      { x: last.x + 20, y: last.y + last.height / 2 },
      () =>
        until('a dica de soltar no editor', () =>
          page.evaluate(() => !!document.querySelector('.rt-editor.is-dropping')),
        ),
    );
    await until('a imagem e o arquivo na nota', async () =>
      page.$$eval('.rt-region figure.rt-img, .rt-region .rt-file', (els) => els.length === 3),
    );
    assert.equal(await page.$('.rt-region .rt-pending'), null);
    // The panel stays on "Notas": the drop went into the note.
    assert.equal(await page.$eval('[data-tab="notes"]', (e) => e.getAttribute('aria-selected')), 'true');
    const dropped = await page.$$eval('.rt-region figure.rt-img', (els) =>
      els.map((f) => [f.dataset.name, f.style.width]),
    );
    assert.deepEqual(dropped[1], ['referencia.png', '320px']);
    assert.deepEqual(
      await page.$eval('.rt-region .rt-file', (f) => [
        f.dataset.file,
        f.dataset.kind,
        f.querySelector('.rt-file-name').textContent,
      ]),
      [`tasks/${taskId}/contrato.pdf`, 'pdf', 'contrato.pdf'],
    );
    // An image never ends the note.
    assert.equal(await page.$eval('.rt-region', (r) => r.lastElementChild.tagName), 'P');
    await saved();
  });

  it('resizes an image by its handle (a centred one twice as fast) and moves it between blocks', async () => {
    const figure = (await page.$$('.rt-region figure.rt-img'))[1];
    await figure.hover();
    await page.click('[aria-label="Centralizar"].rt-img-tool');
    assert.equal(await figure.evaluate((f) => f.dataset.align), 'center');
    await figure.hover();
    const handle = await page.waitForSelector('.rt-img-handle');
    const h = await handle.boundingBox();
    await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
    await page.mouse.down();
    await page.mouse.move(h.x + h.width / 2 - 40, h.y + h.height / 2, { steps: 5 });
    await page.mouse.up();
    assert.equal(await figure.evaluate((f) => f.style.width), '240px');
    // Far to the left: never below 60 pixels.
    await figure.hover();
    const h2 = await (await page.waitForSelector('.rt-img-handle')).boundingBox();
    await page.mouse.move(h2.x + 7, h2.y + 7);
    await page.mouse.down();
    await page.mouse.move(h2.x - 400, h2.y + 7, { steps: 5 });
    await page.mouse.up();
    assert.equal(await figure.evaluate((f) => f.style.width), '60px');

    // Dragged above the note: it becomes the first block.
    const img = await figure.$('img');
    const b = await img.boundingBox();
    const top = await page.$eval('.rt-region', (r) => r.getBoundingClientRect().top);
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, top - 10, { steps: 8 });
    await page.mouse.up();
    assert.equal(await page.$eval('.rt-region', (r) => r.firstElementChild.dataset.name), 'referencia.png');
    // A click without moving opens the viewer.
    const again = await (await page.$('.rt-region figure.rt-img img')).boundingBox();
    await page.mouse.click(again.x + again.width / 2, again.y + again.height / 2);
    await page.waitForSelector('.rt-viewer');
    await page.keyboard.press('Escape');
    await until('o visualizador fechado', async () => !(await page.$('.rt-viewer')));
    await saved();
  });

  it('reads everything back after a reload, as it was in the database', async () => {
    const before = await savedHtml();
    await page.reload();
    await page.waitForSelector('.sidebar', { timeout: 20000 });
    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.waitForSelector('[data-tab="notes"]');
    assert.equal(await page.$eval('[data-tab="notes"] .tp-tab-dot', (e) => e.getAttribute('aria-label')), 'com texto');
    await page.click('[data-tab="notes"]');
    await page.waitForSelector('.rt-region');
    await until('as imagens mostradas', () =>
      page.$$eval('.rt-region figure.rt-img img', (els) => els.length === 2 && els.every((i) => i.naturalWidth > 0)),
    );
    assert.equal(await html(), before);
    assert.deepEqual(
      await page.$$eval('.rt-region > *', (els) => els.map((e) => e.tagName)).then((tags) => tags[0]),
      'FIGURE',
    );
  });
});
