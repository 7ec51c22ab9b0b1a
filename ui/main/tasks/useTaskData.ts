// What every view of the page reads from the main store, computed once per change.

import { useEffect, useMemo, useState } from 'react';

import { now } from '../../shared/clock';
import { today } from '../../shared/format';
import { useMainStore } from '../store';
import { createFactsSelector, endOfDay as endOfDayOf, type TaskFacts } from '../store/facts';
import type { Client, Project, Status, Tag, Task, TaskType } from '../store/types';
import { filterTasks, useTaskFilter } from './filters';
import { useTaskViewSlots } from './slots';

/** The current instant, moved on every minute so that deadlines turn overdue on screen. */
export function useMinute(): number {
  const [at, setAt] = useState(() => now());
  useEffect(() => {
    const id = setInterval(() => setAt(now()), 60_000);
    return () => clearInterval(id);
  }, []);
  return at;
}

export interface TaskData {
  /** The tasks every view shows (before a view's own "Concluídas" rule). */
  filtered: Task[];
  facts: ReadonlyMap<string, TaskFacts>;
  tracked: ReadonlyMap<string, number>;
  statuses: Status[];
  statusById: Map<string, Status>;
  doneIds: Set<string>;
  clientById: Map<string, Client>;
  projectById: Map<string, Project>;
  typeById: Map<string, TaskType>;
  tagById: Map<string, Tag>;
  endOfDay: string;
  today: string;
}

const factsOf = createFactsSelector();

export function useTaskData(): TaskData {
  const tasks = useMainStore((s) => s.tasks);
  const statuses = useMainStore((s) => s.statuses);
  const statusChanges = useMainStore((s) => s.statusChanges);
  const settings = useMainStore((s) => s.settings);
  const clients = useMainStore((s) => s.clients);
  const projects = useMainStore((s) => s.projects);
  const types = useMainStore((s) => s.types);
  const tags = useMainStore((s) => s.tags);
  const useTracked = useTaskViewSlots((s) => s.useTracked);
  const tracked = useTracked();
  const filter = useTaskFilter((s) => s.filter);
  const at = useMinute();
  const day = today();

  const facts = useMemo(
    () => factsOf({ tasks, statuses, statusChanges, settings }, at),
    [tasks, statuses, statusChanges, settings, at],
  );
  const filtered = useMemo(
    () => filterTasks(tasks, filter, { types, clients, projects, facts, today: day }),
    [tasks, filter, types, clients, projects, facts, day],
  );
  const lookups = useMemo(
    () => ({
      statusById: new Map(statuses.map((s) => [s.id, s])),
      doneIds: new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id)),
      clientById: new Map(clients.map((c) => [c.id, c])),
      projectById: new Map(projects.map((p) => [p.id, p])),
      typeById: new Map(types.map((t) => [t.id, t])),
      tagById: new Map(tags.map((t) => [t.id, t])),
    }),
    [statuses, clients, projects, types, tags],
  );
  const eod = endOfDayOf(settings);
  return useMemo(
    () => ({ filtered, facts, tracked, statuses, ...lookups, endOfDay: eod, today: day }),
    [filtered, facts, tracked, statuses, lookups, eod, day],
  );
}

/** "{type} · {title}", or the title alone. */
export function typedTitle(
  task: Task,
  typeById: ReadonlyMap<string, TaskType>,
): { type: string | null; title: string } {
  const type = task.typeId ? (typeById.get(task.typeId)?.name ?? null) : null;
  return { type, title: task.title };
}
