// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { exportFileName, htmlToMarkdown, noteMarkdown } from './markdown';

const fixture = (name: string) => readFileSync(join(__dirname, 'fixtures', name), 'utf8');

const WINDOWS_BASE = 'C:\\Users\\Ana Souza\\AppData\\Nuvra\\anexos';

describe('a note body as Markdown', () => {
  it('converts every kind of block and mark of a note', () => {
    expect(htmlToMarkdown(fixture('every-rule.htm'), WINDOWS_BASE)).toBe(fixture('every-rule.md'));
  });

  const attached =
    '<figure class="rt-img" data-file="notas/n1/capa final.png" data-name="capa final.png"><img src="nuvra-app://ui/anexos/notas/n1/capa%20final.png" alt="capa final.png"></figure>' +
    '<p><span class="rt-file" data-file="tasks\\t1\\o contrato.pdf"><span class="rt-file-name">o contrato.pdf</span></span></p>';

  it.each([
    [
      'a Windows folder',
      WINDOWS_BASE,
      'file:///C:/Users/Ana%20Souza/AppData/Nuvra/anexos/notas/n1/capa%20final.png',
      'file:///C:/Users/Ana%20Souza/AppData/Nuvra/anexos/tasks/t1/o%20contrato.pdf',
    ],
    [
      'a Windows folder written with forward slashes',
      'D:/Dados/Nuvra\\anexos',
      'file:///D:/Dados/Nuvra/anexos/notas/n1/capa%20final.png',
      'file:///D:/Dados/Nuvra/anexos/tasks/t1/o%20contrato.pdf',
    ],
    [
      'a Linux folder',
      '/home/ana/.local/share/Nuvra Dados/anexos',
      '/home/ana/.local/share/Nuvra%20Dados/anexos/notas/n1/capa%20final.png',
      '/home/ana/.local/share/Nuvra%20Dados/anexos/tasks/t1/o%20contrato.pdf',
    ],
    ['no folder known', '', 'nuvra-app://ui/anexos/notas/n1/capa%20final.png', 'tasks/t1/o%20contrato.pdf'],
  ])('points images and files into %s', (_name, base, image, file) => {
    expect(htmlToMarkdown(attached, base)).toBe(`![capa final.png](${image})\n\n[📎 o contrato.pdf](${file})\n`);
  });

  it.each([
    ['an empty body', '', '\n'],
    ['only empty paragraphs and a placeholder', '<p><br></p><p><span class="rt-pending">Copiando…</span></p>', '\n'],
    ['line breaks in the stored HTML are spacing', '<p>um\n  dois</p>\n\n\n<p>três</p>', 'um dois\n\ntrês\n'],
    ['loose text between blocks is a block', 'antes<hr>depois <b>fim</b>', 'antes\n\n---\n\ndepois **fim**\n'],
    ['blank lines inside code do not pile up', '<pre>a\n\n\n\nb\n</pre>', '```\na\n\nb\n```\n'],
    ['a break inside a list item stays in the item', '<ol><li>um<br>continua</li></ol>', '1. um  \n   continua\n'],
    ['a heading with nothing in it is dropped', '<h2> </h2><p>x</p>', 'x\n'],
  ])('%s', (_name, html, markdown) => {
    expect(htmlToMarkdown(html, '')).toBe(markdown);
  });
});

describe('the exported file', () => {
  it.each([
    ['a title and a body', 'Ata da reunião', '<p>Texto</p>', '# Ata da reunião\n\nTexto\n'],
    ['a title with Markdown signs', '  Versão #2 de capa_final  ', '<p>x</p>', '# Versão \\#2 de capa\\_final\n\nx\n'],
    ['a blank title', '   ', '<p>Texto</p>', 'Texto\n'],
    ['a title without a body', 'Só o título', '', '# Só o título\n'],
  ])('%s', (_name, title, html, markdown) => {
    expect(noteMarkdown(title, html, '')).toBe(markdown);
  });

  it.each([
    ['a/b', 'a_b.md'],
    ['', 'Sem título.md'],
    ['   ', 'Sem título.md'],
    ['...', 'nota.md'],
    [' . . ', 'nota.md'],
    ['Ata. ', 'Ata.md'],
    ['Reunião: "final" <v2>?*|\\', 'Reunião_ _final_ _v2_____.md'],
    ['linha\tcom\u0007controle', 'linha_com_controle.md'],
    ['x'.repeat(130), `${'x'.repeat(120)}.md`],
    // Cut by characters: an emoji is not split in half.
    [`${'x'.repeat(119)}🎨🎨`, `${'x'.repeat(119)}🎨.md`],
  ])('%j is saved as %j', (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });
});
