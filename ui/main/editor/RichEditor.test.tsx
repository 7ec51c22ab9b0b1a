// @vitest-environment jsdom
// The editor's boundary in jsdom: what enters (cleaned), what it reports, which controls it
// shows, and the parts that need no editing engine (the engine's commands are tested in the
// real app, tests/e2e/editor.test.mjs).
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { click, press, render, settle, type, type Rendered } from '../../test/dom-testing';
import { objectMenuEntries } from './objectMenu';
import { RichEditor, type RichEditorProps } from './RichEditor';
import type { EditorServices } from './services';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

function services(desktop = true) {
  const calls: string[] = [];
  const s: EditorServices = {
    isDesktop: () => desktop,
    attachFromPath: vi.fn(),
    attachBytes: vi.fn(),
    fileUrl: async (rel) => `nuvra-app://ui/anexos/${rel}`,
    openAttachment: async (rel) => void calls.push(`open ${rel}`),
    revealAttachment: async () => void calls.push('reveal'),
    copyAttachmentToClipboard: async () => void calls.push('copy'),
    linkTitle: async () => '',
    openUrl: async (url) => void calls.push(`url ${url}`),
    pickFiles: async () => [],
    dropZones: () => null,
    toast: (text, tone) => void calls.push(`${tone ?? 'info'}: ${text}`),
  };
  return { s, calls };
}

async function mount(props: Partial<RichEditorProps> = {}, desktop = true) {
  const { s, calls } = services(desktop);
  const changes: string[] = [];
  view = render(<RichEditor initialHtml="" onChange={(h) => changes.push(h)} services={s} {...props} />);
  await settle();
  const region = view.get<HTMLDivElement>('.rt-region');
  return { region, changes, calls, s };
}

const chip =
  '<a class="rt-link" href="https://www.figma.com/file/x" data-svc="figma" target="_blank" rel="noopener noreferrer" contenteditable="false" data-loading="1"><span class="rt-ico" data-svc="figma"></span><span class="rt-name">Arquivo do Figma</span></a>';
const fileChip =
  '<span class="rt-file" data-file="tasks/t1/brief.pdf" data-kind="pdf" title="brief.pdf — clique para abrir" contenteditable="false"><span class="rt-file-ico" data-ext="pdf"></span><span class="rt-file-text"><span class="rt-file-name">brief.pdf</span><span class="rt-file-size">2 KB</span></span></span>';
const figure =
  '<figure class="rt-img" data-file="tasks/t1/capa.png" data-name="capa.png" data-align="left" contenteditable="false" style="width: 200px;"><img alt="capa.png" draggable="false"></figure>';

describe('what the editor is given', () => {
  it('is cleaned once: no script, no leftover placeholder or loading mark, images shown from their files', async () => {
    const { region, changes } = await mount({
      initialHtml: `<p>oi<script>window.x=1</script><img src=x onerror="window.x=1"></p><p>${chip}<span class="rt-pending">Copiando a.png…</span></p>${figure}<p><br></p>`,
    });
    expect(region.querySelector('script, [onerror], .rt-pending')).toBeNull();
    expect(region.querySelector('a.rt-link')!.hasAttribute('data-loading')).toBe(false);
    await vi.waitFor(() =>
      expect(region.querySelector('figure img')!.getAttribute('src')).toBe('nuvra-app://ui/anexos/tasks/t1/capa.png'),
    );
    expect(changes).toEqual([]); // loading is not a change
  });

  it('never ends on an image: a paragraph follows it', async () => {
    const { region } = await mount({ initialHtml: `<p>capa:</p>${figure}` });
    expect(region.lastElementChild!.outerHTML).toBe('<p><br></p>');
  });

  it('starts an empty note with a paragraph and shows the placeholder', async () => {
    const { region } = await mount({ placeholder: 'Anote aqui' });
    expect(region.innerHTML).toBe('<p><br></p>');
    expect(region.classList.contains('is-empty')).toBe(true);
    expect(region.dataset.placeholder).toBe('Anote aqui');
    expect(region.getAttribute('aria-label')).toBe('Nota');
  });
});

