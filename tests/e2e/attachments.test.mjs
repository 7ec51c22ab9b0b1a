// The attachments folder through the real app: commands from the main document, and the
// documents' access to stored files, which must reach nothing else of the disk.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, until } from './harness.mjs';

const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

describe('the attachments folder', () => {
  let app;
  let user;
  let canary;

  before(async () => {
    user = mkdtempSync(join(tmpdir(), 'nuvra-usuario-'));
    // Images, so that a page that could reach them would show them.
    canary = join(user, 'canario.png');
    writeFileSync(canary, PIXEL);
    writeFileSync(join(user, 'foto.png'), PIXEL);
    writeFileSync(join(user, 'Relatório: final?.pdf'), '%PDF-1.4 conteúdo');
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    if (user) rmSync(user, { recursive: true, force: true });
  });

  /** Whether the main document can show the image at a URL (the engine's fetch takes no custom scheme). */
  const shows = (url) =>
    app.evaluate(
      'main',
      (u) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth === 1);
          img.onerror = () => resolve(false);
          img.src = u;
        }),
      url,
    );

  it('stores, renames, lists and removes files, under clean free names', async () => {
    const src = join(user, 'Relatório: final?.pdf');
    const first = await app.invoke('attach_copy', { src, folder: 'tasks/t1' });
    assert.deepEqual(first, { rel: 'tasks/t1/Relatório_ final_.pdf', name: 'Relatório_ final_.pdf', size: 18 });
    const second = await app.invoke('attach_copy', { src, folder: 'tasks/t1' });
    assert.equal(second.name, 'Relatório_ final_ (2).pdf');
    const renamed = await app.invoke('attach_rename', { rel: second.rel, name: 'brief' });
    assert.deepEqual(renamed, { rel: 'tasks/t1/brief.pdf', name: 'brief.pdf', size: 18 });
    const listed = (await app.invoke('sync_list_files')).map((f) => f.rel).sort();
    assert.deepEqual(listed, ['tasks/t1/Relatório_ final_.pdf', 'tasks/t1/brief.pdf']);
    assert.deepEqual(await app.call('attach_copy', { src: user, folder: 'tasks/t1' }), {
      ok: false,
      error: 'Pastas não podem ser anexadas; anexe os arquivos de dentro dela.',
    });
    assert.deepEqual(await app.call('attach_remove_dir', { folder: 'tasks' }), {
      ok: false,
      error: 'Pasta de anexos inválida.',
    });
  });

  it('opens a stored file with the program of its type', async () => {
    const marker = join(user, 'aberto.txt');
    const opener = join(user, 'abrir.sh');
    writeFileSync(opener, `#!/bin/sh\nprintf '%s' "$1" > '${marker}'\n`);
    chmodSync(opener, 0o755);
    const apps = join(app.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    writeFileSync(
      join(apps, 'teste-pdf.desktop'),
      `[Desktop Entry]\nType=Application\nName=PDF\nExec=${opener} %f\nMimeType=application/pdf;\n`,
    );
    execFileSync('xdg-mime', ['default', 'teste-pdf.desktop', 'application/pdf'], { env: app.env });
    const path = `${await app.invoke('attach_base')}/tasks/t1/brief.pdf`;
    assert.equal(await app.invoke('open_path', { path }), null);
    await until('o PDF aberto', () => existsSync(marker) && readFileSync(marker, 'utf8') === path);
    assert.deepEqual(await app.call('open_path', { path: 'tasks/t1/brief.pdf' }), {
      ok: false,
      error: 'O arquivo não foi encontrado. O disco está conectado?',
    });
  });

  it('serves the documents stored files and nothing else of the disk', async () => {
    const base = await app.invoke('attach_base');
    await app.invoke('attach_copy', { src: join(user, 'foto.png'), folder: 'notas/n1' });
    assert.equal(await shows('nuvra-app://ui/anexos/notas/n1/foto.png'), true);
    assert.equal(await shows(`nuvra-app://ui/anexos/${encodeURIComponent('notas')}/n1/foto.png`), true);
    // A link inside the folder that leads out of it, and every way of writing a path outside.
    mkdirSync(join(base, 'notas'), { recursive: true });
    symlinkSync(canary, join(base, 'notas', 'atalho.png'));
    symlinkSync(user, join(base, 'notas', 'pasta'));
    const rel = canary.replace(/^\//, '');
    for (const url of [
      'nuvra-app://ui/anexos/notas/atalho.png',
      'nuvra-app://ui/anexos/notas/pasta/canario.png',
      'nuvra-app://ui/anexos/../../canario.png',
      'nuvra-app://ui/anexos/%2E%2E/%2E%2E/canario.png',
      `nuvra-app://ui/anexos/notas%2F..%2F..%2F..%2F${rel}`,
      `nuvra-app://ui/anexos/notas%5C..%5C..%5C${rel}`,
      `nuvra-app://ui/anexos//${rel}`,
      `nuvra-app://ui/anexos/${rel}`,
      `file://${canary}`,
    ])
      assert.equal(await shows(url), false, url);
    assert.deepEqual(readFileSync(canary), PIXEL);
  });
});
