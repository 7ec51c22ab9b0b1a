// The stores the panel reads and edits, handed in by whoever mounts it (the document's
// own stores in the window, stores on a test database in the tests).

import { createContext, useContext } from 'react';
import { useStore } from 'zustand';

import type { DetailsStore, DetailsStoreApi } from '../../store/details';
import type { MainStoreApi } from '../../store/store';
import type { MainStore } from '../../store/types';

export interface PanelStores {
  main: MainStoreApi;
  details: DetailsStoreApi;
}

export const PanelStoresContext = createContext<PanelStores | null>(null);

function stores(): PanelStores {
  const value = useContext(PanelStoresContext);
  if (!value) throw new Error('o painel da tarefa precisa das lojas');
  return value;
}

export function useMain<T>(select: (s: MainStore) => T): T {
  return useStore(stores().main, select);
}

export function useDetails<T>(select: (s: DetailsStore) => T): T {
  return useStore(stores().details, select);
}

/** The operations, read at the moment of the call. */
export function useActions(): { main: () => MainStore; details: () => DetailsStore } {
  const { main, details } = stores();
  return { main: main.getState, details: details.getState };
}
