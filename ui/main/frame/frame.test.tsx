// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';

import type { Bridge, Unlisten } from '../../shared/bridge';
import type { Client, MainStore, Project, Status, Task, Toast } from '../store/types';
import { click, press, render, settle, type Rendered } from '../../test/dom-testing';
import { Frame, type FrameProps } from './Frame';
import { startWindowController, type WindowController } from './controller';
import { createInterimFrameStore, type FrameState, type FrameStoreApi } from './frameStore';
import { createQuit } from './lifecycle';
import { ScreenFailure } from './ScreenFailure';
import { handleTrayId, type TrayFeatures } from './tray';
import { toggleOverlay, windowKeyAction } from './windowKeys';

/** The native side as the document sees it: calls are recorded, events are pushed by the test. */
function fakeShell() {
  const calls: Array<[string, unknown]> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  return {
    calls,
    invoke: <T,>(name: string, args?: Record<string, unknown>) => {
      calls.push(args === undefined ? [name, undefined] : [name, args]);
      return Promise.resolve(null as T);
    },
    listen: <T,>(event: string, handler: (payload: T) => void): Unlisten => {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      const h = handler as (payload: unknown) => void;
      set.add(h);
      return Object.assign(() => void set.delete(h), { ready: Promise.resolve() });
    },
    emit: (event: string, payload: unknown = null) => settle(() => handlers.get(event)?.forEach((h) => h(payload))),
  };
}

let view: Rendered | null = null;
let controller: WindowController | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  controller?.stop();
  controller = null;
});

/** The frame with its window controller, as the main window starts them, on a fake shell. */
function mount(
  props: Partial<FrameProps> = {},
  state: Partial<FrameState> = {},
  prepareQuit: () => Promise<void> = async () => undefined,
) {
  const store = createInterimFrameStore();
  store.setState(state);
  const shell = fakeShell();
  const bridge = shell as unknown as Pick<Bridge, 'invoke' | 'listen'>;
  controller = startWindowController({ store, bridge, prepareQuit, tray: {} });
  view = render(<Frame desktop store={store} closeNotice={controller.closeNotice} {...props} />);
  return { view, store, shell };
}

const undoToast = (run: () => void, undo = true): Toast => ({
  id: 1,
  text: 'Movida',
  tone: 'info',
  action: { label: 'Desfazer', run, undo },
});

describe('the frame takes the main store as it is', () => {
  it('a store of the main store’s shape is a frame store', () => {
    const main = create<MainStore>()(() => ({}) as MainStore);
    const frameStore: FrameStoreApi = main;
    expect(frameStore.getState()).toBe(main.getState());
  });
});

describe('window-wide keys', () => {
  document.body.innerHTML = '<input id="field"><div id="board"></div>';
  const field = document.getElementById('field');
  const board = document.getElementById('board');
  const key = (k: string, target: Element | null, mods = 'ctrl') => ({
    key: k,
    ctrlKey: mods.includes('ctrl'),
    shiftKey: mods.includes('shift'),
    altKey: false,
    metaKey: false,
    target,
  });
  const undo = undoToast(() => undefined);

  it.each([
    ['Ctrl+, opens the settings', key(',', field), null, 'settings'],
    ['Ctrl+K toggles the palette, from a field too', key('k', field), null, 'palette'],
    ['Ctrl+Shift+7 typing / toggles the shortcuts list', key('/', board, 'ctrl shift'), null, 'shortcuts'],
    ['Ctrl+Z outside fields with "Desfazer" on screen undoes', key('z', board), undo, 'undo'],
    ['Ctrl+Z in a field is the field’s', key('z', field), undo, null],
    ['Ctrl+Z without a toast', key('z', board), null, null],
    ['Ctrl+Z when the toast’s action is no undo', key('z', board), undoToast(() => undefined, false), null],
    ['a plain letter', key('k', board, ''), null, null],
  ] as const)('%s', (_name, event, toast, action) => {
    expect(windowKeyAction(event, toast)).toBe(action);
  });

  it.each([
    [null, 'shortcuts', 'shortcuts'],
    ['shortcuts', 'shortcuts', null],
    ['shortcuts', 'palette', 'palette'],
    ['palette', 'shortcuts', 'shortcuts'],
    ['palette', 'palette', null],
  ] as const)('with %s open, asking for %s leaves %s open', (current, asked, open) => {
    expect(toggleOverlay(current, asked)).toBe(open);
  });

  it('opens the settings and the shortcuts list, swaps to the palette, and keeps no default of what it handled', () => {
    const { view, store } = mount({ palette: (close) => <div className="palette" onClick={close} /> });
    expect(press({ key: ',', ctrl: true }, document.body)).toBe(false);
    expect(store.getState().page).toBe('settings');

    expect(press({ key: '/', ctrl: true, shift: true }, document.body)).toBe(false);
    expect(view.get('[role="dialog"] h2').textContent).toBe('Atalhos · Ctrl+/');
    expect(press({ key: 'k', ctrl: true })).toBe(false);
    expect(view.query('[role="dialog"]')).toBeNull();
    expect(view.query('.palette')).not.toBeNull();
    press({ key: 'k', ctrl: true }, document.body);
    expect(view.query('.palette')).toBeNull();

    press({ key: '/', ctrl: true }, document.body);
    press({ key: 'Escape' }); // in the empty search field, which has the focus
    expect(view.query('[role="dialog"]')).toBeNull();
  });

  it('Ctrl+Z undoes through the toast and dismisses it, but leaves a field’s Ctrl+Z alone', async () => {
    const run = vi.fn();
    const { view, store } = mount({ pages: { home: () => <input className="in-page" /> } }, { toast: undoToast(run) });
    expect(view.get('.toast').textContent).toBe('MovidaDesfazer');
    expect(press({ key: 'z', ctrl: true }, view.get('.in-page'))).toBe(true);
    expect(run).not.toHaveBeenCalled();
    expect(press({ key: 'z', ctrl: true }, document.body)).toBe(false);
    expect(run).toHaveBeenCalledTimes(1);
    expect(store.getState().toast).toBeNull();
    await settle();
    expect(view.query('.toast')).toBeNull();
    expect(press({ key: 'z', ctrl: true }, document.body)).toBe(true);
  });
});

