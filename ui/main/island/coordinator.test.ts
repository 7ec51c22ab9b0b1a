import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createTimerEngine } from '../timer/engine';
import type { IslandAction } from './actions';
import { savedPosition, startIslandCoordinator } from './coordinator';
import type { IslandPosition, IslandState } from './state';

let t: TestStore;
beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
});
afterEach(() => setClock());

/** A coordinator on the test store, with what it sent to each side recorded. */
function start() {
  const engine = createTimerEngine({
    store: t.store,
    data: t.data,
    sampleNow: async () => ({ exe: 'x', title: 'x', isSelf: false, isIsland: false, idleMs: 0 }),
  });
  const sent: IslandState[] = [];
  const native: unknown[][] = [];
  const handlers = {
    ready: () => {},
    act: (_a: IslandAction) => {},
    moved: (_p: unknown) => {},
  };
  let shown = 0;
  startIslandCoordinator({
    store: t.store,
    engine,
    send: async (s) => void sent.push(s),
    onReady: (h) => (handlers.ready = h),
    onAction: (h) => (handlers.act = h),
    showMain: () => shown++,
    window: {
      show: async (show) => void native.push(['island_show', { show }]),
      place: async (saved, pinned) => void native.push(['island_place', { saved, pinned }]),
      onMoved: (h) => (handlers.moved = h),
    },
  });
  return { sent, native, handlers, shown: () => shown };
}

describe('the island coordinator', () => {
  it('sends the state when it changes and again when the island asks, and runs its actions', () => {
    const { sent, handlers, shown } = start();
    expect(sent).toHaveLength(1);
    t.s.setSetting('qualquer.coisa', 1); // nothing the island shows
    expect(sent).toHaveLength(1);
    handlers.ready();
    expect(sent).toHaveLength(2);
    handlers.act({ type: 'pin' });
    expect(sent.at(-1)!.pinned).toBe(true);
    handlers.act({ type: 'create', title: 'Cartaz', clientId: null, typeId: null, programExe: null, start: false });
    handlers.act({ type: 'open' });
    expect(shown()).toBe(1);
    expect(sent.at(-1)!.running).toBe(false);
    expect(t.s.tasks.map((x) => x.title)).toEqual(['Cartaz']);
  });

  it('places and shows the island window as the settings say, once per change, with the saved position', () => {
    t.s.setSetting('island.pos', { device: 'HDMI-1', x: 960.4, y: 12 });
    const { native } = start();
    expect(native.splice(0)).toEqual([
      ['island_place', { saved: { device: 'HDMI-1', x: 960, y: 12 }, pinned: false }],
      ['island_show', { show: true }],
    ]);

    t.s.setSetting('island.enabled', false);
    t.s.setSetting('island.enabled', false);
    t.s.setSetting('island.pos', { device: 'DP-2', x: 100, y: 40 }); // moving alone does not re-place
    t.s.setSetting('island.pinned', true);
    t.s.setSetting('island.enabled', true);
    expect(native.splice(0)).toEqual([
      ['island_show', { show: false }],
      ['island_place', { saved: { device: 'DP-2', x: 100, y: 40 }, pinned: true }],
      ['island_show', { show: true }],
    ]);
  });

  it('keeps where the island was moved to, and ignores a position it cannot use', () => {
    const { native, handlers } = start();
    native.length = 0;
    handlers.moved({ device: 'HDMI-1', x: 1200, y: 0 });
    expect(t.s.settings['island.pos']).toEqual({ device: 'HDMI-1', x: 1200, y: 0 });
    handlers.moved({ device: 'HDMI-1', x: 'meio', y: 0 });
    handlers.moved(null);
    expect(t.s.settings['island.pos']).toEqual({ device: 'HDMI-1', x: 1200, y: 0 });
    // Storing where the native side put the island sends nothing back to it.
    expect(native).toEqual([]);
  });
});

describe('the saved position', () => {
  it.each<[string, unknown, IslandPosition | null]>([
    ['whole pixels', { device: 'eDP-1', x: 800, y: 0 }, { device: 'eDP-1', x: 800, y: 0 }],
    ['rounded', { device: 'eDP-1', x: 799.5, y: -3.4 }, { device: 'eDP-1', x: 800, y: -3 }],
    ['no device', { x: 1, y: 2 }, null],
    ['a device that is not text', { device: 7, x: 1, y: 2 }, null],
    ['x not finite', { device: 'eDP-1', x: Infinity, y: 2 }, null],
    ['y not a number', { device: 'eDP-1', x: 1, y: '2' }, null],
    ['not an object', 'eDP-1', null],
    ['never set', undefined, null],
  ])('%s', (_name, value, expected) => {
    expect(savedPosition(value)).toEqual(expected);
  });
});
