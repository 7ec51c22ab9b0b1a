// Places on the task views that later parts of the app fill: the tracked time of each
// task, the timer's start/pause button and live time, and the timer's context-menu entries.

import type { ComponentType } from 'react';
import { create } from 'zustand';

import type { MenuEntry } from '../menu';
import { useMainStore } from '../store';
import type { MainState, Session, Task } from '../store/types';

type SessionsSource = (state: Pick<MainState, 'sessions'>) => ReadonlyMap<string, number>;

/** Finished sessions only: active plus support time, per task. */
export function trackedFromSessions(sessions: readonly Session[]): Map<string, number> {
  const byTask = new Map<string, number>();
  for (const s of sessions) byTask.set(s.taskId, (byTask.get(s.taskId) ?? 0) + s.activeMs + s.supportMs);
  return byTask;
}

let lastSessions: readonly Session[] | null = null;
let lastTracked: Map<string, number> = new Map();
const sessionsOnly: SessionsSource = ({ sessions }) => {
  if (sessions !== lastSessions) {
    lastSessions = sessions;
    lastTracked = trackedFromSessions(sessions);
  }
  return lastTracked;
};

export interface TimerSlotProps {
  task: Task;
  /** Where it sits: a Kanban card, a Lista row or a Tabela row. */
  where: 'card' | 'row' | 'table';
  done: boolean;
}

export interface TaskViewSlots {
  /**
   * A hook: total tracked milliseconds per task, the same map while the figures stay.
   * Set once before the views first render, as hooks must keep their order.
   */
  useTracked: () => ReadonlyMap<string, number>;
  /** The start/pause button and the live time. */
  timer: ComponentType<TimerSlotProps> | null;
  /** Entries put first in the task context menu ("Iniciar cronômetro", "Adicionar tempo…"). */
  menuEntries: ((task: Task) => MenuEntry[]) | null;
}

export const useTaskViewSlots = create<TaskViewSlots>()(() => ({
  useTracked: () => useMainStore(sessionsOnly),
  timer: null,
  menuEntries: null,
}));

/** Fills some of the slots; the others keep what they had. */
export function setTaskViewSlots(slots: Partial<TaskViewSlots>): void {
  useTaskViewSlots.setState(slots);
}
