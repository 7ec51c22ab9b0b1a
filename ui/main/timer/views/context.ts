// What the timer's views need, handed in once: the main store, the engine's toggle, the
// data layer for the history reads and the live clock they share.

import { createContext, useContext } from 'react';

import type { DataLayer } from '../../../shared/db';
import type { MainStore } from '../../store/types';
import type { TimerEngine, TimerStore } from '../engine';
import { useLive, type LiveClock } from '../live';
import type { OpenDialog } from './ManualDialogs';

export interface TimerViewDeps {
  store: TimerStore;
  engine: Pick<TimerEngine, 'toggle'>;
  data: Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;
  clock: LiveClock;
  /** The wall clock the manual-time dialogs read; the shared one unless told. */
  now?: () => number;
}

export const TimerViewContext = createContext<TimerViewDeps | null>(null);

export function useTimerDeps(): TimerViewDeps {
  const deps = useContext(TimerViewContext);
  if (!deps) throw new Error('as peças do cronômetro precisam das suas dependências');
  return deps;
}

/** A live value of the main store at the shared clock's instant. */
export function useLiveValue<T>(select: (s: MainStore, at: number) => T): T {
  return useLive(useTimerDeps().clock, select);
}

/** Opens one of the manual-time dialogs. */
export const DialogContext = createContext<(d: OpenDialog) => void>(() => undefined);

export function useOpenDialog(): (d: OpenDialog) => void {
  return useContext(DialogContext);
}
