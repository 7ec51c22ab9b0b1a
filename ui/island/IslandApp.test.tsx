// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { IslandState } from '../main/island/state';
import { click, press, render, settle, type, type Rendered } from '../test/dom-testing';
import { IslandApp, type IslandBridge } from './IslandApp';
import { NO_STATE } from './texts';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.restoreAllMocks();
});

/** The bridge as the island sees it: commands and emits recorded, events fired by hand. */
function fakeBridge(failing: string[] = []) {
  const sent: unknown[][] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const bridge = {
    invoke: (name: string, args?: unknown) => {
      sent.push([name, args ?? null]);
      return failing.includes(name) ? Promise.reject('falhou') : Promise.resolve(null);
    },
    listen: (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return Object.assign(() => handlers.delete(event), { ready: Promise.resolve() });
    },
    emitTo: (_to: string, event: string, payload?: unknown) => {
      sent.push([event, payload ?? null]);
      return Promise.resolve();
    },
  } as unknown as IslandBridge;
  return {
    bridge,
    /** What crossed the bridge since the last look. */
    take: () => sent.splice(0),
    fire: (event: string, payload: unknown) => settle(() => handlers.get(event)!(payload)),
  };
}

const MIN = 60_000;
const runningState: IslandState = {
  ...NO_STATE,
  running: true,
  taskId: 't1',
  title: 'Logo Padaria',
  typeName: 'Logo',
  segKind: 'active',
  label: 'Contando',
  countMode: 'all',
  programName: 'Photoshop',
  sessionMs: 25 * MIN + 7_000,
  taskMs: 80 * MIN,
  lists: {
    clients: [{ id: 'c1', name: 'Padaria Sol', color: '#e8b04b' }],
    types: [{ id: 'y1', name: 'Logo' }],
    programs: [
      { exe: 'photoshop', name: 'Photoshop' },
      { exe: 'illustrator', name: 'Illustrator' },
    ],
  },
};

async function mount(failing: string[] = []) {
  const b = fakeBridge(failing);
  view = render(<IslandApp bridge={b.bridge} />);
  await settle();
  await settle();
  return { ...b, view };
}

const pill = (v: Rendered) => v.get('.isl-pill');
const current = (v: Rendered) => v.get('.isl-layer:not(.is-leaving)');
const pointer = (target: EventTarget, kind: string, init: MouseEventInit) =>
  act(() => void target.dispatchEvent(new MouseEvent(kind, { bubbles: true, button: 0, ...init })));

