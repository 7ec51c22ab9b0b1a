// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { click, press, render, type, type Rendered } from '../../test/dom-testing';
import { ShortcutsDialog } from './ShortcutsDialog';
import { ShortcutsSection } from './ShortcutsSection';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

describe('the shortcuts pop-up', () => {
  function open() {
    let closed = 0;
    view = render(<ShortcutsDialog onClose={() => closed++} />);
    const field = view.get<HTMLInputElement>('input[aria-label="Buscar atalhos"]');
    return { view, field, closed: () => closed };
  }

  it('is titled with the key that opens it and starts with the search focused', () => {
    const { view, field } = open();
    expect(view.get('[role="dialog"] h2').textContent).toBe('Atalhos · Ctrl+/');
    expect(field.placeholder).toBe('Buscar por ação ou tecla');
    expect(document.activeElement).toBe(field);
  });

  it('shows an entry with its qualifier and its keys as caps, alternatives joined by "ou"', () => {
    const { view } = open();
    const row = view.get('[data-shortcut="todos.move"]');
    expect(row.querySelector('.shortcut-action')!.textContent).toBe(
      'Mover o to-do selecionado para cima ou para baixo · na lista',
    );
    expect([...row.querySelectorAll('.shortcut-keys kbd, .shortcut-or')].map((e) => e.textContent)).toEqual([
      'Ctrl',
      '↑',
      'ou',
      'Ctrl',
      '↓',
    ]);
    expect(view.texts('[data-shortcut="app.settings"] kbd')).toEqual(['Ctrl', ',']);
  });

  it('narrows as the user types, says when nothing matches, and the clear button brings all back', () => {
    const { view, field } = open();
    const all = view.texts('.shortcut').length;
    type(field, 'calendario semana');
    expect(view.texts('.shortcuts-group-title')).toEqual(['Calendário']);
    type(field, 'qwerty');
    expect(view.get('.shortcuts-empty').textContent).toBe('Nenhum atalho com “qwerty”.');
    click(view.get('button[aria-label="Limpar busca"]'));
    expect(field.value).toBe('');
    expect(view.texts('.shortcut')).toHaveLength(all);
  });

  it('Escape clears a search and stays open; in an empty field it closes', () => {
    const { field, closed } = open();
    type(field, 'notas');
    expect(press({ key: 'Escape' }, field)).toBe(false);
    expect(field.value).toBe('');
    expect(closed()).toBe(0);
    press({ key: 'Escape' }, field);
    expect(closed()).toBe(1);
  });
});

describe('the settings section "Atalhos"', () => {
  it('says where the pop-up comes from and lists the same entries', () => {
    view = render(<ShortcutsSection />);
    expect(view.get('h3').textContent).toBe('Atalhos');
    expect(view.get('.settings-section-text').textContent).toBe(
      'Todos os atalhos do Nuvra, por página. De qualquer lugar, Ctrl+/ abre esta lista num pop-up.',
    );
    expect(view.texts('.shortcuts-group-title')).toEqual([
      'Geral',
      'Tarefas',
      'Notas',
      'Editor de texto',
      'To-dos',
      'Calendário',
      'Ilha',
    ]);
  });
});
