// The task panel: creation and details of a task, on the right of every page.

export { TaskPanel } from './TaskPanel';
export type { PanelSlots } from './TaskDetails';
export { exposeTaskLink, openTaskFromLink, openTaskIn, UNKNOWN_TASK_TEXT, type LinkOptions } from './link';
