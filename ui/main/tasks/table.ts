// Tabela's columns and its three-click sort.

import { compareNames } from '../store/names';
import type { Task } from '../store/types';
import { deadlineKey } from './order';

export type ColumnKey =
  | 'title'
  | 'client'
  | 'project'
  | 'type'
  | 'status'
  | 'priority'
  | 'program'
  | 'due'
  | 'estimate'
  | 'tracked'
  | 'reworks'
  | 'clientTime';

export interface TableColumn {
  key: ColumnKey;
  header: string;
  /** Pixels; "Tarefa" takes what the others leave, down to this. */
  width: number;
  numeric: boolean;
}

export const TABLE_COLUMNS: readonly TableColumn[] = [
  { key: 'title', header: 'Tarefa', width: 160, numeric: false },
  { key: 'client', header: 'Cliente', width: 120, numeric: false },
  { key: 'project', header: 'Projeto', width: 140, numeric: false },
  { key: 'type', header: 'Tipo', width: 124, numeric: false },
  { key: 'status', header: 'Status', width: 150, numeric: false },
  { key: 'priority', header: 'Prioridade', width: 104, numeric: false },
  { key: 'program', header: 'Programa', width: 124, numeric: false },
  { key: 'due', header: 'Prazo', width: 150, numeric: false },
  { key: 'estimate', header: 'Estimado', width: 92, numeric: true },
  { key: 'tracked', header: 'Tempo total', width: 96, numeric: true },
  { key: 'reworks', header: 'Refações', width: 84, numeric: true },
  { key: 'clientTime', header: 'Com o cliente', width: 112, numeric: true },
];

export const DEFAULT_TABLE_COLUMNS: readonly ColumnKey[] = [
  'title',
  'client',
  'status',
  'priority',
  'due',
  'estimate',
  'tracked',
  'reworks',
];

const KEYS = new Set<string>(TABLE_COLUMNS.map((c) => c.key));

/** The saved column set, in table order, always with "Tarefa"; the default when unreadable. */
export function visibleColumns(saved: unknown): TableColumn[] {
  const wanted =
    Array.isArray(saved) && saved.some((k) => KEYS.has(k))
      ? new Set<unknown>(saved)
      : new Set<unknown>(DEFAULT_TABLE_COLUMNS);
  return TABLE_COLUMNS.filter((c) => c.key === 'title' || wanted.has(c.key));
}

/** The narrowest the table gets before it scrolls sideways: every column at its width. */
export function tableMinWidth(columns: readonly TableColumn[]): number {
  return columns.reduce((sum, c) => sum + c.width, 0);
}

export interface TableSort {
  key: ColumnKey;
  dir: 'asc' | 'desc';
}

export function readSort(saved: unknown): TableSort | null {
  const s = saved as Partial<TableSort> | null;
  if (!s || typeof s !== 'object' || !KEYS.has(s.key as string) || (s.dir !== 'asc' && s.dir !== 'desc')) return null;
  return { key: s.key as ColumnKey, dir: s.dir };
}

/** Numbers and "Prioridade" start descending, text ascending. */
export function firstDirection(key: ColumnKey): 'asc' | 'desc' {
  return key === 'priority' || TABLE_COLUMNS.find((c) => c.key === key)!.numeric ? 'desc' : 'asc';
}

/** A header click: its first direction, then the reverse, then no sort. */
export function nextSort(current: TableSort | null, key: ColumnKey): TableSort | null {
  const first = firstDirection(key);
  if (current?.key !== key) return { key, dir: first };
  if (current.dir === first) return { key, dir: first === 'asc' ? 'desc' : 'asc' };
  return null;
}

export interface SortLookup {
  typeName(id: string | null): string | undefined;
  clientName(id: string | null): string | undefined;
  projectName(id: string | null): string | undefined;
  statusPosition(id: string): number | undefined;
  endOfDay: string;
  trackedMs(id: string): number;
  reworks(id: string): number;
  clientMs(id: string): number;
}

type SortValue = string | number | null;

/** A task's value under a column; null is a missing value, always sorted last. */
export function sortValue(task: Task, key: ColumnKey, l: SortLookup): SortValue {
  const lower = (s: string | undefined) => (s === undefined ? null : s.toLowerCase());
  switch (key) {
    case 'title':
      return `${l.typeName(task.typeId) ?? ''} ${task.title}`.trim().toLowerCase();
    case 'client':
      return lower(l.clientName(task.clientId));
    case 'project':
      return lower(l.projectName(task.projectId));
    case 'type':
      return lower(l.typeName(task.typeId));
    case 'status':
      return l.statusPosition(task.statusId) ?? 99;
    case 'priority':
      return task.priority;
    case 'program':
      if (task.countMode !== 'program') return `~${task.countMode}`;
      return task.programExe ? task.programExe.toLowerCase() : null;
    case 'due':
      return task.dueDate ? deadlineKey(task, l.endOfDay) : null;
    case 'estimate':
      return task.estimateMin;
    case 'tracked':
      return l.trackedMs(task.id);
    case 'reworks':
      return l.reworks(task.id);
    case 'clientTime':
      return l.clientMs(task.id);
  }
}

function compareValues(a: SortValue, b: SortValue): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return compareNames(String(a), String(b));
}

/**
 * The table's rows. Without a sort, by column and then by position; with one, missing
 * values last whichever the direction, ties by column and position.
 */
export function sortRows(tasks: readonly Task[], sort: TableSort | null, l: SortLookup): Task[] {
  const base = (a: Task, b: Task) =>
    (l.statusPosition(a.statusId) ?? 99) - (l.statusPosition(b.statusId) ?? 99) || a.position - b.position;
  const rows = tasks.map((t) => ({ t, v: sort ? sortValue(t, sort.key, l) : null }));
  const sign = sort?.dir === 'desc' ? -1 : 1;
  rows.sort((a, b) => {
    if (sort) {
      if (a.v === null && b.v !== null) return 1;
      if (b.v === null && a.v !== null) return -1;
      if (a.v !== null && b.v !== null) {
        const c = compareValues(a.v, b.v);
        if (c !== 0) return sign * c;
      }
    }
    return base(a.t, b.t);
  });
  return rows.map((r) => r.t);
}
