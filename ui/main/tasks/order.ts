// The order tasks are shown in: Kanban columns, Lista groups and rows, and where a dropped
// card lands between its new neighbours.

import { deadlineKey } from '../store/facts';
import { compareNames } from '../store/names';
import type { Client, Project, Status, Task } from '../store/types';

export { deadlineKey };

/** A column's tasks by position; in a done column, ties go to the most recently finished. */
export function columnOrder(tasks: readonly Task[], kind: Status['kind']): Task[] {
  const sorted = [...tasks];
  sorted.sort((a, b) => a.position - b.position || (kind === 'done' ? (b.completedAt ?? 0) - (a.completedAt ?? 0) : 0));
  return sorted;
}

/** The tasks of each column, in board order; tasks of a missing column are left out. */
export function tasksByColumn(tasks: readonly Task[], statuses: readonly Status[]): Map<string, Task[]> {
  const byColumn = new Map<string, Task[]>(statuses.map((s) => [s.id, []]));
  for (const t of tasks) byColumn.get(t.statusId)?.push(t);
  for (const s of statuses) byColumn.set(s.id, columnOrder(byColumn.get(s.id)!, s.kind));
  return byColumn;
}

/**
 * The position of a task dropped at `index` of a column's displayed list (the list
 * without the task itself): between two neighbours their midpoint, under the last one
 * its position + 1, above the first one its position − 1, alone 0.
 */
export function dropPosition(list: readonly Pick<Task, 'position'>[], index: number): number {
  const above = list[index - 1];
  const below = list[index];
  if (above && below) return (above.position + below.position) / 2;
  if (above) return above.position + 1;
  if (below) return below.position - 1;
  return 0;
}

export interface DropPlan {
  statusId: string;
  position: number;
}

/**
 * What a drop does: null when the card lands where it was. `fromList` and `toList` are the
 * displayed lists of the old and new column, both still holding the card where it was.
 */
export function planDrop(
  taskId: string,
  from: { statusId: string; list: readonly Task[] },
  to: { statusId: string; list: readonly Task[] },
  index: number,
): DropPlan | null {
  const oldIndex = from.list.findIndex((t) => t.id === taskId);
  const others = to.list.filter((t) => t.id !== taskId);
  const at = Math.max(0, Math.min(index, others.length));
  if (from.statusId === to.statusId && at === oldIndex) return null;
  return { statusId: to.statusId, position: dropPosition(others, at) };
}

/** Lista's order inside a group: open first, then priority, deadline and position. */
export function listOrder(tasks: readonly Task[], doneIds: ReadonlySet<string>, endOfDay: string): Task[] {
  const keyed = tasks.map((t) => ({ t, done: doneIds.has(t.statusId), key: deadlineKey(t, endOfDay) }));
  keyed.sort(
    (a, b) =>
      Number(a.done) - Number(b.done) ||
      b.t.priority - a.t.priority ||
      (a.key < b.key ? -1 : a.key > b.key ? 1 : 0) ||
      a.t.position - b.t.position,
  );
  return keyed.map((k) => k.t);
}

export type ListGrouping = 'status' | 'client' | 'project';

export interface ListGroup {
  /** A status, client or project id; `null` for "Sem cliente" and "Sem projeto". */
  id: string | null;
  name: string;
  color: string | null;
  tasks: Task[];
  /** What "+" gives the creation panel. */
  defaults: { statusId?: string; clientId?: string | null; projectId?: string | null };
}

export interface GroupSource {
  statuses: readonly Status[];
  clients: readonly Client[];
  projects: readonly Project[];
  showDone: boolean;
  endOfDay: string;
}

/**
 * Lista's groups. By status, every column (done ones only with "Concluídas"), empty ones
 * too; by client or project, those that have tasks in Portuguese order, then the group
 * without one, which also takes tasks whose client or project no longer exists.
 */
export function listGroups(tasks: readonly Task[], by: ListGrouping, src: GroupSource): ListGroup[] {
  const doneIds = new Set(src.statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  const order = (list: Task[]) => listOrder(list, doneIds, src.endOfDay);
  const bucket = (keyOf: (t: Task) => string | null) => {
    const map = new Map<string | null, Task[]>();
    for (const t of tasks) {
      const key = keyOf(t);
      const list = map.get(key);
      if (list) list.push(t);
      else map.set(key, [t]);
    }
    return map;
  };

  if (by === 'status') {
    const map = bucket((t) => t.statusId);
    return src.statuses
      .filter((s) => src.showDone || s.kind !== 'done')
      .map((s) => ({
        id: s.id,
        name: s.name,
        color: s.color,
        tasks: order(map.get(s.id) ?? []),
        defaults: { statusId: s.id },
      }));
  }

  const records: ReadonlyArray<Client | Project> = by === 'client' ? src.clients : src.projects;
  const known = new Map(records.map((r) => [r.id, r]));
  const map = bucket((t) => {
    const id = by === 'client' ? t.clientId : t.projectId;
    return id && known.has(id) ? id : null;
  });
  const groups: ListGroup[] = [];
  const named = [...map.keys()].filter((k): k is string => k !== null).map((id) => known.get(id)!);
  named.sort((a, b) => compareNames(a.name, b.name));
  for (const r of named) {
    const defaults =
      by === 'client' ? { clientId: r.id } : { projectId: r.id, clientId: (r as Project).clientId ?? null };
    groups.push({ id: r.id, name: r.name, color: r.color || null, tasks: order(map.get(r.id)!), defaults });
  }
  const rest = map.get(null);
  if (rest)
    groups.push({
      id: null,
      name: by === 'client' ? 'Sem cliente' : 'Sem projeto',
      color: null,
      tasks: order(rest),
      defaults: {},
    });
  return groups;
}
