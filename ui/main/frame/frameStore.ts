// What the frame reads from and asks of the main store. The main store's bound hook
// (`useMainStore`) is such a store as it is: pass it to <Frame store={…}>.

import type { StoreApi } from 'zustand';
import { createStore } from 'zustand/vanilla';

import { settingsPlaceOf } from '../settings/sections';
import type { MainStore } from '../store/types';

export type FrameState = Pick<
  MainStore,
  | 'ready'
  | 'page'
  | 'settingsTab'
  | 'settingsAnchor'
  | 'toast'
  | 'settings'
  | 'clients'
  | 'projects'
  | 'tasks'
  | 'statuses'
  | 'setPage'
  | 'newTask'
  | 'dismissToast'
  | 'setSetting'
>;

export type FrameStoreApi = Pick<StoreApi<FrameState>, 'getState' | 'getInitialState' | 'subscribe'>;

/**
 * Navigation, the toast and settings in memory, for running the frame before the main store
 * is in the app. Never ready: nothing it holds was loaded, so nothing is told to the shell.
 */
export function createInterimFrameStore(): StoreApi<FrameState> {
  return createStore<FrameState>()((set) => ({
    ready: false,
    page: 'home',
    settingsTab: 'general',
    settingsAnchor: null,
    toast: null,
    settings: {},
    clients: [],
    projects: [],
    tasks: [],
    statuses: [],
    setPage: (page, tab) => {
      const { tab: settingsTab, anchor: settingsAnchor } = settingsPlaceOf(tab);
      set({ page, settingsTab, settingsAnchor });
    },
    newTask: () => undefined,
    dismissToast: () => set({ toast: null }),
    setSetting: (key, value) => set((s) => ({ settings: { ...s.settings, [key]: value } })),
  }));
}
