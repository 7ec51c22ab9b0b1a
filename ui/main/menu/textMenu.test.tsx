// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { render } from '../../test/dom-testing';
import { closeMenu, openMenu, useMenu, type MenuEntry } from './menu';
import { installTextMenu } from './textMenu';

const deps = {
  clipboardText: vi.fn(async () => ''),
  openUrl: vi.fn(async () => null),
  showToast: vi.fn(),
};

let uninstall: () => void;
beforeEach(() => {
  uninstall = installTextMenu(window, deps);
});
afterEach(() => {
  uninstall();
  act(() => closeMenu());
  document.body.innerHTML = '';
  document.getSelection()?.removeAllRanges();
});

function rightClick(el: Element): { kept: boolean } {
  let kept = true;
  act(() => {
    kept = el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 7 }));
  });
  return { kept };
}

/** The open menu as text: "label" for items, "label ✗" for disabled ones, "—" for separators. */
function shownMenu(): string[] | null {
  const open = useMenu.getState().open;
  if (!open) return null;
  const entries = typeof open.entries === 'function' ? open.entries() : open.entries;
  return entries.map((e) =>
    e.kind === 'separator' ? '—' : e.kind === 'item' ? e.label + (e.disabled ? ' ✗' : '') : e.kind,
  );
}

function selectText(node: Node, start: number, end: number): void {
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, end);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
}

const FULL = ['Recortar', 'Copiar', 'Colar', '—', 'Selecionar tudo'];
const NOTHING_SELECTED = ['Recortar ✗', 'Copiar ✗', 'Colar', '—', 'Selecionar tudo'];

interface Case {
  name: string;
  html: string;
  /** Selector of the element clicked (default: the first element with id "t"). */
  at?: string;
  /** Focuses the target and/or selects part of it before the click. */
  prepare?: (target: HTMLElement) => void;
  menu: string[] | null;
  /** Whether the engine's own menu is kept. */
  kept?: boolean;
}

const selectInField = (start: number, end: number) => (el: HTMLElement) => {
  el.focus();
  (el as HTMLInputElement).setSelectionRange(start, end);
};

const cases: Case[] = [
  {
    name: 'a text field with a selection',
    html: '<input id="t" value="palavra">',
    prepare: selectInField(0, 3),
    menu: FULL,
  },
  {
    name: 'a field without a selection',
    html: '<input id="t" type="search" value="busca">',
    prepare: selectInField(2, 2),
    menu: NOTHING_SELECTED,
  },
  {
    name: 'a read-only field',
    html: '<input id="t" type="url" readonly value="https://a.b">',
    prepare: selectInField(0, 5),
    menu: ['Recortar ✗', 'Copiar', 'Colar ✗', '—', 'Selecionar tudo'],
  },
  {
    name: 'a password field, whose selection is never copied',
    html: '<input id="t" type="password" value="segredo">',
    prepare: selectInField(0, 7),
    menu: NOTHING_SELECTED,
  },
  {
    name: 'a text area',
    html: '<textarea id="t">linha um\nlinha dois</textarea>',
    prepare: selectInField(0, 5),
    menu: FULL,
  },
  {
    name: 'a telephone field',
    html: '<input id="t" type="tel" value="9999">',
    prepare: selectInField(0, 2),
    menu: FULL,
  },
  { name: 'a check box, like any other place', html: '<input id="t" type="checkbox">', menu: null, kept: false },
  {
    name: 'a plain-text field not being edited',
    html: '<input id="t" data-inline-text value="Título">',
    menu: null,
    kept: false,
  },
  {
    name: 'a plain-text field being edited',
    html: '<input id="t" data-inline-text value="Título">',
    prepare: selectInField(0, 2),
    menu: FULL,
  },
  {
    name: 'an editable region with a selection',
    html: '<div contenteditable="true"><p id="t">texto da nota</p></div>',
    prepare: (p) => selectText(p.firstChild!, 0, 5),
    menu: FULL,
  },
  {
    name: 'a link inside an editable region',
    html: '<div contenteditable=""><p>veja <a id="t" href="https://exemplo.com">aqui</a></p></div>',
    menu: ['Abrir link', 'Copiar link', '—', ...NOTHING_SELECTED],
  },
  {
    name: "the editor's link chip, which has its own menu",
    html: '<div contenteditable="true"><p><a class="rt-link" contenteditable="false" href="https://x.y"><span id="t" class="rt-name">x</span></a></p></div>',
    menu: null,
    kept: true,
  },
  {
    name: "the editor's image",
    html: '<div contenteditable="true"><figure class="rt-img" contenteditable="false"><img id="t" alt="a"></figure></div>',
    menu: null,
    kept: true,
  },
  {
    name: 'a non-editable island inside a region',
    html: '<div contenteditable="true"><span contenteditable="false" id="t">fixo</span></div>',
    menu: null,
    kept: false,
  },
  { name: 'plain page text without a selection', html: '<p id="t">Olá</p>', menu: null, kept: false },
  {
    name: 'selected page text',
    html: '<p id="t">Relatório da semana</p>',
    prepare: (p) => selectText(p.firstChild!, 0, 9),
    menu: ['Copiar'],
    kept: false,
  },
];

