// Live clocks: one shared ticker that moves the shown time once a second, only while a timer
// runs, somebody shows a live value and the window can be seen. Hidden, nothing re-renders;
// on showing again every live value catches up at once.

import { useCallback, useSyncExternalStore } from 'react';

import { now } from '../../shared/clock';
import type { MainStore } from '../store/types';
import type { TimerStore } from './engine';

export const LIVE_TICK_MS = 1000;

export interface LiveClock {
  /** The instant live values are shown at; moves only with the ticker. */
  at(): number;
  subscribe(listener: () => void): () => void;
  store: Pick<TimerStore, 'getState' | 'subscribe'>;
}

export function createLiveClock(
  store: Pick<TimerStore, 'getState' | 'subscribe'>,
  doc: Document | undefined = globalThis.document,
): LiveClock {
  let at = now();
  const listeners = new Set<() => void>();
  let ticker: ReturnType<typeof setInterval> | null = null;
  let stopStore: (() => void) | null = null;
  const visible = () => !doc || doc.visibilityState !== 'hidden';
  const notify = () => listeners.forEach((l) => l());

  const sync = () => {
    const wanted = listeners.size > 0 && visible() && store.getState().timer !== null;
    if (wanted && !ticker) {
      at = now();
      ticker = setInterval(() => {
        at = now();
        notify();
      }, LIVE_TICK_MS);
    } else if (!wanted && ticker) {
      clearInterval(ticker);
      ticker = null;
    }
  };
  const onVisibility = () => {
    sync();
    if (!visible()) return;
    at = now();
    notify();
  };
  const onStore = () => {
    sync();
    // The engine writes the timer every second even while the window is hidden.
    if (visible()) notify();
  };

  return {
    at: () => at,
    store,
    subscribe(listener) {
      listeners.add(listener);
      if (listeners.size === 1) {
        stopStore = store.subscribe(onStore);
        doc?.addEventListener('visibilitychange', onVisibility);
      }
      sync();
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0) {
          stopStore?.();
          stopStore = null;
          doc?.removeEventListener('visibilitychange', onVisibility);
        }
        sync();
      };
    },
  };
}

/**
 * A value computed from the main store at the live clock's instant. `select` must return
 * a primitive or a memoised object: the component re-renders only when the value changes.
 */
export function useLive<T>(clock: LiveClock, select: (s: MainStore, at: number) => T): T {
  const snapshot = useCallback(() => select(clock.store.getState() as MainStore, clock.at()), [clock, select]);
  return useSyncExternalStore(clock.subscribe, snapshot, snapshot);
}