describe('the island document', () => {
  it('tells the native side its geometry, then its box, and asks the main window for the state', async () => {
    const { take, view } = await mount();
    const sent = take();
    expect(sent.filter(([name]) => name === 'island-ready')).toHaveLength(1);
    expect(sent.filter(([name]) => name !== 'island-ready')).toEqual([
      ['island_config', { winW: 488, winH: 466, padTop: 12, maxW: 372, maxH: 166 }],
      ['island_hit', { x: 138, y: 12, width: 212, height: 36, full: false, resync: true }],
    ]);
    expect(current(view).textContent).toBe('Nuvra· parado');
  });

  it('goes from hover to expanded, to the menu, to the form and back, telling the native side each box', async () => {
    const { take, fire, view } = await mount();
    await fire('island-state', runningState);
    expect(current(view).textContent).toBe('0:25:07');
    take();

    await fire('island-hover', true);
    expect(pill(view).dataset.shape).toBe('expanded');
    expect(current(view).querySelector('.isl-title')!.textContent).toBe('Logo · Logo Padaria');
    expect(take()).toEqual([['island_hit', { x: 44, y: 12, width: 400, height: 124, full: false, resync: false }]]);

    await settle(() =>
      pill(view).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 300, clientY: 100 })),
    );
    expect(view.query('[role="menu"]')).not.toBeNull();
    expect(take()).toEqual([['island_hit', { x: 44, y: 12, width: 400, height: 124, full: true, resync: false }]]);

    click(view.byText('[role="menuitem"]', 'Nova tarefa'));
    await settle();
    expect(pill(view).dataset.shape).toBe('form');
    expect(take()).toEqual([
      ['island_hit', { x: 58, y: 12, width: 372, height: 166, full: false, resync: false }],
      ['island_focus_mode', { on: true }],
    ]);
    const name = view.get<HTMLInputElement>('input[aria-label="Nome da tarefa"]');
    await act(() => new Promise((r) => setTimeout(r, 120)));
    expect(document.activeElement).toBe(name);
    expect(view.texts('.isl-field')).toEqual(['Sem cliente', 'Sem tipo', 'Photoshop']);

    // An empty name creates nothing.
    name.blur();
    press({ key: 'Enter' }, name);
    expect(document.activeElement).toBe(name);
    expect(take()).toEqual([]);

    click(view.get('[role="combobox"][aria-label="Cliente"]'));
    await settle();
    expect(take()).toEqual([['island_hit', { x: 58, y: 12, width: 372, height: 166, full: true, resync: false }]]);
    click(view.byText('[role="option"]', 'Padaria Sol'));
    await settle();
    take();

    type(name, '  Cartaz da feira ');
    press({ key: 'Enter' }, name);
    await settle();
    expect(take()).toEqual([
      [
        'island-action',
        {
          type: 'create',
          title: 'Cartaz da feira',
          clientId: 'c1',
          typeId: null,
          programExe: 'photoshop',
          start: false,
        },
      ],
      ['island_focus_mode', { on: false }],
      ['island_hit', { x: 138, y: 12, width: 212, height: 36, full: false, resync: true }],
    ]);
    expect(pill(view).dataset.shape).toBe('compact');
  });

  it('cancels the form with Escape after closing its open list first', async () => {
    const { take, fire, view } = await mount();
    await fire('island-state', runningState);
    await fire('island-hover', true);
    click(view.get('button[aria-label="Nova tarefa"]'));
    await settle();
    click(view.get('[role="combobox"][aria-label="Tipo"]'));
    await settle();
    take();
    press({ key: 'Escape' });
    await settle();
    expect(view.query('[role="listbox"]')).toBeNull();
    expect(pill(view).dataset.shape).toBe('form');
    press({ key: 'Escape' });
    await settle();
    expect(pill(view).dataset.shape).toBe('compact');
    expect(take().map((c) => c[0])).toEqual(['island_hit', 'island_focus_mode', 'island_hit']);
  });

  it('sends what its buttons and the mode list ask for', async () => {
    const { take, fire, view } = await mount();
    await fire('island-state', runningState);
    await fire('island-hover', true);
    take();
    click(view.byText('button', 'Revisão'));
    click(view.get('button[aria-label="Abrir a tarefa no Nuvra"]'));
    click(view.get('[role="combobox"][title="Modo de contagem: Todo o tempo · clique para trocar"]'));
    await settle();
    click(view.byText('[role="option"]', 'Só no Photoshop'));
    await settle();
    expect(take().filter((c) => c[0] === 'island-action')).toEqual([
      ['island-action', { type: 'review' }],
      ['island-action', { type: 'open', taskId: 't1' }],
      ['island-action', { type: 'mode', mode: 'program' }],
    ]);
  });

  it('asks whether the idle time was work, at rest and expanded', async () => {
    const { take, fire, view } = await mount();
    await fire('island-state', { ...runningState, idleNotice: { ms: 12 * MIN } });
    const restore = view.byText('button', '+12min');
    expect(restore.title).toBe('Contar de volta os 12min parados');
    expect(current(view).textContent).toContain('Estava trabalhando?');
    await fire('island-hover', true);
    expect(view.get('.isl-restore').textContent).toBe('Estava trabalhando? 12min paradoSim, contarNão');
    take();
    click(view.byText('button', 'Não'));
    await settle();
    expect(take()).toEqual([['island-action', { type: 'dismissIdle' }]]);
  });

  it('drags from 4 px away on the pill but not from a control, and recentres on a double click', async () => {
    const { take, view } = await mount();
    take();
    const text = view.get('.isl-brand');
    pointer(text, 'pointerdown', { screenX: 500, screenY: 20 });
    pointer(window, 'pointermove', { screenX: 502, screenY: 22 });
    expect(take()).toEqual([]);
    pointer(window, 'pointermove', { screenX: 503, screenY: 24 });
    pointer(window, 'pointermove', { screenX: 520, screenY: 40 });
    await settle();
    expect(take()).toEqual([['island_drag_start', null]]);

    act(() => void text.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    await settle();
    expect(take()).toEqual([['island_recenter', null]]);
  });

  it('does not drag when pinned, and carries on when a command fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { take, fire, view } = await mount(['island_drag_start', 'island_hit']);
    await fire('island-state', { ...runningState, pinned: true });
    take();
    pointer(view.get('.isl-clock'), 'pointerdown', { screenX: 0, screenY: 0 });
    pointer(window, 'pointermove', { screenX: 30, screenY: 0 });
    expect(take()).toEqual([]);
    await fire('island-hover', true);
    expect(pill(view).dataset.shape).toBe('expanded');
    expect(errors).toHaveBeenCalled();
  });
});
