// Two computers through one Google Drive: two copies of the real app (two data folders, two
// desktops, two keyrings) signed in to the same account of the stand-in Google. A task made
// on one arrives on the other, in its store and on its screen; two edits of different fields
// of one task, one on each computer, end the same on both.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startFakeGoogle } from '../support/fake-google.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { programEnv } from '../support/launch.mjs';
import { startApp, startDesktop, until } from './harness.mjs';

describe('replication between two computers', () => {
  let fake;
  let bin;
  const apps = [];
  const keyrings = [];
  const desktops = [];

  /** An app with its own desktop and keyring, its browser handler fetching the sign-in page. */
  async function computer() {
    const desktop = await startDesktop();
    desktops.push(desktop);
    const app = await startApp({
      desktop,
      env: { PATH: `${bin}:${process.env.PATH}`, NUVRA_GOOGLE_ENDPOINT: fake.origin },
      // The keyring is there before the app starts, as the desktop session's is.
      prepareData: async (dir) => {
        writeFileSync(join(dir, 'google-oauth.json'), JSON.stringify(fake.clientConfig));
        keyrings.push(await startKeyring(programEnv(desktop, { dir: dirname(dir), dataDir: dir, port: 0 })));
      },
    });
    apps.push(app);
    await until('o início do app', () => app.evaluate('main', () => window.nuvraStore.getState().ready), 30000);
    return app;
  }

  const syncState = (app) => app.invoke('sync_state');
  const clickIn = (app, text) =>
    app.evaluate(
      'main',
      (t) => {
        const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === t);
        if (!b || b.disabled) return false;
        b.click();
        return true;
      },
      text,
    );

  /** Signs in from Settings › "Sincronização" and waits for the first pass to finish. */
  async function connect(app) {
    await app.evaluate('main', () => window.nuvraStore.getState().setPage('settings', 'sync'));
    await until('o botão de conectar', () => clickIn(app, 'Conectar conta Google'), 20000);
    await until('a primeira sincronização', async () => (await syncState(app)).lastSync > 0, 60000);
  }

  /** A pass asked from the screen, then its end. */
  async function syncNow(app) {
    const before = (await syncState(app)).lastSync;
    await app.evaluate('main', () => window.nuvraStore.getState().setPage('settings', 'sync'));
    await until('o botão de sincronizar', () => clickIn(app, 'Sincronizar agora'), 20000);
    await until(
      'o fim da sincronização',
      async () => {
        const s = await syncState(app);
        return s.status === 'idle' && s.lastSync > before && s.pending === 0;
      },
      60000,
    );
  }

  const task = (app, id) => app.evaluate('main', (i) => window.nuvraStore.getState().tasks.find((t) => t.id === i), id);

  before(async () => {
    fake = await startFakeGoogle();
    bin = mkdtempSync(join(tmpdir(), 'nuvra-navegador-'));
    writeFileSync(join(bin, 'navegador.mjs'), `await fetch(process.argv[2]).then((r) => r.text());`);
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nexec node '${join(bin, 'navegador.mjs')}' "$1"\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
  });
  after(async () => {
    for (const k of keyrings) k.kill();
    for (const app of apps) await app.stop();
    for (const d of desktops) await d.stop();
    await fake?.close();
    if (bin) rmSync(bin, { recursive: true, force: true });
  });

  it('a task made on one computer reaches the other, and edits of different fields merge', async () => {
    const a = await computer();
    const b = await computer();
    await connect(a);
    await connect(b);

    const id = await a.evaluate('main', () => window.nuvraStore.getState().createTask({ title: 'Capa do catálogo' }));
    await syncNow(a);
    await syncNow(b);
    await until('a tarefa no outro PC', async () => (await task(b, id))?.title === 'Capa do catálogo', 20000);
    await b.evaluate('main', () => window.nuvraStore.getState().setPage('tasks'));
    await until('a tarefa na tela do outro PC', () =>
      b.evaluate('main', () => document.body.textContent.includes('Capa do catálogo')),
    );

    // One renames it, the other changes its priority: both changes stay, on both.
    await a.evaluate('main', (i) => window.nuvraStore.getState().patchTask(i, { title: 'Capa do catálogo v2' }), id);
    await b.evaluate('main', (i) => window.nuvraStore.getState().patchTask(i, { priority: 3 }), id);
    await syncNow(a);
    await syncNow(b);
    await syncNow(a);
    // They met on Drive: each computer wrote its own change files there.
    const chunks = (await fake.state()).files.filter((f) => f.appProperties?.nuvra === 'chunk');
    assert.equal(new Set(chunks.map((f) => f.appProperties.dev)).size, 2);
    for (const app of [a, b]) {
      await until(
        'as duas mudanças',
        async () => {
          const t = await task(app, id);
          return t?.title === 'Capa do catálogo v2' && t?.priority === 3;
        },
        20000,
      );
    }
  });
});
