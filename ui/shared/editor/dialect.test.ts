// @vitest-environment jsdom
import DOMPurify from 'dompurify';
import { describe, expect, it } from 'vitest';

import { fileUrlOf } from '../attachments';
import {
  cleanNoteHtml,
  fileChipHtml,
  imageFigureHtml,
  linkChipHtml,
  placeholderHtml,
  prepareInitialHtml,
} from './dialect';

const chip = linkChipHtml({ href: 'https://docs.google.com/document/d/1?a=1&b=2', svc: 'gdocs', name: 'Briefing' });
const figure = imageFigureHtml({ rel: 'notas/n1/capa final.png', name: 'capa final.png', align: 'left', width: 320 });
const file = fileChipHtml({
  rel: 'tasks/t1/contrato.pdf',
  kind: 'pdf',
  ext: 'pdf',
  name: 'contrato.pdf',
  size: '1,2 MB',
});

describe('the dialect survives cleaning unchanged', () => {
  it.each([
    ['a link chip', chip],
    [
      'a chip still loading its title',
      linkChipHtml({ href: 'http://x.example/', svc: 'web', name: 'x', loading: true }),
    ],
    [
      'a chip named by the user, with markup in its name',
      linkChipHtml({ href: 'https://figma.com/f/1', svc: 'figma', name: '<b>"Capa" & \'logo\'</b>', named: true }),
    ],
    ['a file chip', file],
    [
      'a file chip without extension and with quotes in its name',
      fileChipHtml({ rel: 'tasks/t1/LEIAME', kind: 'file', ext: '', name: 'o "leia-me" <final>', size: '3 KB' }),
    ],
    ['an image', figure],
    [
      'a centred image with a name full of signs',
      imageFigureHtml({ rel: 'notas/n1/Relatório & "fotos".png', name: 'a<b>&c', align: 'center', width: 180.6 }),
    ],
    ['an upload placeholder', placeholderHtml('a <foto> & "b".png')],
    ['a task list', '<ul class="tasks"><li class="done">feito</li><li>a fazer</li></ul>'],
    ['marks', '<p><b>n</b><strong>n</strong><i>i</i><em>i</em><u>s</u><strike>t</strike><s>t</s></p>'],
    [
      'colours and highlights',
      '<p><span style="color: rgb(201, 42, 42);">cor</span> <span style="background-color: rgba(250, 204, 21, 0.45);">marca</span> <span style="background-color: transparent;">sem</span></p>',
    ],
    ['alignment', '<p style="text-align: center;">c</p><div style="text-align: left;">e</div>'],
    ['blocks', '<h1>a</h1><h2>b</h2><h3>c</h3><blockquote>q</blockquote><pre>x = 1\n  y &lt; 2</pre>'],
    ['lists and breaks', '<ol><li>um</li></ol><ul><li>dois<br>três</li></ul><p><br></p>'],
    ['plain links', '<p><a href="mailto:ana@exemplo.com">Ana</a> e <a href="https://x.example/?q=1&amp;r=2">x</a></p>'],
    ['a whole note', `<p>veja ${chip}&nbsp;e ${file}&nbsp;</p>${figure}<p><br></p>`],
  ])('%s', (_, html) => {
    expect(cleanNoteHtml(html)).toBe(html);
  });

  it('builds the objects the editor stores', () => {
    const el = (html: string) => {
      const box = document.createElement('div');
      box.innerHTML = html;
      return box.firstElementChild!;
    };
    const a = el(linkChipHtml({ href: 'https://x.example/', svc: 'web', name: 'x', loading: true, named: true }));
    expect(a.outerHTML).toBe(
      '<a class="rt-link" href="https://x.example/" data-svc="web" target="_blank" rel="noopener noreferrer" contenteditable="false" data-loading="1" data-named="1"><span class="rt-ico" data-svc="web"></span><span class="rt-name">x</span></a>',
    );
    expect(figure).toBe(
      `<figure class="rt-img" data-file="notas/n1/capa final.png" data-name="capa final.png" data-align="left" style="width: 320px;" contenteditable="false"><img src="${fileUrlOf('notas/n1/capa final.png')}" alt="capa final.png" draggable="false"></figure>`,
    );
    const f = el(
      fileChipHtml({ rel: 'tasks/t1/x.afdesign', kind: 'design', ext: 'afdesign', name: 'x', size: '2 MB' }),
    );
    expect(f.getAttribute('title')).toBe('x — clique para abrir');
    expect(f.querySelector('.rt-file-ico')!.getAttribute('data-ext')).toBe('afde');
    expect(el(file).querySelector('.rt-file-text')!.textContent).toBe('contrato.pdf1,2 MB');
    expect(el(placeholderHtml('<b>.png')).textContent).toBe('Copiando <b>.png…');
  });

  it.each([
    [() => linkChipHtml({ href: 'javascript:alert(1)', svc: 'web', name: 'x' }), 'Esse endereço não pode virar link'],
    [() => linkChipHtml({ href: 'notas/x', svc: 'web', name: 'x' }), 'Esse endereço não pode virar link'],
    [() => fileChipHtml({ rel: '../x', kind: 'file', ext: '', name: 'x', size: '' }), 'Caminho de anexo inválido'],
    [() => imageFigureHtml({ rel: '/etc/x.png', name: 'x', align: 'left', width: 1 }), 'Caminho de anexo inválido'],
    [
      () => imageFigureHtml({ rel: 'a.png', name: 'x', align: 'top' as 'left', width: 1 }),
      'Alinhamento de imagem inválido',
    ],
    [() => imageFigureHtml({ rel: 'a.png', name: 'x', align: 'left', width: NaN }), 'Largura de imagem inválida'],
  ])('refuses what it could not store: %#', (build, message) => {
    expect(build).toThrow(message);
  });
});

