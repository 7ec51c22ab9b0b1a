// The focus host over the main store: what the store's load and the settings page hand to
// this folder.

import type { MainStore } from '../store/types';
import type { FocusDb, FocusHost } from './types';

type StoreSurface = Pick<MainStore, 'settings' | 'tasks' | 'programs' | 'setSetting' | 'showToast' | 'setPieceProgram'>;

/** A host that reads the store's current state at every call. `db` is the document's data layer. */
export function focusHostFrom(getState: () => StoreSurface, db: FocusDb): FocusHost {
  return {
    settings: () => getState().settings,
    setSetting: (key, value) => getState().setSetting(key, value),
    showToast: (text, tone, action) => getState().showToast(text, tone, action),
    tasks: () => getState().tasks,
    programs: () => getState().programs,
    setPieceProgram: (id, value) => getState().setPieceProgram(id, value),
    db,
  };
}
