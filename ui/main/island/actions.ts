// What the island asks of the main window ("island-action"), carried out on the store and the
// timer engine the way the tray's items are.

import { statusOfKind } from '../store/rules';
import type { CountMode } from '../store/types';
import { moveRunningTask, timerFeaturesFor } from '../timer/actions';
import type { TimerEngine, TimerStore } from '../timer/engine';

export type IslandAction =
  | { type: 'toggle' }
  | { type: 'start'; taskId: string }
  | { type: 'review' }
  | { type: 'done' }
  | { type: 'restoreIdle' }
  | { type: 'dismissIdle' }
  | { type: 'mode'; mode: CountMode }
  | { type: 'pin' }
  | { type: 'open'; taskId?: string | null }
  | {
      type: 'create';
      title: string;
      clientId: string | null;
      typeId: string | null;
      programExe: string | null;
      start: boolean;
    };

export interface IslandActionDeps {
  store: TimerStore;
  engine: Pick<TimerEngine, 'start' | 'stop' | 'toggle' | 'lastTask' | 'restoreIdle' | 'dismissIdle'>;
  /** Brings the main window to the front. */
  showMain(): void;
}

export const createdText = (title: string) => `“${title}” criada pela ilha`;

/** Carries out one island action; anything malformed is ignored. */
export function runIslandAction(action: IslandAction, deps: IslandActionDeps): void {
  const { store, engine } = deps;
  const features = timerFeaturesFor(engine as TimerEngine, store);
  switch (action.type) {
    case 'toggle':
      return features.toggle();
    case 'start':
      if (typeof action.taskId === 'string') void engine.toggle(action.taskId);
      return;
    case 'review':
      return moveRunningTask(store, 'review');
    case 'done':
      return features.done();
    case 'restoreIdle':
      return void engine.restoreIdle();
    case 'dismissIdle':
      return void engine.dismissIdle();
    case 'mode':
      return features.setMode(action.mode);
    case 'pin': {
      const s = store.getState();
      return s.setSetting('island.pinned', s.settings['island.pinned'] !== true);
    }
    case 'open':
      deps.showMain();
      if (typeof action.taskId === 'string') store.getState().openTask(action.taskId);
      return;
    case 'create': {
      const title = typeof action.title === 'string' ? action.title.trim() : '';
      if (!title) return;
      const s = store.getState();
      const status = statusOfKind(s.statuses, 'todo') ?? s.statuses[0];
      const id = s.createTask({
        title,
        clientId: action.clientId ?? null,
        typeId: action.typeId ?? null,
        programExe: action.programExe ?? null,
        ...(status ? { statusId: status.id } : {}),
        priority: 1,
      });
      s.showToast(createdText(title));
      if (action.start) void engine.start(id);
      return;
    }
  }
}
