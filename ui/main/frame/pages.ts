// The window's pages: their order, names and sidebar counters.

import type { Client, PageId, Project, Status, Task } from '../store/types';

export const PAGES: ReadonlyArray<{ id: PageId; label: string }> = [
  { id: 'home', label: 'Início' },
  { id: 'tasks', label: 'Tarefas' },
  { id: 'todos', label: 'To-dos' },
  { id: 'calendar', label: 'Calendário' },
  { id: 'notes', label: 'Notas' },
  { id: 'reports', label: 'Relatórios' },
  { id: 'projects', label: 'Projetos' },
  { id: 'clients', label: 'Clientes' },
  { id: 'settings', label: 'Configurações' },
];

export function pageLabel(id: PageId): string {
  return PAGES.find((p) => p.id === id)!.label;
}

/** Counters beside the sidebar entries; an absent one is not shown. */
export interface SidebarCounts {
  tasks?: number;
  /** To-dos not done, due today or earlier. */
  todos?: number;
  /** Notebook notes. */
  notes?: number;
  projects?: number;
  clients?: number;
}

/** The counters that come from the main store's records. */
export function storeCounts(records: {
  tasks: readonly Task[];
  statuses: readonly Status[];
  projects: readonly Project[];
  clients: readonly Client[];
}): Required<Pick<SidebarCounts, 'tasks' | 'projects' | 'clients'>> {
  const doneStatuses = new Set(records.statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  return {
    tasks: records.tasks.filter((t) => t.archivedAt === null && !doneStatuses.has(t.statusId)).length,
    projects: records.projects.filter((p) => p.status === 'open').length,
    clients: records.clients.length,
  };
}

/** What shows beside an entry: the number, nothing for an absent one, nothing for a zero that hides. */
export function counterText(page: PageId, counts: SidebarCounts): string | null {
  const n = (counts as Record<string, number | undefined>)[page];
  if (n === undefined) return null;
  if (n === 0 && (page === 'todos' || page === 'notes')) return null;
  return String(n);
}
