// The main window's side of the island: it sends the island what to show whenever that
// changes (and again when the island asks), carries out what the island asks for, and keeps
// the island window shown, pinned and placed as the settings say.

import type { TimerStore } from '../timer/engine';
import { runIslandAction, type IslandAction, type IslandActionDeps } from './actions';
import { createIslandState, type IslandPosition, type IslandState } from './state';

/** The island window's native side, as far as the settings move it. */
export interface IslandWindow {
  show(show: boolean): Promise<unknown>;
  place(saved: IslandPosition | null, pinned: boolean): Promise<unknown>;
  /** Where the user left the island, each time it moves. */
  onMoved(handler: (position: unknown) => void): unknown;
}

export interface IslandCoordinatorDeps {
  store: TimerStore;
  engine: IslandActionDeps['engine'];
  send(state: IslandState): Promise<void>;
  onReady(handler: () => void): unknown;
  onAction(handler: (action: IslandAction) => void): unknown;
  showMain(): void;
  window: IslandWindow;
}

/** The saved position when it is one (whole pixels), else null: a monitor that is gone or a
 * damaged setting only means the island starts at the top centre. */
export function savedPosition(value: unknown): IslandPosition | null {
  if (typeof value !== 'object' || value === null) return null;
  const { device, x, y } = value as Record<string, unknown>;
  if (typeof device !== 'string' || typeof x !== 'number' || typeof y !== 'number') return null;
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  return { device, x: Math.round(x), y: Math.round(y) };
}

const logFailure = (what: string) => (e: unknown) => console.error(`${what}:`, e);

/** Starts sending and listening; answers a function that stops sending. */
export function startIslandCoordinator(deps: IslandCoordinatorDeps): () => void {
  const make = createIslandState();
  let last: string | null = null;
  const push = (force = false) => {
    const state = make(deps.store.getState(), deps.engine.lastTask());
    const json = JSON.stringify(state);
    if (json === last && !force) return;
    last = json;
    deps.send(state).catch(logFailure('island-state'));
  };

  let shown: boolean | null = null;
  let pinned: boolean | null = null;
  const followSettings = () => {
    const settings = deps.store.getState().settings;
    // Placed before shown: a hidden window moves without being seen to jump.
    const pin = settings['island.pinned'] === true;
    if (pin !== pinned) {
      pinned = pin;
      // The saved position goes along every time: unpinning puts the island back where it was.
      deps.window.place(savedPosition(settings['island.pos']), pin).catch(logFailure('island_place'));
    }
    const enabled = settings['island.enabled'] !== false;
    if (enabled !== shown) {
      shown = enabled;
      deps.window.show(enabled).catch(logFailure('island_show'));
    }
  };

  const stop = deps.store.subscribe(() => {
    followSettings();
    push();
  });
  deps.onReady(() => push(true));
  deps.onAction((action) =>
    runIslandAction(action, { store: deps.store, engine: deps.engine, showMain: deps.showMain }),
  );
  deps.window.onMoved((position) => {
    const saved = savedPosition(position);
    if (saved) deps.store.getState().setSetting('island.pos', saved);
  });
  followSettings();
  push();
  return stop;
}