describe('an editor starting from stored HTML', () => {
  it('drops unfinished copies and the loading mark of titles', () => {
    const loading = linkChipHtml({ href: 'https://x.example/', svc: 'web', name: 'web', loading: true });
    const html = `<p>a ${placeholderHtml('b.png')}${loading}</p><p data-loading="1">${placeholderHtml('c.pdf')}</p>${figure}`;
    const box = document.createElement('div');
    box.innerHTML = prepareInitialHtml(html);
    expect(box.querySelector('.rt-pending')).toBeNull();
    expect(box.querySelector('.rt-link')!.hasAttribute('data-loading')).toBe(false);
    expect(box.querySelector('.rt-link')!.outerHTML).toBe(
      linkChipHtml({ href: 'https://x.example/', svc: 'web', name: 'web' }),
    );
    expect(box.querySelector('figure')!.outerHTML).toBe(figure);
  });
});

describe('what the cleaner rewrites', () => {
  it.each([
    [
      'foreign classes',
      '<ul class="tasks evil done"><li class="x">a</li></ul>',
      '<ul class="tasks done"><li>a</li></ul>',
    ],
    [
      'style declarations outside the list',
      '<p style="TEXT-ALIGN: Center; font-size: 40px; color: #c92a2a !important; color:red">a</p>',
      '<p style="text-align: center; color: red;">a</p>',
    ],
    [
      'a width anywhere but a figure',
      '<span style="width: 20px; color: blue">a</span>',
      '<span style="color: blue;">a</span>',
    ],
    ['a width that is not pixels', '<figure style="width: calc(100% - 1px)">a</figure>', '<figure>a</figure>'],
    [
      'link targets and relations',
      '<a href="https://x.example/" target="_top" rel="opener">a</a><a href="https://y.example/" target="_BLANK">b</a><a href="https://z.example/" rel="opener">c</a>',
      '<a href="https://x.example/">a</a><a href="https://y.example/" target="_blank" rel="noopener noreferrer">b</a><a href="https://z.example/">c</a>',
    ],
    [
      'editable and draggable other than "false"',
      '<p contenteditable="true" draggable="true">a</p><p contenteditable="FALSE">b</p>',
      '<p>a</p><p contenteditable="false">b</p>',
    ],
    [
      'an unknown alignment',
      '<figure class="rt-img" data-align="top">a</figure>',
      '<figure class="rt-img" contenteditable="false">a</figure>',
    ],
    [
      'embedded objects typed into',
      '<a class="rt-link" href="https://x.example/">x</a><span class="rt-file">f</span><span class="rt-pending">p</span>',
      '<a class="rt-link" href="https://x.example/" contenteditable="false">x</a><span class="rt-file" contenteditable="false">f</span><span class="rt-pending" contenteditable="false">p</span>',
    ],
    ['a heading beyond the third', '<h4>t</h4><table><tr><td>c</td></tr></table>', 'tc'],
  ])('%s', (_, input, output) => {
    expect(cleanNoteHtml(input).replace(/\s+/g, ' ').trim()).toBe(output);
  });

  it.each([
    ['tasks/t1/foto 1.png', fileUrlOf('tasks/t1/foto 1.png')],
    ['notas\\n1\\a.png', fileUrlOf('notas\\n1\\a.png')],
    ['../../x', null],
    ['tasks/../../x.png', null],
    ['./x.png', null],
    ['/etc/passwd', null],
    ['\\\\servidor\\x.png', null],
    ['C:\\x.png', null],
    ['c:x.png', null],
    ['', null],
  ])('an image stored at "%s" is shown from %s', (rel, src) => {
    const html = `<figure class="rt-img" data-file="${rel}"><img src="https://evil.example/x.png" alt="x" draggable="true"></figure>`;
    const box = document.createElement('div');
    box.innerHTML = cleanNoteHtml(html);
    const img = box.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(src);
    expect(img.getAttribute('draggable')).toBe('false');
  });

  it('keeps images only inside image figures', () => {
    const out = cleanNoteHtml(
      '<p><img src="nuvra-app://ui/anexos/a.png">a</p><figure><img src="x"></figure><figure class="rt-img" data-file="a.png"><p><img></p></figure>',
    );
    const box = document.createElement('div');
    box.innerHTML = out;
    expect([...box.querySelectorAll('img')].map((i) => i.outerHTML)).toEqual([
      `<img src="${fileUrlOf('a.png')}" draggable="false">`,
    ]);
  });

  it('leaves the shared DOMPurify as it was', () => {
    cleanNoteHtml('<p class="x">a</p>');
    expect(DOMPurify.sanitize('<p class="x" data-y="1">a</p>')).toBe('<p class="x" data-y="1">a</p>');
  });
});

