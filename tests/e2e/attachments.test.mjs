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

  it('stores a page’s bytes handed over by the engine, with the names as headers would carry them', async () => {
    const size = 9 * 1024 * 1024 + 17;
    const stored = await app.evaluate(
      'main',
      async (n) => {
        const bytes = new Uint8Array(n);
        for (let i = 0; i < n; i++) bytes[i] = (i * 31 + (i >> 12)) & 255;
        return window.nuvraFiles.attachBytes(new Blob([bytes]), 'Captura: tela?.png', 'notas/n2');
      },
      size,
    );
    assert.deepEqual(stored, { rel: 'notas/n2/Captura_ tela_.png', name: 'Captura_ tela_.png', size });
    const disk = readFileSync(join(await app.invoke('attach_base'), stored.rel));
    assert.equal(disk.length, size);
    assert.ok(disk.every((b, i) => b === ((i * 31 + (i >> 12)) & 255)));
    await until('o arquivo registrado', async () => {
      const rows = await app.invoke('db_select', {
        sql: 'SELECT size FROM sync_files WHERE rel = $1',
        params: [stored.rel],
      });
      return rows[0]?.rows[0]?.[0] === size;
    });

    // Names come percent-encoded; a value that no header could hold counts as empty.
    const named = async (name) => (await app.invoke('attach_save_bytes', { name, folder: 'notas%2Fn2' })).name;
    assert.equal(await named('%C3%A1gua.txt'), 'água.txt');
    assert.equal(await named('linha\nquebrada.txt'), 'arquivo');
    assert.equal(await named('100%.txt'), '100%.txt');
    for (const [args, error] of [
      [{ name: 'a.txt', folder: '..%2F..' }, 'Caminho de anexo inválido.'],
      [{ name: 'a.txt', folder: '' }, 'Caminho de anexo inválido.'],
      [{ name: 'a.txt', folder: 'notas/n2', upload: '../../canario' }, 'Conteúdo inválido.'],
      [{ name: 'a.txt', folder: 'notas/n2', upload: 'nunca-enviado' }, 'Conteúdo inválido.'],
    ])
      assert.deepEqual(await app.call('attach_save_bytes', args), { ok: false, error }, JSON.stringify(args));
    // The engine writes only what the core expects, once, and nothing of any other download.
    const upload = await app.invoke('attach_bytes_begin');
    const twice = app.evaluate(
      'main',
      (id) => {
        for (const name of [id, id, 'canario.png', '../../canario.png']) {
          const a = document.createElement('a');
          a.href = URL.createObjectURL(new Blob(['intruso']));
          a.download = name;
          a.click();
        }
      },
      upload,
    );
    await twice;
    const again = await app.invoke('attach_save_bytes', { name: 'uma-vez.txt', folder: 'notas/n2', upload });
    assert.equal(readFileSync(join(await app.invoke('attach_base'), again.rel), 'utf8'), 'intruso');
    assert.deepEqual(await app.call('attach_save_bytes', { name: 'b.txt', folder: 'notas/n2', upload }), {
      ok: false,
      error: 'Conteúdo inválido.',
    });
    // The refused downloads left no file anywhere in the app's home and folders.
    const written = execFileSync('find', [
      app.dir,
      '-type',
      'f',
      '(',
      '-name',
      'canario*',
      '-o',
      '-name',
      `${upload}*`,
      ')',
    ])
      .toString()
      .trim();
    assert.equal(written, '');
    assert.deepEqual(readFileSync(canary), PIXEL);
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
    // A link's address, which may come from another computer, opens only as a web page.
    for (const url of [`file://${path}`, 'javascript:alert(1)', 'nuvra://tarefa/x', 'https://', 'ftp://exemplo.com/a'])
      assert.deepEqual(
        await app.call('open_url', { url }),
        { ok: false, error: 'Esse endereço não pode ser aberto: só links da web (http ou https).' },
        url,
      );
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
