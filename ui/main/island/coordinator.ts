// The main window's side of the island: it sends the island what to show whenever that
// changes (and again when the island asks), and carries out what the island asks for.

import type { TimerStore } from '../timer/engine';
import { runIslandAction, type IslandAction, type IslandActionDeps } from './actions';
import { createIslandState, type IslandState } from './state';

export interface IslandCoordinatorDeps {
  store: TimerStore;
  engine: IslandActionDeps['engine'];
  send(state: IslandState): Promise<void>;
  onReady(handler: () => void): unknown;
  onAction(handler: (action: IslandAction) => void): unknown;
  showMain(): void;
}

/** Starts sending and listening; answers a function that stops sending. */
export function startIslandCoordinator(deps: IslandCoordinatorDeps): () => void {
  const make = createIslandState();
  let last: string | null = null;
  const push = (force = false) => {
    const state = make(deps.store.getState(), deps.engine.lastTask());
    const json = JSON.stringify(state);
    if (json === last && !force) return;
    last = json;
    deps.send(state).catch((e: unknown) => console.error('island-state:', e));
  };
  const stop = deps.store.subscribe(() => push());
  deps.onReady(() => push(true));
  deps.onAction((action) =>
    runIslandAction(action, { store: deps.store, engine: deps.engine, showMain: deps.showMain }),
  );
  push();
  return stop;
}
