import type { TaskData } from './useTaskData';

export function CalendarView(_: { data: TaskData }) {
  return null;
}
