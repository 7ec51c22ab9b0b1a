import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import { createDetailsStore } from './details';
import { GENERATION_INTERVAL_MS, prepareQuitWith, SAVE_FAILED_TEXT, wireMainStore } from './start';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';

let t: TestStore;
beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setClock();
});

/** A store wired as the window wires it, with its load run by hand. */
function wired() {
  const details = createDetailsStore(t.data, t.store);
  let load: (() => Promise<void>) | null = null;
  const focus = new EventTarget();
  const undo = wireMainStore({
    store: t.store,
    details,
    data: t.data,
    onLoad: (fn) => void (load = fn),
    focusTarget: focus as unknown as Window,
  });
  return { details, focus, undo, load: () => load!() };
}

describe('the window wiring', () => {
  it('a failed write shows the save-failure toast and keeps the change in memory', async () => {
    const w = wired();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const id = t.s.createTask({ title: 'x', typeId: 'ty-inexistente' });
    await t.settle();
    expect(t.s.toast).toMatchObject({ text: SAVE_FAILED_TEXT, tone: 'error' });
    expect(t.s.tasks.some((x) => x.id === id)).toBe(true);
    expect(await t.rows('SELECT id FROM tasks')).toEqual([]);
    w.undo();
  });

  it('generates recurring tasks after the load, every hour and when the window gains focus', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const w = wired();
    const runs = vi.spyOn(t.s, 'generateRecurring');
    expect(runs).not.toHaveBeenCalled();
    await w.load();
    expect(t.s.ready).toBe(true);
    expect(runs).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(GENERATION_INTERVAL_MS);
    w.focus.dispatchEvent(new Event('focus'));
    expect(runs).toHaveBeenCalledTimes(3);
    w.undo();
    vi.advanceTimersByTime(GENERATION_INTERVAL_MS);
    w.focus.dispatchEvent(new Event('focus'));
    expect(runs).toHaveBeenCalledTimes(3);
  });

  it('quitting writes the pending note after the registered steps and waits for the queue', async () => {
    const w = wired();
    const id = t.s.createTask({ title: 'x' });
    t.s.openTask(id);
    await vi.waitFor(() => expect(w.details.getState().loading).toBe(false));
    w.details.getState().editNote('<p>última frase</p>');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const order: string[] = [];
    await prepareQuitWith(w.details, t.data, [
      () => void order.push('timer'),
      async () => {
        order.push('failing step');
        throw new Error('x');
      },
    ]).catch(() => order.push('rejected'));
    expect(order).toEqual(['timer', 'failing step']);
    expect(await t.rows('SELECT html FROM notes')).toEqual([{ html: '<p>última frase</p>' }]);
    w.undo();
  });
});

describe('toasts', () => {
  it('last 3.5 s, 6 s with an action, and a newer one replaces the older', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    t.s.showToast('um');
    const first = t.s.toast!.id;
    vi.advanceTimersByTime(3499);
    expect(t.s.toast?.text).toBe('um');
    vi.advanceTimersByTime(1);
    expect(t.s.toast).toBeNull();

    const run = vi.fn();
    t.s.showToast('Tarefa movida', 'info', { label: 'Desfazer', run, undo: true });
    expect(t.s.toast!.id).toBeGreaterThan(first);
    vi.advanceTimersByTime(5999);
    expect(t.s.toast?.action?.label).toBe('Desfazer');
    t.s.showToast('outro', 'error');
    vi.advanceTimersByTime(1);
    expect(t.s.toast).toMatchObject({ text: 'outro', tone: 'error' });
    vi.advanceTimersByTime(3499);
    expect(t.s.toast).toBeNull();
    t.s.showToast('x');
    t.s.dismissToast();
    expect(t.s.toast).toBeNull();
  });
});

describe('navigation', () => {
  it.each([
    ['settings', 'sync', 'sync'],
    ['settings', 'inexistente', 'general'],
    ['tasks', undefined, 'general'],
  ] as const)('setPage(%s, %s) opens section %s', (page, tab, expected) => {
    t.s.setPage(page, tab);
    expect(t.s).toMatchObject({ page, settingsTab: expected });
  });

  it('the creation panel keeps its defaults and callback until closed', () => {
    const onCreated = vi.fn();
    t.s.newTask({ statusId: 'st-doing' }, onCreated);
    expect(t.s).toMatchObject({
      openTaskId: 'new',
      newTaskDefaults: { statusId: 'st-doing' },
      newTaskOnCreated: onCreated,
    });
    t.s.openTask('abc');
    expect(t.s).toMatchObject({ openTaskId: 'abc', newTaskDefaults: {}, newTaskOnCreated: null });
    t.s.closeTask();
    expect(t.s.openTaskId).toBeNull();
  });
});