const TAGS = new Set(['p', 'br', 'div', 'h1', 'h2', 'h3', 'blockquote', 'pre', 'ul', 'ol', 'li', 'b', 'strong', 'i']);
for (const t of ['em', 'u', 's', 'strike', 'span', 'a', 'figure', 'img']) TAGS.add(t);
const ATTRS = new Set([
  'class',
  'href',
  'src',
  'alt',
  'title',
  'style',
  'target',
  'rel',
  'contenteditable',
  'draggable',
]);
const STYLE = /^(?:(?:color|background-color|text-align|width): [^;():]*(?:\([\d\s.,%/+-]*\))?; ?)+$/;

/** Fails naming the first thing in the cleaned HTML that lies outside the dialect. */
function expectInDialect(html: string) {
  const box = document.createElement('div');
  box.innerHTML = html;
  for (const el of box.querySelectorAll('*')) {
    const where = `${el.localName} in ${html}`;
    expect(TAGS.has(el.localName), where).toBe(true);
    expect(el.namespaceURI, where).toBe('http://www.w3.org/1999/xhtml');
    for (const { name, value } of el.attributes) {
      expect(
        ATTRS.has(name) || /^data-(svc|loading|named|file|name|align|kind|ext)$/.test(name),
        `${name} on ${where}`,
      ).toBe(true);
      if (name === 'href') expect(new URL(value).protocol, where).toMatch(/^(https?|mailto):$/);
      if (name === 'style') expect(value, where).toMatch(STYLE);
      if (name === 'src') {
        const fig = el.parentElement!.closest('figure.rt-img')!;
        expect(value, where).toBe(fileUrlOf(fig.getAttribute('data-file')!));
      }
    }
  }
  // Cleaning again changes nothing: what the region reads back is what was stored.
  expect(cleanNoteHtml(html)).toBe(html);
}

