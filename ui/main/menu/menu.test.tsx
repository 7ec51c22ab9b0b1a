// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { render } from '../../test/dom-testing';
import { ContextMenuHost } from './ContextMenu';
import { CONFIRM_DELETE, closeMenu, openMenu, tidy, type MenuEntry } from './menu';

afterEach(() => act(() => closeMenu()));

const click = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('click', { bubbles: true })));

describe('context menus', () => {
  it('do not open without anything to choose', () => {
    expect(openMenu([], { x: 0, y: 0 })).toBe(false);
    expect(openMenu([{ kind: 'label', text: 'Tags' }, { kind: 'separator' }], { x: 0, y: 0 })).toBe(false);
  });

  it('act on an item with a confirmation text only on the second selection', () => {
    const remove = vi.fn();
    const rename = vi.fn();
    const view = render(<ContextMenuHost />);
    act(() => {
      openMenu(
        [
          { kind: 'item', label: 'Renomear', run: rename },
          { kind: 'separator' },
          { kind: 'item', label: 'Excluir tarefa', danger: true, confirm: CONFIRM_DELETE, run: remove },
        ],
        { x: 10, y: 10 },
      );
    });
    click(view.byText('[role="menuitem"]', 'Excluir tarefa'));
    expect(remove).not.toHaveBeenCalled();
    click(view.byText('[role="menuitem"]', CONFIRM_DELETE));
    expect(remove).toHaveBeenCalledOnce();
    expect(view.query('[role="menu"]')).toBeNull();
    expect(rename).not.toHaveBeenCalled();
    view.unmount();
  });

  it('open submenus and submit text inputs', () => {
    const created: string[] = [];
    const view = render(<ContextMenuHost />);
    const entries: MenuEntry[] = [
      { kind: 'input', placeholder: 'Buscar ou criar tag', onSubmit: (t) => void created.push(t) },
      {
        kind: 'submenu',
        label: 'Mover para',
        entries: [{ kind: 'item', label: 'Cliente', run: () => created.push('mov') }],
      },
    ];
    act(() => void openMenu(entries, { x: 0, y: 0 }));
    click(view.byText('[role="menuitem"] > .ctx-text', 'Mover para').parentElement!);
    click(view.byText('[role="menu"] [role="menu"] [role="menuitem"]', 'Cliente'));
    expect(created).toEqual(['mov']);

    act(() => void openMenu(entries, { x: 0, y: 0 }));
    const input = view.get<HTMLInputElement>('input');
    act(() => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setValue.call(input, '  urgente ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(created).toEqual(['mov', 'urgente']);
    expect(view.query('[role="menu"]')).toBeNull();
    view.unmount();
  });

  it('tidy away separators left at the ends or doubled by optional groups', () => {
    const item = (label: string): MenuEntry => ({ kind: 'item', label, run: () => undefined });
    const sep: MenuEntry = { kind: 'separator' };
    const [a, b] = [item('a'), item('b')];
    expect(tidy([sep, a, false, sep, null, sep, b, sep])).toEqual([a, sep, b]);
  });
});
