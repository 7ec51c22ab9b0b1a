// The task page and the task context menu: the surface the rest of the window uses.

import { useMainStore } from '../store';
import { openTaskMenu } from './taskMenu';

export { TasksPage } from './TasksPage';
export { TimerSlot } from './bits';
export { setTaskViewSlots, type TaskViewSlots, type TimerSlotProps } from './slots';

/** The frame's right click on a task, wherever it is drawn. */
export function onTaskContextMenu(taskId: string, at: { x: number; y: number }): void {
  openTaskMenu(useMainStore.getState, taskId, at);
}
