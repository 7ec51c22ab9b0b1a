import { describe, expect, it } from 'vitest';

import { AUTOSTART_HINT, createAutostartStore } from './autostart';

describe('start with the system', () => {
  it('reads the current state, false when it cannot', async () => {
    const on = createAutostartStore(async () => true as never);
    await on.getState().load();
    expect(on.getState().on).toBe(true);
    const unreadable = createAutostartStore(() => Promise.reject('falhou'));
    await unreadable.getState().load();
    expect(unreadable.getState().on).toBe(false);
  });

  it('flips at once and stays flipped when the system agrees', async () => {
    const calls: unknown[] = [];
    let release!: () => void;
    const store = createAutostartStore((name, args) => {
      calls.push([name, args]);
      return new Promise((r) => (release = () => r(null as never)));
    });
    const done = store.getState().toggle();
    expect(store.getState().on).toBe(true);
    release();
    await done;
    expect(store.getState()).toMatchObject({ on: true, busy: false, hint: AUTOSTART_HINT, failed: false });
    expect(calls).toEqual([['autostart_set', { on: true }]]);
  });

  it('flips back and shows the error as the hint when it fails', async () => {
    const text = 'Não foi possível ligar a inicialização com o Windows (erro 13).';
    const store = createAutostartStore(() => Promise.reject(text));
    await store.getState().toggle();
    expect(store.getState()).toMatchObject({ on: false, hint: text, failed: true });
  });
});
