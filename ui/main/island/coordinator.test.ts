import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createTimerEngine } from '../timer/engine';
import type { IslandAction } from './actions';
import { startIslandCoordinator } from './coordinator';
import type { IslandState } from './state';

let t: TestStore;
beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
});
afterEach(() => setClock());

describe('the island coordinator', () => {
  it('sends the state when it changes and again when the island asks, and runs its actions', async () => {
    const engine = createTimerEngine({
      store: t.store,
      data: t.data,
      sampleNow: async () => ({ exe: 'x', title: 'x', isSelf: false, isIsland: false, idleMs: 0 }),
    });
    const sent: IslandState[] = [];
    let ready = () => {};
    let act: (a: IslandAction) => void = () => {};
    let shown = 0;
    startIslandCoordinator({
      store: t.store,
      engine,
      send: async (s) => void sent.push(s),
      onReady: (h) => (ready = h),
      onAction: (h) => (act = h),
      showMain: () => shown++,
    });
    expect(sent).toHaveLength(1);
    t.s.setSetting('qualquer.coisa', 1); // nothing the island shows
    expect(sent).toHaveLength(1);
    ready();
    expect(sent).toHaveLength(2);
    act({ type: 'pin' });
    expect(sent.at(-1)!.pinned).toBe(true);
    act({ type: 'create', title: 'Cartaz', clientId: null, typeId: null, programExe: null, start: false });
    act({ type: 'open' });
    expect(shown).toBe(1);
    expect(sent.at(-1)!.running).toBe(false);
    expect(t.s.tasks.map((x) => x.title)).toEqual(['Cartaz']);
  });
});
