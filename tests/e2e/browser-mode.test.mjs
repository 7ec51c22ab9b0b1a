// The documents opened in a plain browser, outside the shell: the browser test mode.
import assert from 'node:assert/strict';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before, describe, it } from 'node:test';

import puppeteer from 'puppeteer-core';

import { ROOT } from './harness.mjs';

const DIST = join(ROOT, 'build/ui-dist');
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
};

describe('browser test mode', () => {
  let server;
  let browser;
  let profile;
  let base;

  before(async () => {
    server = createServer((req, res) => {
      const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
      const file = join(DIST, path === '/' ? 'index.html' : path);
      if (!file.startsWith(DIST) || !existsSync(file) || !statSync(file).isFile()) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      createReadStream(file).pipe(res);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${server.address().port}`;
    profile = mkdtempSync(join(tmpdir(), 'nuvra-chromium-'));
    browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
  });
  after(async () => {
    await browser?.close();
    server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it('the main document says it runs without the app and has no bridge', async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${base}/index.html`);
    await page.waitForSelector('.test-mode');
    assert.equal(
      await page.$eval('.test-mode', (e) => e.textContent),
      'Modo de teste no navegador. Os dados de verdade ficam no app.',
    );
    assert.equal(await page.evaluate(() => window.nuvraBridge.isDesktop()), false);
    assert.equal(
      await page.evaluate(() => window.nuvraBridge.invoke('show_main').catch((e) => e)),
      'Esta função só existe no app para computador.',
    );
    assert.deepEqual(errors, []);
  });

  it('keeps a database per test computer in local storage, migrated and with the change log', async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const stored = (key) => page.evaluate((k) => localStorage.getItem(k), key);
    for (const [search, key] of [
      ['?pc=casa', 'nuvra.dev.db.casa'],
      ['', 'nuvra.dev.db'],
    ]) {
      await page.goto(`${base}/index.html${search}`);
      await page.waitForSelector('.test-mode');
      // Saved 250 ms after the last execute of the start-up.
      await page.waitForFunction((k) => localStorage.getItem(k) !== null, { timeout: 5000 }, key);
      const image = Buffer.from(await stored(key), 'base64');
      assert.equal(image.subarray(0, 16).toString('latin1'), 'SQLite format 3\0');
      assert.equal(image.readUInt32BE(60), 12, 'user_version in the stored image');
    }
    // Each computer has its own device: the image of "casa" records it.
    const casa = Buffer.from(await stored('nuvra.dev.db.casa'), 'base64');
    assert.ok(casa.includes(Buffer.from('teste-casa')));
    assert.deepEqual(errors, []);
  });
});
