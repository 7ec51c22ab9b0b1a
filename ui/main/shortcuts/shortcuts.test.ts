// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { isEditableTarget, matchesShortcut, parseKeyText, shortcutLabel, type KeyStroke } from './keys';
import { SHORTCUT_GROUPS, SHORTCUTS } from './registry';
import { noMatchText, searchShortcuts } from './search';

const stroke = (key: string, mods: string = ''): KeyStroke => ({
  key,
  ctrlKey: mods.includes('ctrl'),
  shiftKey: mods.includes('shift'),
  altKey: mods.includes('alt'),
  metaKey: mods.includes('meta'),
});

describe('matching a keystroke', () => {
  it.each([
    ['Ctrl+Shift+7 typing "/" (a layout where / needs Shift)', stroke('/', 'ctrl shift'), 'app.shortcuts', false, true],
    ['Ctrl+/ on a layout with a / key', stroke('/', 'ctrl'), 'app.shortcuts', false, true],
    ['/ alone', stroke('/'), 'app.shortcuts', false, false],
    ['Ctrl+Alt+/', stroke('/', 'ctrl alt'), 'app.shortcuts', false, false],
    ['Ctrl+,', stroke(',', 'ctrl'), 'app.settings', false, true],
    ['Ctrl+K', stroke('k', 'ctrl'), 'app.palette', false, true],
    ['Ctrl+Shift+K: Shift is compared for letters', stroke('K', 'ctrl shift'), 'app.palette', false, false],
    ['Ctrl+Z', stroke('z', 'ctrl'), 'app.undo', false, true],
    ['Ctrl+Z with Caps Lock (key "Z")', stroke('Z', 'ctrl'), 'app.undo', false, true],
    ['Ctrl+Shift+Z (redo elsewhere)', stroke('Z', 'ctrl shift'), 'app.undo', false, false],
    ['Z alone', stroke('z'), 'app.undo', false, false],
    ['Cmd+Z on a Mac', stroke('z', 'meta'), 'app.undo', true, true],
    ['Ctrl+Z on a Mac', stroke('z', 'ctrl'), 'app.undo', true, true],
    ['the Windows key with Z', stroke('z', 'meta'), 'app.undo', false, false],
    ['Space for "Espaço"', stroke(' '), 'tasks.grab', false, true],
    ['Shift+Space: a single non-letter key ignores Shift', stroke(' ', 'shift'), 'tasks.grab', false, true],
    ['Ctrl+Space', stroke(' ', 'ctrl'), 'tasks.grab', false, false],
    ['Delete for "Del"', stroke('Delete'), 'notes.delete', false, true],
    ['Backspace is not "Del"', stroke('Backspace'), 'notes.delete', false, false],
    ['Escape for "Esc"', stroke('Escape'), 'palette.clear', false, true],
    ['↓, the second alternative', stroke('ArrowDown'), 'palette.move', false, true],
    ['Ctrl+↑', stroke('ArrowUp', 'ctrl'), 'todos.move', false, true],
    ['↑ without Ctrl', stroke('ArrowUp'), 'todos.move', false, false],
    ['Shift+← (Shift compared for named keys)', stroke('ArrowLeft', 'shift'), 'calendar.prev', false, false],
    ['F2', stroke('F2'), 'todos.edit', false, true],
    ['N', stroke('n'), 'calendar.new', false, true],
    ['Shift+N', stroke('N', 'shift'), 'calendar.new', false, false],
    ['Ctrl+Enter is not Enter', stroke('Enter', 'ctrl'), 'palette.open', false, false],
    ['Ctrl+Enter', stroke('Enter', 'ctrl'), 'palette.createTask', false, true],
    ['an unknown id', stroke('k', 'ctrl'), 'app.nothing', false, false],
  ])('%s', (_name, event, id, mac, expected) => {
    expect(matchesShortcut(event, id, { mac })).toBe(expected);
  });
});

