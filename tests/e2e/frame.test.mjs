// The main window's frame in the desktop app: window-wide keys, the shortcuts list and the
// close notice.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

async function chord(page, ...keys) {
  for (const k of keys) await page.keyboard.down(k);
  for (const k of keys.reverse()) await page.keyboard.up(k);
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

describe('the main window frame', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop({ tray: true }); // the close notice speaks of the tray icon
  });
  after(async () => {
    await desktop?.stop();
  });

  it('Ctrl+, opens the settings and Ctrl+/ the searchable shortcuts list', async () => {
    const app = await startApp({ desktop });
    try {
      const page = await app.page('main');
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      assert.equal(await text(page, '[aria-current="page"]'), 'Início');

      await chord(page, 'Control', ',');
      await page.waitForSelector('.settings-page');
      assert.equal(await text(page, '.page-title'), 'Configurações');
      assert.equal(await text(page, '.page-subtitle'), 'Atalho: Ctrl+,');
      assert.equal(await text(page, '[role="tab"][aria-selected="true"]'), 'Geral');

      await chord(page, 'Control', '/');
      await page.waitForSelector('[role="dialog"]');
      assert.equal(await text(page, '[role="dialog"] h2'), 'Atalhos · Ctrl+/');
      await page.keyboard.type('calendario semana');
      const actions = await page.$$eval('[role="dialog"] .shortcut-action', (els) => els.map((e) => e.textContent));
      assert.ok(actions.includes('Visão Semana'), actions.join(', '));
      await page.screenshot({ path: join(app.dir, 'atalhos.png') });

      await page.keyboard.press('Escape');
      assert.equal(await page.$eval('[role="dialog"] input', (e) => e.value), '', 'the first Escape clears');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[role="dialog"]', { hidden: true });
      assert.equal(await text(page, '.page-title'), 'Configurações');
    } finally {
      await app.stop();
    }
  });

  it('the close notice: closing shows it, "Entendi" hides the window, and the next close just hides', async () => {
    const app = await startApp({ desktop });
    try {
      const page = await app.page('main');
      await page.waitForSelector('.sidebar', { timeout: 20000 });
      await app.invoke('close_notice_pending', { pending: true });
      const id = app.window('Nuvra').id;
      desktop.x11('wmctrl', '-i', '-c', id);
      await page.waitForSelector('[role="alertdialog"]');
      assert.equal(await text(page, '[role="alertdialog"] h2'), 'O Nuvra continua rodando na bandeja');
      assert.equal(app.window('Nuvra').mapped, true, 'the window stays while the notice shows');

      await page.click('[role="alertdialog"] button');
      await until('a janela escondida', () => !app.window('Nuvra').mapped);
      await app.invoke('show_main');
      await until('a janela de volta', () => app.window('Nuvra').mapped);
      desktop.x11('wmctrl', '-i', '-c', id);
      await until('a janela escondida de novo', () => !app.window('Nuvra').mapped);
      assert.equal(await page.$('[role="alertdialog"]'), null);
    } finally {
      await app.stop();
    }
  });
});
