// The Google account through the real app: Settings › "Sincronização" connects through the
// system browser handler (a script that fetches the address, following the stand-in Google's
// redirect to the app's loopback listener), keeps the token in a real Secret Service
// (gnome-keyring on the test's own D-Bus session), shows the account, moves Drive files, and
// disconnects. The refresh token must never reach a file of the data folder, a log or the page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startFakeGoogle } from '../support/fake-google.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { programEnv } from '../support/launch.mjs';
import { startApp, startDesktop, until } from './harness.mjs';

/** Every file below `dir`, with its bytes. */
function filesBelow(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = statSync(path, { throwIfNoEntry: false });
    if (!st) continue;
    if (st.isDirectory()) out.push(...filesBelow(path));
    else if (st.isFile()) out.push([path, readFileSync(path)]);
  }
  return out;
}

describe('the Google account in Settings', () => {
  let fake;
  let desktop;
  let app;
  let keyring;
  let bin;
  let pages;
  let hold;

  before(async () => {
    fake = await startFakeGoogle();
    desktop = await startDesktop();
    // The system's browser handler: fetches the address and keeps the page it ends on;
    // while "hold" exists it only notes the address (a user who never answers).
    bin = mkdtempSync(join(tmpdir(), 'nuvra-navegador-'));
    pages = join(bin, 'paginas.txt');
    hold = join(bin, 'segurar');
    writeFileSync(
      join(bin, 'navegador.mjs'),
      `import { appendFileSync, existsSync } from 'node:fs';
if (existsSync(${JSON.stringify(hold)})) process.exit(0);
const res = await fetch(process.argv[2]);
appendFileSync(${JSON.stringify(pages)}, (await res.text()) + '\\n');`,
    );
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nexec node '${join(bin, 'navegador.mjs')}' "$1"\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    app = await startApp({
      desktop,
      env: { PATH: `${bin}:${process.env.PATH}`, NUVRA_GOOGLE_ENDPOINT: fake.origin },
      prepareData: async (dir) => {
        writeFileSync(join(dir, 'google-oauth.json'), JSON.stringify(fake.clientConfig));
        // The keyring is there before the app starts, as the desktop session's is.
        keyring = await startKeyring(programEnv(desktop, { dir: dirname(dir), dataDir: dir, port: 0 }));
      },
    });
  });
  after(async () => {
    keyring?.kill();
    await app?.stop();
    await desktop?.stop();
    await fake?.close();
    if (bin) rmSync(bin, { recursive: true, force: true });
  });

  /** secret-tool on the app's bus; null when it failed. */
  function secretTool(...args) {
    try {
      return execFileSync('secret-tool', args, { env: app.env, encoding: 'utf8', timeout: 10000 });
    } catch {
      return null;
    }
  }
  /** Everything the keyring holds, as secret-tool describes it. */
  const keyringDump = () => secretTool('search', '--all', '--unlock', 'user', 'GoogleDrive') ?? '';

  const clickButton = (text) =>
    app.evaluate(
      'main',
      (t) => {
        const b = [...document.querySelectorAll('#settings-panel button')].find((x) => x.textContent.trim() === t);
        if (!b || b.disabled) return false;
        b.click();
        return true;
      },
      text,
    );
  const panelText = () => app.evaluate('main', () => document.querySelector('#settings-panel')?.textContent ?? '');
  const toast = () => app.evaluate('main', () => window.nuvraStore.getState().toast?.text ?? null);

  it('connects, shows the account, moves Drive files, and disconnects; the token stays in the keyring', async () => {
    await app.evaluate('main', () => window.nuvraStore.getState().setPage('settings', 'sync'));
    await until('o botão de conectar', () => clickButton('Conectar conta Google'), 15000);
    await until('a conta na tela', async () => (await panelText()).includes('ana@example.com'), 20000);
    assert.match(await panelText(), /Ana Teste/);
    assert.match(
      readFileSync(pages, 'utf8'),
      /Pronto!.*A conta foi conectada\. Pode fechar esta aba e voltar para o Nuvra\./s,
    );

    const [refresh] = (await fake.state()).refresh;
    assert.ok(refresh, 'o Google de mentira deu um token de renovação');
    assert.ok(keyringDump().includes(refresh), 'o token está no chaveiro');

    // Drive through the bridge: a compressed document, listed and read back.
    const folder = await app.invoke('drive_create_folder', { name: 'Nuvra', parent: null, props: { nuvra: 'root' } });
    const id = await app.invoke('drive_put_text', {
      name: 'alteracoes-d1-000001.json',
      parent: folder,
      props: { nuvra: 'chunk', seq: '1' },
      content: '{"v":1,"entries":[]}',
      fileId: null,
    });
    const listed = await app.invoke('drive_list', { q: `trashed = false and '${folder}' in parents` });
    assert.deepEqual(
      listed.map((f) => [f.id, f.name, f.appProperties]),
      [[id, 'alteracoes-d1-000001.json', { nuvra: 'chunk', seq: '1' }]],
    );
    assert.deepEqual(Object.keys(listed[0]), ['id', 'name', 'size', 'appProperties', 'modifiedTime']);
    assert.equal(await app.invoke('drive_get_text', { id }), '{"v":1,"entries":[]}');
    assert.deepEqual(await app.call('drive_set_props', { id, props: { n: 1 } }), {
      ok: false,
      error: 'As propriedades do arquivo devem ser textos.',
    });

    // The token is in no file of the data folder, no log, and not on the page.
    for (const [path, bytes] of filesBelow(app.dataDir))
      assert.ok(!bytes.includes(Buffer.from(refresh)), `o token apareceu em ${path}`);
    assert.ok(!app.output().includes(refresh), 'o token apareceu na saída do app');
    assert.ok(!app.errorLog().includes(refresh));
    const pageText = await app.evaluate(
      'main',
      () => document.documentElement.outerHTML + JSON.stringify(localStorage),
    );
    assert.ok(!pageText.includes(refresh), 'o token chegou à página');
    assert.ok(!JSON.stringify(await app.invoke('gauth_status')).includes(refresh));

    // Disconnecting asks first, then revokes the token and removes the keyring entry.
    assert.ok(await clickButton('Desconectar a conta'));
    await until('a confirmação', async () =>
      (await panelText()).includes(
        'Desconectar a conta Google? Os dados continuam neste PC e no Drive; este PC só para de sincronizar.',
      ),
    );
    assert.ok(await clickButton('Desconectar'));
    await until('a conta desconectada', async () => (await toast()) === 'Conta desconectada', 15000);
    await until('o botão de conectar de volta', async () => (await panelText()).includes('Conectar conta Google'));
    assert.deepEqual((await fake.state()).revoked, [refresh]);
    assert.ok(!keyringDump().includes(refresh), 'o token saiu do chaveiro');
    assert.deepEqual(await app.invoke('gauth_status'), { configured: true, connected: false, email: null, name: null });
    assert.deepEqual(await app.call('drive_list', { q: 'trashed = false' }), {
      ok: false,
      error: 'AUTH: conecte a conta Google de novo.',
    });
  });

  it('cancels a sign-in the browser never answers, silently', async () => {
    writeFileSync(hold, '');
    try {
      await app.evaluate('main', () => window.nuvraStore.getState().setPage('settings', 'sync'));
      await until('o botão de conectar', () => clickButton('Conectar conta Google'), 15000);
      await until('a espera pelo navegador', async () =>
        (await panelText()).includes('Conclua o login no navegador que abriu.'),
      );
      const before = await toast();
      assert.ok(await clickButton('Cancelar'));
      await until(
        'o botão de conectar de volta',
        async () => (await panelText()).includes('Conectar conta Google'),
        5000,
      );
      assert.equal(await toast(), before);
      assert.deepEqual(await app.invoke('gauth_status'), {
        configured: true,
        connected: false,
        email: null,
        name: null,
      });
    } finally {
      rmSync(hold, { force: true });
    }
  });
});