describe('key texts', () => {
  it.each([
    ['Ctrl+Shift+K', { key: 'k', ctrl: true, shift: true, alt: false }],
    [' Ctrl + , ', { key: ',', ctrl: true, shift: false, alt: false }],
    ['Alt+Espaço', { key: ' ', ctrl: false, shift: false, alt: true }],
    ['Ctrl+clique', { key: 'clique', ctrl: true, shift: false, alt: false }],
    ['Ctrl+', null],
    ['Alt+Page Down', null],
  ])('%j', (text, parsed) => {
    expect(parseKeyText(text)).toEqual(parsed);
  });

  it.each([
    ['app.settings', 'Ctrl+,'],
    ['palette.move', '↑ / ↓'],
    ['todos.move', 'Ctrl+↑ / Ctrl+↓'],
    ['app.nothing', ''],
  ])('the label of %s is %j', (id, label) => {
    expect(shortcutLabel(id)).toBe(label);
  });

  it('every id is unique and every key of an entry the pages match names a key', () => {
    expect(new Set(SHORTCUTS.map((s) => s.id)).size).toBe(SHORTCUTS.length);
    for (const s of SHORTCUTS.filter((s) => !s.displayOnly))
      for (const key of s.keys) expect(parseKeyText(key), `${s.id}: ${key}`).not.toBeNull();
  });

  it('only the window keys and the page keys other parts match are live; the rest only document', () => {
    expect(SHORTCUTS.filter((s) => !s.displayOnly).map((s) => s.id)).toEqual([
      'app.palette',
      'app.shortcuts',
      'app.settings',
      'app.undo',
      'notes.new',
      'notes.delete',
      'todos.new',
      'todos.toggle',
      'todos.edit',
      'todos.delete',
      'todos.move',
      'calendar.new',
      'calendar.today',
      'calendar.prev',
      'calendar.next',
      'calendar.month',
      'calendar.week',
      'calendar.day',
    ]);
  });
});

describe('editable targets', () => {
  document.body.innerHTML = `
    <input id="input"><input id="box" type="checkbox"><textarea id="area"></textarea>
    <select id="select"><option id="option">a</option></select>
    <div contenteditable="true"><p><b id="in-editor">x</b><span contenteditable="false" id="chip">link</span></p></div>
    <div contenteditable=""><span id="empty-attr">x</span></div>
    <div contenteditable="plaintext-only" id="plain"></div>
    <div contenteditable="false"><span id="not-editable">x</span></div>
    <div contenteditable="FALSE" id="upper-false"></div>
    <button id="button"><span id="in-button">ok</span></button>
    <div tabindex="0" id="card"></div>`;
  const el = (id: string) => document.getElementById(id);

  it.each([
    ['a text field', 'input', true],
    ['any input, a checkbox too', 'box', true],
    ['a text area', 'area', true],
    ['a select and its options', 'option', true],
    ['inside an editable region', 'in-editor', true],
    ['a non-editable chip inside an editable region', 'chip', true],
    ['contenteditable with an empty value', 'empty-attr', true],
    ['contenteditable="plaintext-only"', 'plain', true],
    ['inside contenteditable="false"', 'not-editable', false],
    ['contenteditable="FALSE"', 'upper-false', false],
    ['a button', 'in-button', false],
    ['a focusable card', 'card', false],
  ])('%s', (_name, id, expected) => {
    expect(isEditableTarget(el(id))).toBe(expected);
  });

  it('nothing, the document and the window are not editable', () => {
    expect(isEditableTarget(null)).toBe(false);
    expect(isEditableTarget(document)).toBe(false);
    expect(isEditableTarget(window)).toBe(false);
  });
});

describe('searching the list', () => {
  const listed = (query: string) =>
    searchShortcuts(query).map((g) => [g.label, g.entries.map((e) => e.action)] as const);

  it('finds "Visão Semana" from calendario semana: accents ignored, the group name searched', () => {
    const groups = listed('calendario semana');
    expect(groups.map(([label]) => label)).toEqual(['Calendário']);
    expect(groups[0]![1]).toContain('Visão Semana');
    expect(groups[0]![1]).not.toContain('Visão Mês');
  });

  it.each([
    ['by key text', 'ctrl+/', [['Geral', ['Ver os atalhos']]]],
    [
      'in any case, by the qualifier',
      'NA PALETA enter',
      [['Geral', ['Abrir o resultado escolhido', 'Criar tarefa com o texto digitado']]],
    ],
    ['by a group name alone', 'ilha', [['Ilha', ['Fechar o menu aberto da ilha']]]],
  ])('%s', (_name, query, expected) => {
    expect(listed(query)).toEqual(expected);
  });

  it('lists every group in order for an empty or blank query', () => {
    for (const query of ['', '   ']) {
      const groups = searchShortcuts(query);
      expect(groups.map((g) => g.group)).toEqual(SHORTCUT_GROUPS.map((g) => g.id));
      expect(groups.flatMap((g) => g.entries)).toHaveLength(SHORTCUTS.length);
    }
  });

  it('finds nothing for a word nowhere in the list, and says so with the query', () => {
    expect(searchShortcuts('calendario xyz')).toEqual([]);
    expect(noMatchText(' calendario xyz ')).toBe('Nenhum atalho com “calendario xyz”.');
  });
});
