// What the task panel decides without drawing anything: the fields a new task starts with,
// how client and project follow each other, the counting-mode choices, the column history
// as it reads, and the figures of "Resumo".

import { statusOfKind } from '../../store/rules';
import type {
  CountMode,
  NewTaskFields,
  Program,
  Project,
  Session,
  Status,
  StatusChange,
  Task,
  TaskPatch,
} from '../../store/types';

/** The fields both the creation panel and the details edit. */
export type PanelFields = Pick<
  Task,
  | 'statusId'
  | 'priority'
  | 'typeId'
  | 'clientId'
  | 'projectId'
  | 'programExe'
  | 'dueDate'
  | 'dueTime'
  | 'estimateMin'
  | 'tagIds'
> & { countMode: CountMode | null };

/**
 * A new task: no type, client, project, program, deadline, estimate or tags, the first "to
 * do" column and "Média", then whatever the caller asked for. The counting mode stays open
 * until chosen, so that creation applies the default of the settings.
 */
export function newTaskFields(statuses: readonly Status[], defaults: NewTaskFields): PanelFields & { title: string } {
  const base: PanelFields & { title: string } = {
    title: '',
    statusId: (statusOfKind(statuses, 'todo') ?? statuses[0])?.id ?? '',
    priority: 1,
    typeId: null,
    clientId: null,
    projectId: null,
    programExe: null,
    countMode: null,
    dueDate: null,
    dueTime: null,
    estimateMin: null,
    tagIds: [],
  };
  const given = Object.fromEntries(Object.entries(defaults).filter(([, v]) => v !== undefined)) as NewTaskFields;
  return { ...base, ...given, tagIds: [...(given.tagIds ?? [])] };
}

/** Choosing a client drops a project that belongs to another client. */
export function clientChoice(
  clientId: string | null,
  current: { projectId: string | null },
  projects: readonly Project[],
): TaskPatch {
  const project = projects.find((p) => p.id === current.projectId);
  const foreign = !!project?.clientId && project.clientId !== clientId;
  return foreign ? { clientId, projectId: null } : { clientId };
}

/** Choosing a project that has a client brings that client along. */
export function projectChoice(projectId: string | null, projects: readonly Project[]): TaskPatch {
  const owner = projects.find((p) => p.id === projectId)?.clientId;
  return owner ? { projectId, clientId: owner } : { projectId };
}

/** Open projects plus the current one, of the chosen client or of none (any, with no client chosen). */
export function projectOptions(
  projects: readonly Project[],
  clientId: string | null,
  currentId: string | null,
): Project[] {
  return projects.filter(
    (p) =>
      (p.status === 'open' || p.id === currentId) &&
      (clientId === null || p.clientId === null || p.clientId === clientId || p.id === currentId),
  );
}

export interface ModeOption {
  key: string;
  label: string;
  hint?: string;
  patch: { countMode: CountMode; programExe: string | null };
}

/** "Todo o tempo", "Apps de foco", the programs, then the task's own program when it is not listed. */
export function modeOptions(programs: readonly Program[], ownExe: string | null): ModeOption[] {
  const options: ModeOption[] = [
    {
      key: 'all',
      label: 'Todo o tempo',
      hint: 'só a inatividade pausa',
      patch: { countMode: 'all', programExe: null },
    },
    { key: 'focus', label: 'Apps de foco', hint: 'Design, Docs, IA…', patch: { countMode: 'focus', programExe: null } },
    ...programs.map((p) => ({
      key: `exe:${p.exe}`,
      label: p.name,
      patch: { countMode: 'program' as const, programExe: p.exe },
    })),
  ];
  if (ownExe && !programs.some((p) => p.exe === ownExe))
    options.push({ key: `exe:${ownExe}`, label: ownExe, patch: { countMode: 'program', programExe: ownExe } });
  return options;
}

/** The option the fields stand on; a program mode without a program reads as its own label. */
export function currentModeKey(fields: { countMode: CountMode; programExe: string | null }): string {
  if (fields.countMode === 'program') return fields.programExe ? `exe:${fields.programExe}` : 'program';
  return fields.countMode;
}

export interface HistoryRow {
  id: string;
  text: string;
  rework: boolean;
  at: number;
}

/** The task's column changes, newest first, as "{from} → {to}" or "Criada em {status}". */
export function columnHistory(
  taskId: string,
  changes: readonly StatusChange[],
  statuses: readonly Status[],
): HistoryRow[] {
  const name = (id: string | null) => statuses.find((s) => s.id === id)?.name ?? '—';
  const rows = changes
    .map((c, order) => ({ c, order }))
    .filter(({ c }) => c.taskId === taskId)
    // Rows of the same instant keep the order they were made in, reversed with the rest.
    .sort((a, b) => b.c.changedAt - a.c.changedAt || b.order - a.order);
  return rows.map(({ c }) => ({
    id: c.id,
    text:
      c.fromStatusId === null ? `Criada em ${name(c.toStatusId)}` : `${name(c.fromStatusId)} → ${name(c.toStatusId)}`,
    rework: c.isRework,
    at: c.changedAt,
  }));
}

/** Tracked time of a task: what counted (active plus support) and what was in its own program. */
export function trackedTime(taskId: string, sessions: readonly Session[]): { totalMs: number; programMs: number } {
  let totalMs = 0;
  let programMs = 0;
  for (const s of sessions) {
    if (s.taskId !== taskId) continue;
    totalMs += s.activeMs + s.supportMs;
    programMs += s.activeMs;
  }
  return { totalMs, programMs };
}
