// Test support: tasks and columns with only the fields a case cares about.

import type { Session, Status, Task } from '../main/store/types';

let seq = 0;

export function task(fields: Partial<Task> = {}): Task {
  seq += 1;
  return {
    id: `t${seq}`,
    title: `Tarefa ${seq}`,
    typeId: null,
    clientId: null,
    projectId: null,
    statusId: 'st-todo',
    position: 0,
    priority: 1,
    programExe: null,
    countMode: 'all',
    dueDate: null,
    dueTime: null,
    estimateMin: null,
    tagIds: [],
    createdAt: 0,
    updatedAt: 0,
    firstStartedAt: null,
    completedAt: null,
    archivedAt: null,
    source: null,
    externalId: null,
    recurrenceId: null,
    pieceProgram: null,
    ...fields,
  };
}

export const STATUSES: Status[] = [
  { id: 'st-todo', name: 'Iniciar', color: '#8b8d98', position: 0, kind: 'todo', custom: false },
  { id: 'st-doing', name: 'Em Desenvolvimento', color: '#3b9eff', position: 1, kind: 'doing', custom: false },
  { id: 'st-review', name: 'Em Revisão', color: '#f5b83d', position: 2, kind: 'review', custom: false },
  { id: 'st-client', name: 'Cliente', color: '#a374e0', position: 3, kind: 'client', custom: false },
  { id: 'st-done', name: 'Concluído', color: '#4cb877', position: 4, kind: 'done', custom: false },
];

/** A finished session of a task; manual entries have `source` "manual" and no end reason. */
export function session(fields: Partial<Session> & { taskId: string; manual?: boolean }): Session {
  seq += 1;
  const { manual = false, ...rest } = fields;
  return {
    id: `s${seq}`,
    startedAt: 0,
    endedAt: 1,
    activeMs: 0,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: manual ? null : 'manual',
    source: manual ? 'manual' : null,
    hasClock: true,
    program: null,
    note: null,
    editedAt: null,
    ...rest,
  };
}
