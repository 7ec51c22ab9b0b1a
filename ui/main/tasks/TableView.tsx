import type { TaskData } from './useTaskData';

export function TableView(_: { data: TaskData; showDone: boolean }) {
  return null;
}
