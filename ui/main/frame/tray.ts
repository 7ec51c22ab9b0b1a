// The main window's answers to the tray menu ("tray" event ids). Items whose feature is not
// in the app yet bring the window up at the page where that feature will live.

import type { CountMode } from '../store/types';
import type { FrameState } from './frameStore';

export interface TrayFeatures {
  /** The running timer (time tracking): pause or resume, finish the task, counting mode. */
  timer?: { toggle(): void; done(): void; setMode(mode: CountMode): void };
  /** Puts the focus in the to-do input. */
  focusTodoInput?(): void;
  /** Brings the island back to its place. */
  recenterIsland?(): void;
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

const MODES: readonly string[] = ['all', 'focus', 'program'] satisfies CountMode[];

export function handleTrayId(id: string, state: FrameState, features: TrayFeatures, invoke: Invoke): void {
  const showAt = (page: 'tasks' | 'todos' | 'settings', tab?: string) => {
    void invoke('show_main').catch(() => undefined);
    state.setPage(page, tab);
  };
  const islandEnabled = state.settings['island.enabled'] !== false;

  if (id.startsWith('mode:')) {
    const mode = id.slice('mode:'.length);
    if (!MODES.includes(mode)) return;
    if (features.timer) features.timer.setMode(mode as CountMode);
    else showAt('tasks');
    return;
  }
  switch (id) {
    case 'toggle':
    case 'done':
      if (features.timer) features.timer[id]();
      else showAt('tasks');
      return;
    case 'new':
      state.setPage('tasks');
      state.newTask();
      return;
    case 'new-todo':
      if (features.focusTodoInput) features.focusTodoInput();
      else state.setPage('todos');
      return;
    case 'island':
      state.setSetting('island.enabled', !islandEnabled);
      return;
    case 'pin':
      state.setSetting('island.pinned', state.settings['island.pinned'] !== true);
      return;
    case 'recenter':
      if (!islandEnabled) state.setSetting('island.enabled', true);
      if (features.recenterIsland) features.recenterIsland();
      else showAt('settings', 'island');
      return;
    case 'settings':
      state.setPage('settings');
      return;
  }
}
