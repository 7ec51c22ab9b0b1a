// The stores the notes page reads and edits, handed in by whoever mounts it.

import { createContext, useContext } from 'react';
import type { StoreApi, UseBoundStore } from 'zustand';
import { useStore } from 'zustand';

import type { MainStoreApi } from '../store/store';
import type { MainStore } from '../store/types';
import type { NotebookStore } from './types';

export type NotebookApi = UseBoundStore<StoreApi<NotebookStore>>;

export interface NotesStores {
  notebook: NotebookApi;
  main: MainStoreApi;
}

export const NotesStoresContext = createContext<NotesStores | null>(null);

function stores(): NotesStores {
  const value = useContext(NotesStoresContext);
  if (!value) throw new Error('a página de notas precisa das lojas');
  return value;
}

export function useNotebook<T>(select: (s: NotebookStore) => T): T {
  return useStore(stores().notebook, select);
}

export function useMainState<T>(select: (s: MainStore) => T): T {
  return useStore(stores().main, select);
}

/** The operations, read at the moment of the call. */
export function useNotesActions(): { notebook: () => NotebookStore; main: () => MainStore } {
  const { notebook, main } = stores();
  return { notebook: notebook.getState, main: main.getState };
}
