// The tray's picture of the timer: the state sent with `tray_update`, and a sender that
// crosses the bridge only when that state changed.

import { effectiveMode } from '../focus';
import type { CountMode, MainState, Task } from '../store/types';
import { programNameOf, shortDuration } from './texts';
import { sessionMs } from './totals';

export interface TrayState {
  running: boolean;
  title: string;
  time: string;
  mode: CountMode;
  programName: string | null;
  lastTask: string | null;
  islandShown: boolean;
  islandPinned: boolean;
}

type TrayInputs = Pick<MainState, 'timer' | 'tasks' | 'programs' | 'settings'>;

/**
 * The tray state of the store. The time is in whole minutes, so a running timer changes
 * the state once a minute, not at every tick.
 */
export function trayStateFor(state: TrayInputs, lastTask: Pick<Task, 'title'> | null): TrayState {
  const islandShown = state.settings['island.enabled'] !== false;
  const islandPinned = state.settings['island.pinned'] === true;
  const timer = state.timer;
  const task = timer ? state.tasks.find((x) => x.id === timer.taskId) : undefined;
  if (!timer || !task)
    return {
      running: false,
      title: '',
      time: '',
      mode: 'all',
      programName: null,
      lastTask: lastTask?.title ?? null,
      islandShown,
      islandPinned,
    };
  return {
    running: true,
    title: task.title,
    time: shortDuration(sessionMs(timer)),
    mode: effectiveMode(task),
    programName: programNameOf(task, state.programs),
    lastTask: lastTask?.title ?? null,
    islandShown,
    islandPinned,
  };
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Sends a tray state unless it is the one sent last. */
export function createTraySender(invoke: Invoke): (state: TrayState) => void {
  let last: string | null = null;
  return (state) => {
    const json = JSON.stringify(state);
    if (json === last) return;
    last = json;
    void invoke('tray_update', { state }).catch((e: unknown) => console.error('tray_update:', e));
  };
}
