// Which tasks the page shows: the filter bar's state, kept for the session only, and the
// rule every view applies before drawing anything.

import { create } from 'zustand';

import { queryMatcher } from '../../shared/text-match';
import { addDays } from '../store/days';
import type { Client, Project, Task, TaskType } from '../store/types';
import type { TaskFacts } from '../store';

/** Selects the tasks that have no client, project or type. */
export const NONE = '__none';

export type DueFilter = 'any' | 'overdue' | 'today' | 'week' | 'none';

export interface TaskFilter {
  q: string;
  clientIds: string[];
  projectIds: string[];
  typeIds: string[];
  priorities: number[];
  tagIds: string[];
  due: DueFilter;
}

export const DUE_OPTIONS: ReadonlyArray<{ value: Exclude<DueFilter, 'any'>; label: string }> = [
  { value: 'overdue', label: 'Atrasadas' },
  { value: 'today', label: 'Até hoje' },
  { value: 'week', label: 'Próximos 7 dias' },
  { value: 'none', label: 'Sem prazo' },
];

export const emptyFilter = (): TaskFilter => ({
  q: '',
  clientIds: [],
  projectIds: [],
  typeIds: [],
  priorities: [],
  tagIds: [],
  due: 'any',
});

/** What "Limpar filtros" counts: every selected value, plus one for a deadline filter. */
export function activeFilterCount(f: TaskFilter): number {
  return (
    f.clientIds.length +
    f.projectIds.length +
    f.typeIds.length +
    f.priorities.length +
    f.tagIds.length +
    (f.due === 'any' ? 0 : 1)
  );
}

/** "Limpar filtros" keeps the search text. */
export const clearedFilter = (f: TaskFilter): TaskFilter => ({ ...emptyFilter(), q: f.q });

export interface FilterContext {
  types: readonly TaskType[];
  clients: readonly Client[];
  projects: readonly Project[];
  facts: ReadonlyMap<string, TaskFacts>;
  /** "AAAA-MM-DD" of today. */
  today: string;
}

const listHolds = (list: readonly string[], id: string | null) => list.length === 0 || list.includes(id ?? NONE);

type Names = ReadonlyMap<string | null, string>;
const namesOf = (list: ReadonlyArray<{ id: string; name: string }>): Names => new Map(list.map((x) => [x.id, x.name]));

/**
 * The text the search looks in: the type name, the title, the client and the project, so
 * that a client's name finds its tasks.
 */
function searchText(task: Task, names: { types: Names; clients: Names; projects: Names }): string {
  return [
    names.types.get(task.typeId),
    task.title,
    names.clients.get(task.clientId),
    names.projects.get(task.projectId),
  ].join(' ');
}

/** The filtered tasks, in the order given. */
export function filterTasks(tasks: readonly Task[], f: TaskFilter, ctx: FilterContext): Task[] {
  const q = f.q.trim() ? queryMatcher(f.q) : null;
  const names = { types: namesOf(ctx.types), clients: namesOf(ctx.clients), projects: namesOf(ctx.projects) };
  const weekEnd = addDays(ctx.today, 7);
  return tasks.filter((task) => {
    if (task.archivedAt !== null) return false;
    if (!listHolds(f.clientIds, task.clientId)) return false;
    if (!listHolds(f.projectIds, task.projectId)) return false;
    if (!listHolds(f.typeIds, task.typeId)) return false;
    if (f.priorities.length && !f.priorities.includes(task.priority)) return false;
    if (f.tagIds.length && !task.tagIds.some((id) => f.tagIds.includes(id))) return false;
    switch (f.due) {
      case 'none':
        if (task.dueDate) return false;
        break;
      case 'overdue':
        if (!ctx.facts.get(task.id)?.overdue) return false;
        break;
      case 'today':
        if (!task.dueDate || task.dueDate > ctx.today) return false;
        break;
      case 'week':
        if (!task.dueDate || task.dueDate > weekEnd) return false;
        break;
    }
    return !q || q(searchText(task, names));
  });
}

/** Projects the project filter offers. */
export const openProjects = (projects: readonly Project[]) => projects.filter((p) => p.status === 'open');

/** Toggles a value in a list filter. */
export function toggled<T>(list: readonly T[], value: T): T[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

interface FilterStore {
  filter: TaskFilter;
  setFilter(change: Partial<TaskFilter>): void;
  clear(): void;
}

/** The filter bar's state: the same for every view, forgotten when the app closes. */
export const useTaskFilter = create<FilterStore>()((set) => ({
  filter: emptyFilter(),
  setFilter: (change) => set((s) => ({ filter: { ...s.filter, ...change } })),
  clear: () => set((s) => ({ filter: clearedFilter(s.filter) })),
}));