describe('hostile HTML', () => {
  const HOSTILE = [
    '<img src=x onerror=alert(1)>',
    '<p>a<img src="https://evil.example/p.png" onload="alert(1)" srcset="https://evil.example/q.png 2x"></p>',
    '<svg onload=alert(1)><circle r=5 /></svg>',
    '<script>alert(1)</script>texto',
    '<a href="javascript:alert(1)">x</a>',
    '<a href="JaVaScRiPt:alert(1)">x</a>',
    '<a href="  javascript:alert(1)">x</a>',
    '<a href="java&#x09;script:alert(1)">x</a>',
    '<a href="java\nscript:alert(1)">x</a>',
    '<a href="&#x01;javascript:alert(1)">x</a>',
    '<a href="&#106;avascript&#58;alert(1)">x</a>',
    '<a href="&#x6A&#x61&#x76&#x61&#x73&#x63&#x72&#x69&#x70&#x74&#x3A;alert(1)">x</a>',
    '<a href="javascript&colon;alert(1)">x</a>',
    '<a href="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">x</a>',
    '<a href=" DATA:text/html,<script>alert(1)</script>">x</a>',
    '<a href="vbscript:msgbox(1)">x</a>',
    '<a href="nuvra-app://ui/index.html">x</a>',
    '<a href="//evil.example/x">relativo</a>',
    '<a class="rt-link" href="https://ok.example/" onclick="alert(1)" id="nuvraBridge" name="qt" data-x="1">ok</a>',
    '<iframe src="https://evil.example/"></iframe><iframe srcdoc="<script>alert(1)</script>"></iframe>',
    '<object data="https://evil.example/x.swf"><param name=src value=x></object>',
    '<embed src="https://evil.example/x.swf">',
    '<style>@import "https://evil.example/x.css"; p { background: url(https://evil.example/y.png) }</style><p>a</p>',
    '<link rel="stylesheet" href="https://evil.example/x.css"><link rel="prefetch" href="https://evil.example/z">',
    '<base href="https://evil.example/"><a href="/x">x</a>',
    '<meta http-equiv="refresh" content="0;url=https://evil.example/">',
    '<form action="https://evil.example/"><input name="q" autofocus onfocus="alert(1)"><button formaction="javascript:alert(1)">ir</button></form>',
    '<span style="background-image: url(https://evil.example/x.png)">a</span>',
    '<span style="color: red; background: url(https://evil.example/x.png)">a</span>',
    '<span style="color: expression(alert(1))">a</span>',
    '<span style="color: var(--x, red)">a</span>',
    '<span style="background-color: image-set(\'https://evil.example/x.png\' 1x)">a</span>',
    '<span style="color: u\\rl(https://evil.example/x.png)">a</span>',
    '<span style="color: red;/**/background-color: url(https://evil.example/x.png)">a</span>',
    '<p style="@import \'https://evil.example/x.css\'; text-align: center">a</p>',
    '<figure class="rt-img" data-file="a.png" style="width: 10px; background: url(https://evil.example/x.png)"><img src="https://evil.example/x.png" srcset="https://evil.example/x.png 1x" onerror="alert(1)"></figure>',
    '<figure class="rt-img" data-file="../../x"><img src="https://evil.example/x.png"></figure>',
    '<svg><a xlink:href="javascript:alert(1)"><text y="20">x</text></a></svg>',
    '<svg><use href="https://evil.example/x.svg#a"/></svg>',
    '<math><a xlink:href="javascript:alert(1)">x</a></math>',
    '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>',
    '<title><img src=x onerror=alert(1)></title>',
    '<textarea><p title="</textarea><img src=x onerror=alert(1)>"></textarea>',
    '<noembed><img title="</noembed><img src=x onerror=alert(1)>"></noembed>',
    '<xmp><img title="</xmp><img src=x onerror=alert(1)>"></xmp>',
    '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>',
    '<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">',
    '<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>',
    '<math><mtext><h1><a><h6></a></h6><mglyph><svg><mtext><style><a title="</style><img src onerror=alert(1)>"></style></h1>',
    '<svg><style><img src=x onerror=alert(1)></style></svg>',
    '<p><!--><img src=x onerror=alert(1)>--></p>',
    '<template><img src=x onerror=alert(1)></template>',
    '<details open ontoggle=alert(1)>x</details><video><source onerror=alert(1)></video><audio src=x onerror=alert(1)>',
    '<div contenteditable="true" draggable="true" class="evil rt-link" onmouseover="alert(1)">x</div>',
    '<b onpointerenter=alert(1)><i style="color:red" onfocus=alert(1) tabindex=1>x</i></b>',
  ];

  it.each(HOSTILE)('%s', (html) => {
    const out = cleanNoteHtml(html);
    expectInDialect(out);
    expect(out).not.toMatch(/alert|evil\.example|javascript|vbscript|data:/i);
  });

  it('keeps the text around what it removes', () => {
    expect(cleanNoteHtml('<p>antes<script>alert(1)</script><iframe></iframe><blink>depois</blink></p>')).toBe(
      '<p>antesdepois</p>',
    );
  });
});
