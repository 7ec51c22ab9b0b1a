// What the parts of the main store share: its state, the data layer it writes through, and
// the hooks through which other subsystems join its operations.

import type { DataLayer } from '../../shared/db';
import type { MainState, MainStore } from './types';

export type StoreData = Pick<DataLayer, 'getDb' | 'exec' | 'query' | 'queueWrite' | 'runExclusive'>;

/** Derives `focus.categories` and `focus.apps` when the settings have no focus apps yet. */
export type FocusDerivation = (settings: Record<string, unknown>) => Promise<void> | void;

/**
 * Removes a deleted task's attachment folder ("tasks/{id}") and its file records. It runs in
 * the write queue's exclusive turn: it may queue writes but must not wait for them.
 */
export type TaskFilesRemoval = (taskId: string) => Promise<void> | void;

export interface StoreHooks {
  deriveFocus: FocusDerivation;
  removeTaskFiles: TaskFilesRemoval;
}

export const noHooks = (): StoreHooks => ({ deriveFocus: () => undefined, removeTaskFiles: () => undefined });

export interface StoreContext {
  set(partial: Partial<MainState> | ((state: MainStore) => Partial<MainState>)): void;
  get(): MainStore;
  data: StoreData;
  hooks: StoreHooks;
  /** Queues one write job; callers never wait for it. */
  write(job: () => Promise<unknown>): void;
}