describe('the settings page', () => {
  const shown = (v: Rendered) => v.get('[role="tab"][aria-selected="true"]').textContent;

  it('lists the twelve sections in order under its title and shortcut', () => {
    const { view } = mount({}, { page: 'settings' });
    expect(view.get('.page-title').textContent).toBe('Configurações');
    expect(view.get('.page-subtitle').textContent).toBe('Atalho: Ctrl+,');
    expect(view.texts('[role="tab"]')).toEqual([
      'Geral',
      'Aparência',
      'Tarefas',
      'Lembretes',
      'Cronômetro',
      'Ilha',
      'Reuniões',
      'Sincronização',
      'Dados',
      'Pop-ups',
      'Atalhos',
      'Sobre',
    ]);
  });

  it.each([
    ['reminders', 'Lembretes'],
    ['shortcuts', 'Atalhos'],
    ['nada-disso', 'Geral'],
    ['', 'Geral'],
  ])('asked for section %j it shows %s', (tab, label) => {
    const { view } = mount({}, { page: 'settings', settingsTab: tab as never });
    expect(shown(view)).toBe(label);
  });

  it('a later request while it is open switches, and the section buttons switch too', async () => {
    const { view, store } = mount({}, { page: 'settings' });
    await settle(() => store.getState().setPage('settings', 'shortcuts'));
    expect(shown(view)).toBe('Atalhos');
    expect(view.query('input[aria-label="Buscar atalhos"]')).not.toBeNull();
    click(view.byText('[role="tab"]', 'Sobre'));
    expect(shown(view)).toBe('Sobre');
    expect(view.get('.empty-state-text').textContent).toMatch(/^Aqui vão ficar a versão do Nuvra/);
  });

  it('ends "Ilha" with the start-with-the-system switch on the desktop only, and shows what other parts bring', () => {
    const Timer = () => <p className="timer-settings">cronômetro</p>;
    const browser = mount({ desktop: false }, { page: 'settings', settingsTab: 'island' });
    expect(browser.view.texts('.settings-section-title')).toEqual(['Ilha']);
    browser.view.unmount();
    controller?.stop();
    const { view, store } = mount({ settingsContent: { timer: [Timer] } }, { page: 'settings', settingsTab: 'island' });
    expect(view.texts('.settings-section-title')).toEqual(['Ilha', 'Inicialização']);
    expect(view.query('[role="switch"][aria-label="Iniciar com o Windows"]')).not.toBeNull();
    act(() => store.getState().setPage('settings', 'timer'));
    expect(view.query('.timer-settings')).not.toBeNull();
  });

  it('opens a section at the element a link names, and at its top otherwise', () => {
    const Timer = () => (
      <>
        <h3 id="timer-idle">Ociosidade</h3>
        <h3 id="timer-away">Ausência</h3>
      </>
    );
    const asked: string[] = [];
    // jsdom lays nothing out and has no scrollIntoView: the element asked to come into view
    // is what the page decides.
    Element.prototype.scrollIntoView = function (this: Element) {
      asked.push(this.id);
    };
    try {
      const { store } = mount({ settingsContent: { timer: [Timer] } }, { page: 'settings' });
      act(() => store.getState().setPage('settings', 'timer#timer-away'));
      expect([store.getState().settingsTab, store.getState().settingsAnchor]).toEqual(['timer', 'timer-away']);
      act(() => store.getState().setPage('settings', 'timer#nao-existe'));
      act(() => store.getState().setPage('settings', 'timer'));
      expect(store.getState().settingsAnchor).toBeNull();
      expect(asked).toEqual(['timer-away']);
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });
});

describe('the sidebar', () => {
  const status = (id: string, kind: Status['kind']) => ({ id, kind }) as Status;
  const task = (id: string, statusId: string, archivedAt: number | null = null) =>
    ({ id, statusId, archivedAt }) as Task;
  const records = {
    statuses: [status('st-todo', 'todo'), status('st-done', 'done'), status('mine-done', 'done')],
    tasks: [
      task('a', 'st-todo'),
      task('b', 'st-todo'),
      task('c', 'st-done'),
      task('d', 'mine-done'),
      task('e', 'st-todo', 5),
    ],
    projects: [{ status: 'open' }, { status: 'archived' }] as Project[],
    clients: [{ archived: false }, { archived: true }, { archived: false }] as Client[],
  };
  const counter = (v: Rendered, page: string) => v.query(`[data-page="${page}"] .nav-count`)?.textContent ?? null;

  it('counts open tasks, open projects and all clients; hides zero to-dos, shows notes and the recording dot', () => {
    const { view } = mount({ sidebar: { todosDue: 0, notebookNotes: 4, recording: true } }, records);
    expect(view.texts('.nav-list .nav-label')).toEqual([
      'Início',
      'Tarefas',
      'To-dos',
      'Calendário',
      'Notas',
      'Relatórios',
      'Projetos',
      'Clientes',
    ]);
    expect(
      ['home', 'tasks', 'todos', 'calendar', 'notes', 'reports', 'projects', 'clients', 'settings'].map((p) =>
        counter(view, p),
      ),
    ).toEqual([null, '2', null, null, '4', null, '1', '3', null]);
    expect(view.get('[data-page="notes"] .nav-dot').getAttribute('title')).toBe('Gravando reunião');
  });

  it('switches pages, marks the current one, and shows a page’s title and what will be there until it arrives', () => {
    const Clients = () => <p className="clients-page">clientes</p>;
    const { view } = mount({ pages: { clients: Clients } });
    expect(view.get('[aria-current="page"]').textContent).toBe('Início');
    click(view.get('[data-page="calendar"]'));
    expect(view.get('.page-title').textContent).toBe('Calendário');
    expect(view.get('.empty-state-text').textContent).toMatch(/^Aqui vai ficar o calendário/);
    click(view.get('[data-page="clients"]'));
    expect(view.query('.clients-page')).not.toBeNull();
    click(view.get('.sidebar-foot [data-page="settings"]'));
    expect(view.get('.page-title').textContent).toBe('Configurações');
  });

  it('says it is the browser test mode only outside the desktop app, above the settings entry and the version', () => {
    const desktop = mount();
    expect(desktop.view.query('.test-mode')).toBeNull();
    desktop.view.unmount();
    const { view } = mount({ desktop: false });
    expect(view.texts('.sidebar-foot > *')).toEqual([
      'Modo de teste no navegador. Os dados de verdade ficam no app.',
      'Configurações',
      `v${__APP_VERSION__}`,
    ]);
    expect(view.get('.brand-name').textContent).toBe('Nuvra');
  });
});

describe('a page that fails', () => {
  function Broken(): never {
    throw new Error('coluna sem nome');
  }

  it('is replaced by the failure panel, and Recarregar reloads', () => {
    const reload = vi.fn();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    view = render(
      <ScreenFailure reload={reload}>
        <Broken />
      </ScreenFailure>,
    );
    expect(view.texts('.screen-failure h1, .screen-failure p, .screen-failure pre')).toEqual([
      'Algo deu errado nesta tela',
      'Seus dados salvos estão seguros. Recarregue para continuar.',
      'coluna sem nome',
    ]);
    click(view.byText('button', 'Recarregar'));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('keeps the sidebar working: another page shows normally', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { view } = mount({ pages: { home: Broken } });
    expect(view.query('.screen-failure')).not.toBeNull();
    click(view.get('[data-page="reports"]'));
    expect(view.query('.screen-failure')).toBeNull();
    expect(view.get('.page-title').textContent).toBe('Relatórios');
  });
});

describe('closing the window and the tray notice', () => {
  it.each([
    ['the button', (v: Rendered) => click(v.byText('button', 'Entendi'))],
    ['Escape', (v: Rendered) => press({ key: 'Escape' }, v.get('[role="alertdialog"]'))],
    ['a click beside it', (v: Rendered) => click(v.get('.overlay'))],
  ])('dismissed with %s, it is seen for good and the window hides', async (_how, dismiss) => {
    const { view, store, shell } = mount();
    await shell.emit('close-notice');
    expect(view.get('[role="alertdialog"] h2').textContent).toBe('O Nuvra continua rodando na bandeja');
    expect(view.get('#close-notice-text').textContent).toMatch(/^Fechar a janela só a esconde/);
    dismiss(view);
    expect(view.query('[role="alertdialog"]')).toBeNull();
    expect(store.getState().settings['tray.closeNoticeSeen']).toBe(true);
    expect(shell.calls).toEqual([
      ['close_notice_pending', { pending: false }],
      ['hide_main', undefined],
    ]);
  });

  it('tells the shell whether to ask, once the store is ready and whenever the setting changes', async () => {
    const { store, shell } = mount();
    await settle();
    expect(shell.calls).toEqual([]);
    await settle(() => store.setState({ ready: true }));
    await settle(() => store.getState().setSetting('tray.closeNoticeSeen', true));
    await settle(() => store.getState().setSetting('tray.closeNoticeSeen', false));
    expect(shell.calls).toEqual([
      ['close_notice_pending', { pending: true }],
      ['close_notice_pending', { pending: false }],
      ['close_notice_pending', { pending: true }],
    ]);
  });
});

describe('tray menu items', () => {
  const timer = () => {
    const done: string[] = [];
    return {
      done,
      features: {
        timer: {
          toggle: () => done.push('toggle'),
          done: () => done.push('done'),
          setMode: (m: string) => done.push(`mode ${m}`),
        },
      },
    };
  };

  it.each([
    // id, settings before, features?, page/tab after, settings after, native calls, feature calls
    ['settings', {}, false, ['settings', 'general'], {}, [], []],
    ['new', {}, false, ['tasks', 'general'], {}, [], []],
    ['new-todo', {}, false, ['todos', 'general'], {}, [], []],
    ['island', {}, false, ['home', 'general'], { 'island.enabled': false }, [], []],
    ['island', { 'island.enabled': false }, false, ['home', 'general'], { 'island.enabled': true }, [], []],
    ['pin', {}, false, ['home', 'general'], { 'island.pinned': true }, [], []],
    ['pin', { 'island.pinned': true }, false, ['home', 'general'], { 'island.pinned': false }, [], []],
    [
      'recenter',
      { 'island.enabled': false },
      false,
      ['settings', 'island'],
      { 'island.enabled': true },
      ['show_main'],
      [],
    ],
    ['toggle', {}, false, ['tasks', 'general'], {}, ['show_main'], []],
    ['done', {}, false, ['tasks', 'general'], {}, ['show_main'], []],
    ['mode:focus', {}, false, ['tasks', 'general'], {}, ['show_main'], []],
    ['toggle', {}, true, ['home', 'general'], {}, [], ['toggle']],
    ['done', {}, true, ['home', 'general'], {}, [], ['done']],
    ['mode:program', {}, true, ['home', 'general'], {}, [], ['mode program']],
    ['mode:tudo', {}, true, ['home', 'general'], {}, [], []],
    ['info', {}, false, ['home', 'general'], {}, [], []],
  ] as const)('%s with %j (timer: %s)', (id, before, withTimer, [page, tab], after, native, features) => {
    const store = createInterimFrameStore();
    store.setState({ settings: { ...before } });
    const newTask = vi.fn();
    store.setState({ newTask });
    const calls: string[] = [];
    const t = timer();
    handleTrayId(
      id,
      store.getState(),
      withTimer ? (t.features as TrayFeatures) : {},
      async (name) => void calls.push(name),
    );
    expect([store.getState().page, store.getState().settingsTab]).toEqual([page, tab]);
    expect(store.getState().settings).toEqual({ ...before, ...after });
    expect(calls).toEqual(native);
    expect(t.done).toEqual(features);
    expect(newTask).toHaveBeenCalledTimes(id === 'new' ? 1 : 0);
  });

  it('reach the frame through the "tray" event', async () => {
    const { store, shell } = mount();
    await shell.emit('tray', 'settings');
    expect(store.getState().page).toBe('settings');
  });
});

describe('quitting', () => {
  it('prepares, then quits, once however often "app-quit" arrives', async () => {
    const steps: string[] = [];
    let finish!: () => void;
    const prepareQuit = () => {
      steps.push('prepare');
      return new Promise<void>((r) => (finish = r));
    };
    const { shell } = mount({}, {}, prepareQuit);
    await shell.emit('app-quit');
    await shell.emit('app-quit');
    expect(steps).toEqual(['prepare']);
    expect(shell.calls).toEqual([]);
    await settle(() => finish());
    await settle();
    expect(shell.calls).toEqual([['quit_app', undefined]]);
  });

  it('quits even when the preparations fail', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const calls: string[] = [];
    await createQuit(
      () => Promise.reject(new Error('fila travada')),
      async (name) => void calls.push(name),
    )();
    expect(calls).toEqual(['quit_app']);
  });
});
