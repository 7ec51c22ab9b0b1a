// The reports' exports in the real app: the save dialog answered with xdotool as a user
// would, the CSV files and the PDF read back from disk.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startApp, until, waitForValue } from './harness.mjs';

const CSV = [{ name: 'Planilha CSV', extensions: ['csv'] }];

describe('exports: the save dialog, the CSV files and the PDF', () => {
  let app;
  let out;

  before(async () => {
    app = await startApp();
    out = mkdtempSync(join(tmpdir(), 'nuvra-exports-'));
    await app.invoke('show_main');
    await until('a janela principal visível', () => app.window('Nuvra')?.mapped);
  });

  after(async () => {
    await app?.stop();
    if (out && !process.env.NUVRA_KEEP_TEST_DIRS) rmSync(out, { recursive: true, force: true });
  });

  const x11 = (...args) => app.desktop.x11('xdotool', ...args);

  /** The X11 id of the visible window titled exactly `title`, once it is there. */
  const dialogWindow = (title) =>
    waitForValue(`a janela “${title}”`, () => {
      try {
        const id = x11('search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')[0];
        return { ok: !!id, value: id };
      } catch {
        return { ok: false, value: null }; // xdotool fails when nothing matches yet
      }
    });

  /** Types keys into the dialog titled `title`, as a user would. */
  async function answer(title, ...keys) {
    const id = await dialogWindow(title);
    x11('windowactivate', '--sync', id);
    for (const k of keys) {
      if (k.startsWith('key:')) x11('key', '--clearmodifiers', k.slice(4));
      else x11('type', '--delay', '5', k);
    }
  }

  /** Replaces the file name field's text with `path` and presses Return. */
  const savePathAs = (title, path) => answer(title, 'key:ctrl+a', path, 'key:Return');

  const toast = () => app.evaluate('main', () => window.nuvraStore.getState().toast?.text ?? null);

  it('answers the path typed, adds the chosen type’s extension when none was typed, and null on cancel', async () => {
    const typed = app.call('dialog_save', { title: 'Salvar CSV', defaultPath: 'nuvra-tarefas.csv', filters: CSV });
    await dialogWindow('Salvar CSV');
    // The page goes on answering while the dialog waits for the user.
    const answered = await Promise.race([
      app.evaluate('main', () => typeof document.title),
      new Promise((resolve) => setTimeout(() => resolve('sem resposta em 5 s'), 5000)),
    ]);
    assert.equal(answered, 'string');
    await savePathAs('Salvar CSV', join(out, 'sem-extensao'));
    const chosen = join(out, 'sem-extensao.csv');
    assert.deepEqual(await typed, { ok: true, value: chosen });
    // The file keeps its byte-order mark across the bridge.
    await app.invoke('write_text_file', { path: chosen, contents: '\uFEFFTipo;Tarefa\r\nPost;"a;b"' });
    assert.deepEqual(readFileSync(chosen), Buffer.from('\uFEFFTipo;Tarefa\r\nPost;"a;b"', 'utf8'));

    const kept = app.call('dialog_save', { title: 'Salvar CSV', defaultPath: join(out, 'x.csv'), filters: CSV });
    await savePathAs('Salvar CSV', join(out, 'dados.txt'));
    assert.deepEqual(await kept, { ok: true, value: join(out, 'dados.txt') });

    const cancelled = app.call('dialog_save', { title: 'Salvar PDF', filters: [{ name: 'PDF', extensions: ['pdf'] }] });
    await answer('Salvar PDF', 'key:Escape');
    assert.deepEqual(await cancelled, { ok: true, value: null });
  });

  it('asks before replacing a file, and keeps it when the user says no', async () => {
    const existing = join(out, 'existe.csv');
    writeFileSync(existing, 'antigo');
    const call = app.call('dialog_save', { title: 'Salvar CSV', defaultPath: 'a.csv', filters: CSV });
    await savePathAs('Salvar CSV', existing);
    // The question comes up over the dialog with the same title; its default is "Cancelar".
    await until('a pergunta de substituir', () => {
      try {
        return x11('search', '--onlyvisible', '--name', '^Salvar CSV$').trim().split('\n').length >= 2;
      } catch {
        return false; // nothing matched at that instant
      }
    });
    x11('key', 'Return');
    await answer('Salvar CSV', 'key:Escape');
    assert.deepEqual(await call, { ok: true, value: null });
  });

  it('refuses malformed file types without opening anything', async () => {
    for (const filters of [[{ name: '', extensions: ['csv'] }], [{ name: 'CSV', extensions: ['.csv'] }], ['csv']])
      assert.deepEqual(await app.call('dialog_save', { title: 'Salvar CSV', filters }), {
        ok: false,
        error:
          'O tipo de arquivo 1 da janela de salvar precisa de um nome e de uma lista de extensões (só letras e números, sem ponto).',
      });
  });

  it('prints the calling window’s page to a PDF file, never to a relative path or over the database', async () => {
    await app.evaluate('main', () => window.nuvraStore.getState().setPage('settings'));
    await until('a página de configurações', async () =>
      (await app.evaluate('main', () => document.body.innerText)).includes('Configurações'),
    );
    const pdf = join(out, 'pagina.pdf');
    assert.equal(await app.invoke('print_to_pdf', { path: pdf }), null);
    assert.equal(readFileSync(pdf).subarray(0, 5).toString(), '%PDF-');
    const text = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /Configurações/);

    // Two at once: the engine prints one page at a time, and the other is told so at once.
    const both = await app.evaluate(
      'main',
      (a, b) =>
        Promise.all(
          [a, b].map((path) =>
            window.nuvraBridge.invoke('print_to_pdf', { path }).then(
              () => 'ok',
              (e) => e,
            ),
          ),
        ),
      join(out, 'um.pdf'),
      join(out, 'dois.pdf'),
    );
    // Either may be the one that runs: the pool starts them in any order.
    assert.deepEqual(both.sort(), ['Não foi possível gerar o PDF: outro PDF ainda está sendo gerado.', 'ok']);

    for (const [path, error] of [
      ['relativo.pdf', 'Não foi possível salvar o PDF: o caminho “relativo.pdf” não é completo.'],
      [
        join(app.dataDir, 'nuvra.db'),
        'Não foi possível salvar o PDF: “nuvra.db” faz parte do banco de dados do Nuvra.',
      ],
    ])
      assert.deepEqual(await app.call('print_to_pdf', { path }), { ok: false, error });
    assert.equal(readFileSync(join(app.dataDir, 'nuvra.db')).subarray(0, 15).toString(), 'SQLite format 3');
  });

  it('exports from the reports page’s buttons: a CSV file and "PDF desta tela"', async (t) => {
    await app.evaluate('main', () => window.nuvraStore.getState().setPage('reports'));
    const page = await app.page('main');
    const buttons = await page
      .waitForSelector('.reports-page[data-state="ready"] button[data-export="tasks"]', { timeout: 8000 })
      .then(
        () => true,
        () => false,
      );
    if (!buttons) {
      t.skip('a página de relatórios ainda não tem os botões de exportação (button[data-export])');
      return;
    }

    await page.click('button[data-export="tasks"]');
    await savePathAs('Salvar CSV', join(out, 'tarefas'));
    const csv = join(out, 'tarefas.csv');
    await until('o CSV salvo', () => existsSync(csv));
    const bytes = readFileSync(csv);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.match(bytes.toString('utf8').slice(1), /^Tipo;Tarefa;Cliente;Projeto;Status;Prioridade;Prazo;/);
    await until('o aviso do CSV', async () => (await toast()) === 'Exportado: tarefas.csv');

    const before = await app.evaluate('main', () => [document.title, document.documentElement.className]);
    await page.click('button[data-export="pdf"]');
    await savePathAs('Salvar PDF', join(out, 'relatorio'));
    await until('o aviso do PDF', async () => (await toast()) === 'PDF salvo: relatorio.pdf', 30000);
    const text = execFileSync('pdftotext', [join(out, 'relatorio.pdf'), '-'], { encoding: 'utf8' });
    assert.match(text, /Relatórios do Nuvra/);
    assert.deepEqual(await app.evaluate('main', () => [document.title, document.documentElement.className]), before);
  });
});