describe('a desktop without a Secret Service', () => {
  let fake;
  let app;

  before(async () => {
    fake = await startFakeGoogle();
    // No service starts on demand on this bus: nothing answers for the keyring.
    const desktop = await startDesktop({ activation: false });
    const bin = mkdtempSync(join(tmpdir(), 'nuvra-navegador-'));
    writeFileSync(
      join(bin, 'xdg-open'),
      `#!/bin/sh\nexec node -e 'fetch(process.argv[1]).then((r) => r.text())' "$1"\n`,
    );
    chmodSync(join(bin, 'xdg-open'), 0o755);
    app = await startApp({
      desktop,
      env: { PATH: `${bin}:${process.env.PATH}`, NUVRA_GOOGLE_ENDPOINT: fake.origin },
      prepareData: (dir) => writeFileSync(join(dir, 'google-oauth.json'), JSON.stringify(fake.clientConfig)),
    });
    app.ownBin = bin;
    app.ownDesktop = desktop;
  });
  after(async () => {
    await app?.stop();
    await app?.ownDesktop.stop();
    if (app?.ownBin) rmSync(app.ownBin, { recursive: true, force: true });
    await fake?.close();
  });

  it('fails the sign-in with a clear text and keeps the token nowhere', async () => {
    const answer = await app.call('gauth_login', {});
    assert.deepEqual(answer, { ok: false, error: 'Não foi possível guardar o login no chaveiro do sistema.' });
    const [refresh] = (await fake.state()).refresh;
    assert.ok(refresh, 'o Google de mentira chegou a dar o token');
    for (const [path, bytes] of filesBelow(app.dir))
      assert.ok(!bytes.includes(Buffer.from(refresh)), `o token apareceu em ${path}`);
    assert.ok(!app.output().includes(refresh));
    assert.deepEqual(await app.invoke('gauth_status'), { configured: true, connected: false, email: null, name: null });
  });
});