describe('the text menu', () => {
  it.each(cases)('on $name', ({ html, at = '#t', prepare, menu, kept = false }) => {
    document.body.innerHTML = html;
    const target = document.querySelector<HTMLElement>(at)!;
    prepare?.(target);
    expect(rightClick(target).kept).toBe(kept);
    expect(shownMenu()).toEqual(menu);
  });

  it("leaves a menu opened by someone else's handler in place, but not over a text field", () => {
    document.body.innerHTML =
      '<div data-task-id="t1"><span id="title">Cartaz</span><input id="edit" value="Cartaz"></div>';
    const row = document.querySelector('[data-task-id]')!;
    const taskMenu: MenuEntry[] = [{ kind: 'item', label: 'Copiar nome', run: () => undefined }];
    row.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      openMenu(taskMenu, { x: 0, y: 0 });
    });
    selectText(document.querySelector('#title')!.firstChild!, 0, 3);
    rightClick(document.querySelector('#title')!);
    expect(shownMenu()).toEqual(['Copiar nome']);

    const input = document.querySelector<HTMLInputElement>('#edit')!;
    selectInField(0, 6)(input);
    rightClick(input);
    expect(shownMenu()).toEqual(FULL);
  });

  it("lets a field's own handler keep its menu by stopping the event", () => {
    document.body.innerHTML = '<input id="t" value="tag">';
    const input = document.querySelector('input')!;
    input.addEventListener('contextmenu', (e) => {
      e.stopPropagation();
      openMenu([{ kind: 'item', label: 'Renomear tag', run: () => undefined }], { x: 0, y: 0 });
    });
    const { kept } = rightClick(input);
    expect(kept).toBe(false);
    expect(shownMenu()).toEqual(['Renomear tag']);
  });

  it('gives the field its focus and selection back when the menu closes without a choice', () => {
    document.body.innerHTML = '<input id="t" value="cartaz final"><button>outro</button>';
    const input = document.querySelector<HTMLInputElement>('#t')!;
    selectInField(2, 5)(input);
    rightClick(input);
    // The menu takes the focus while it is open.
    document.querySelector('button')!.focus();
    act(() => closeMenu());
    expect([document.activeElement, input.selectionStart, input.selectionEnd]).toEqual([input, 2, 5]);
  });

  it('stops answering once uninstalled', () => {
    document.body.innerHTML = '<input id="t" value="x">';
    uninstall();
    expect(rightClick(document.querySelector('#t')!).kept).toBe(true);
    expect(shownMenu()).toBeNull();
    uninstall = installTextMenu(window, deps);
  });
});

describe('without the engine’s clipboard commands', () => {
  const clipboard = { text: '', writeText: async (t: string) => void (clipboard.text = t) };
  beforeEach(() => {
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
  });
  afterEach(() => {
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  function Controlled() {
    const [text, setText] = useState('cartaz final');
    return (
      <>
        <input value={text} onChange={(e) => setText(e.target.value)} />
        <output>{text}</output>
      </>
    );
  }

  const choose = async (label: string) => {
    const open = useMenu.getState().open!;
    const entries = typeof open.entries === 'function' ? open.entries() : open.entries;
    const entry = entries.find((e) => e.kind === 'item' && e.label === label);
    if (entry?.kind !== 'item') throw new Error(label);
    await act(async () => {
      closeMenu();
      entry.run();
      await new Promise((r) => setTimeout(r, 0));
    });
  };

  it('cuts by writing the selection and taking it out of a controlled field', async () => {
    const view = render(<Controlled />);
    const input = view.get<HTMLInputElement>('input');
    selectInField(0, 7)(input);
    rightClick(input);
    input.blur();
    await choose('Recortar');
    expect(clipboard.text).toBe('cartaz ');
    expect(view.get('output').textContent).toBe('final');
    expect(document.activeElement).toBe(input);
    view.unmount();
  });

  it('copies selected page text', async () => {
    document.body.innerHTML = '<p>Semana de trabalho</p>';
    const p = document.querySelector('p')!;
    selectText(p.firstChild!, 0, 6);
    rightClick(p);
    await choose('Copiar');
    expect(clipboard.text).toBe('Semana');
  });
});