describe('controls', () => {
  it('offers the file button only with an attachment folder, and files only in the app', async () => {
    const paste = (region: HTMLElement) => {
      const data = { files: [new File(['x'], 'image.png', { type: 'image/png' })], getData: () => '' };
      const e = new Event('paste', { bubbles: true, cancelable: true });
      Object.assign(e, { clipboardData: data });
      act(() => void region.dispatchEvent(e));
    };
    // A day note: no button, and a pasted file does nothing.
    const day = await mount();
    expect(view!.query('[aria-label="Inserir imagem ou arquivo (ou arraste do Explorer)"]')).toBeNull();
    paste(day.region);
    expect([day.calls, day.region.innerHTML]).toEqual([[], '<p><br></p>']);
    expect(day.s.attachBytes).not.toHaveBeenCalled();
    view!.unmount();
    // A task note outside the app says where files work.
    const task = await mount({ attachFolder: 'tasks/t1' }, false);
    expect(view!.query('[aria-label="Inserir imagem ou arquivo (ou arraste do Explorer)"]')).not.toBeNull();
    paste(task.region);
    expect(task.calls).toEqual(['error: Anexar arquivos só funciona no app.']);
  });

  it('shows the save state', async () => {
    await mount({ saveState: 'saving' });
    expect(view!.get('.rt-save').textContent).toBe('Salvando…');
    view!.unmount();
    await mount({ saveState: 'saved' });
    expect(view!.get('.rt-save').textContent?.trim()).toBe('Salvo');
  });
});

describe('clicks in the text', () => {
  it('ticks a task item from its left margin only', async () => {
    const { region, changes } = await mount({
      initialHtml: '<ul class="tasks"><li>Paleta</li><li class="done">Fontes</li></ul>',
    });
    const [first, second] = region.querySelectorAll('li');
    const at = (el: Element, clientX: number) =>
      act(() => {
        el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX }));
        el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, clientX }));
      });
    at(first!, 10);
    at(second!, 20);
    at(first!, 80); // the text: only the caret
    expect(region.innerHTML).toBe('<ul class="tasks"><li class="done">Paleta</li><li>Fontes</li></ul>');
    expect(changes).toHaveLength(2);
  });

  it('opens a link chip’s card and renames the chip; Ctrl opens the address; a file chip opens its file', async () => {
    const { region, changes, calls } = await mount({ initialHtml: `<p>${chip} ${fileChip}</p>` });
    click(region.querySelector('a.rt-link .rt-name')!);
    expect(view!.get('.rt-card-where').textContent).toBe('Arquivo do Figma · www.figma.com/file/x');
    click(view!.get('.rt-card-name'));
    const field = view!.get<HTMLInputElement>('.rt-card-input');
    type(field, 'Protótipo');
    press({ key: 'Enter' }, field);
    const link = region.querySelector('a.rt-link')!;
    expect([link.querySelector('.rt-name')!.textContent, link.getAttribute('data-named')]).toEqual(['Protótipo', '1']);
    expect(changes.at(-1)).toBe(region.innerHTML);

    act(() => void link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })));
    click(region.querySelector('.rt-file')!);
    await settle();
    expect(calls).toEqual(['url https://www.figma.com/file/x', 'open tasks/t1/brief.pdf']);
  });
});

describe('the menus of embedded objects', () => {
  const labels = (html: string, desktop: boolean) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    const { s } = services(desktop);
    const noop = () => undefined;
    return objectMenuEntries(host.firstElementChild as HTMLElement, {
      services: s,
      openCard: noop,
      view: noop,
      rename: noop,
      remove: noop,
      toText: noop,
      openAddress: noop,
    }).map((e) =>
      e.kind === 'item' ? `${e.label}${e.disabled ? ' (off)' : ''}${e.confirm ? ` [${e.confirm}]` : ''}` : '—',
    );
  };

  it.each([
    [
      'a link chip',
      chip,
      true,
      [
        'Abrir link',
        'Copiar link',
        'Renomear',
        'Converter em link puro',
        '—',
        'Remover link [Remover? Clique de novo]',
      ],
    ],
    [
      'an image in the app',
      figure,
      true,
      [
        'Ver imagem',
        'Abrir no programa padrão',
        'Mostrar na pasta',
        'Renomear',
        'Copiar arquivo',
        '—',
        'Remover imagem [Remover? Clique de novo]',
      ],
    ],
    [
      'a file chip outside the app',
      fileChip,
      false,
      [
        'Abrir (off)',
        'Mostrar na pasta (off)',
        'Renomear',
        'Copiar arquivo (off)',
        '—',
        'Remover arquivo [Remover? Clique de novo]',
      ],
    ],
  ])('%s', (_, html, desktop, expected) => {
    expect(labels(html, desktop)).toEqual(expected);
  });
});
