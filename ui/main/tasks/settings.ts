// The task page's saved view settings: their keys, and how a stored value is read back.

import type { ListGrouping } from './order';

export type TaskView = 'kanban' | 'list' | 'table' | 'calendar';

export const VIEW_KEY = 'tasks.view';
export const LIST_GROUP_KEY = 'tasks.listGroup';
export const SHOW_DONE_KEY = 'tasks.showDone';
export const TABLE_COLS_KEY = 'tasks.tableCols';
export const TABLE_SORT_KEY = 'tasks.tableSort';
export const COLLAPSED_KEY = 'kanban.collapsed';

export const VIEWS: ReadonlyArray<{ value: TaskView; label: string }> = [
  { value: 'kanban', label: 'Kanban' },
  { value: 'list', label: 'Lista' },
  { value: 'table', label: 'Tabela' },
  { value: 'calendar', label: 'Calendário' },
];

export const GROUPINGS: ReadonlyArray<{ value: ListGrouping; label: string }> = [
  { value: 'status', label: 'Status' },
  { value: 'client', label: 'Cliente' },
  { value: 'project', label: 'Projeto' },
];

export function readView(value: unknown): TaskView {
  return VIEWS.some((v) => v.value === value) ? (value as TaskView) : 'kanban';
}

export function readGrouping(value: unknown): ListGrouping {
  return GROUPINGS.some((g) => g.value === value) ? (value as ListGrouping) : 'status';
}

export function readCollapsed(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}
