// What the tray (and later the island) asks of the running timer, in the frame's shape.

import { statusOfKind } from '../store/rules';
import type { CountMode, StatusKind } from '../store/types';
import type { TimerEngine, TimerStore } from './engine';
import { timerTexts } from './texts';

export interface TimerFeatures {
  /** Pauses the running timer, or resumes the last task when none runs. */
  toggle(): void;
  /** Moves the running task to the finished column. */
  done(): void;
  /** The running task's counting mode; `program` only for a task with a program. */
  setMode(mode: CountMode): void;
}

/** Moves the running task to the column of a kind and says so; the engine's reaction stops it. */
export function moveRunningTask(store: TimerStore, kind: StatusKind): void {
  const s = store.getState();
  const task = s.timer && s.tasks.find((x) => x.id === s.timer!.taskId);
  const status = statusOfKind(s.statuses, kind);
  if (!task || !status || task.statusId === status.id) return;
  s.patchTask(task.id, { statusId: status.id });
  s.showToast(timerTexts.movedTo(task.title, status.name));
}

export function timerFeaturesFor(engine: TimerEngine, store: TimerStore): TimerFeatures {
  return {
    toggle() {
      if (store.getState().timer) {
        engine.stop('manual');
        return;
      }
      const last = engine.lastTask();
      if (last) void engine.start(last.id);
    },
    done: () => moveRunningTask(store, 'done'),
    setMode(mode) {
      const s = store.getState();
      const task = s.timer && s.tasks.find((x) => x.id === s.timer!.taskId);
      if (!task || task.countMode === mode) return;
      if (mode === 'program' && !task.programExe) return;
      s.patchTask(task.id, { countMode: mode });
    },
  };
}
