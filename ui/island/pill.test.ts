// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { draggedFar, onInteractive, pillReducer, type PillEvent, type PillState, type Popup } from './pill';

const context: Popup = { kind: 'context', x: 10, y: 10 };
const box = { left: 0, top: 0, right: 10, bottom: 10 };
const mode: Popup = { kind: 'mode', anchor: box };
const field: Popup = { kind: 'field', field: 'client', anchor: box };
const at = (shape: PillState['shape'], popup: Popup | null = null): PillState => ({ shape, popup });

describe('the pill’s shape and open menu', () => {
  it.each<[string, PillState, PillEvent, PillState]>([
    ['the pointer arrives: expands', at('compact'), { type: 'hover', over: true }, at('expanded')],
    [
      'the pointer leaves: back to rest, menu closed',
      at('expanded', mode),
      { type: 'hover', over: false },
      at('compact'),
    ],
    ['the pointer leaves the form: it stays open', at('form', field), { type: 'hover', over: false }, at('form')],
    ['the pointer over the form changes nothing', at('form'), { type: 'hover', over: true }, at('form')],
    ['the form opens from the menu', at('compact', context), { type: 'openForm' }, at('form')],
    ['the form closes to rest', at('form', field), { type: 'closeForm' }, at('compact')],
    ['no context menu over the form', at('form'), { type: 'open', popup: context }, at('form')],
    ['a context menu at rest', at('compact'), { type: 'open', popup: context }, at('compact', context)],
    ['the mode list only when expanded', at('compact'), { type: 'open', popup: mode }, at('compact')],
    ['a form field only in the form', at('expanded'), { type: 'open', popup: field }, at('expanded')],
    [
      'the mode list closes when an idle offer comes',
      at('expanded', mode),
      { type: 'state', state: { running: true, idleNotice: { ms: 1 } } },
      at('expanded'),
    ],
    [
      'the mode list closes when the timer stops',
      at('expanded', mode),
      { type: 'state', state: { running: false, idleNotice: null } },
      at('expanded'),
    ],
    [
      'the mode list stays while the timer counts',
      at('expanded', mode),
      { type: 'state', state: { running: true, idleNotice: null } },
      at('expanded', mode),
    ],
  ])('%s', (_name, before, event, after) => {
    expect(pillReducer(before, event)).toEqual(after);
  });
});

describe('what the pointer may drag by', () => {
  it.each([
    [{ x: 3, y: 0 }, false],
    [{ x: 2, y: 3 }, false],
    [{ x: 0, y: -4 }, true],
    [{ x: 3, y: 3 }, true],
  ])('%o from the press drags: %s', (to, drags) => {
    expect(draggedFar({ x: 0, y: 0 }, to)).toBe(drags);
  });

  it('never starts on a control, or inside one', () => {
    document.body.innerHTML =
      '<div id="pill"><span id="text">0:12:00</span><button><svg><path id="icon"/></svg></button><input id="name"><div role="combobox"><span id="chip"></span></div></div>';
    const ids = ['pill', 'text', 'icon', 'name', 'chip'];
    expect(ids.map((id) => onInteractive(document.getElementById(id)))).toEqual([false, false, true, true, true]);
  });
});
