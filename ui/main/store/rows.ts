// Rows to records and records to statement parameters. Every numeric column goes through
// `num` and every 0/1 column through `bool`, so values that arrive as numeric text read right.

import { bool, num, type Row } from '../../shared/db';
import type {
  Client,
  CountMode,
  Priority,
  Program,
  Project,
  Recurrence,
  RecurrenceRule,
  RecurrenceTemplate,
  Session,
  Status,
  StatusChange,
  StatusKind,
  Tag,
  Task,
  TaskType,
} from './types';

const text = (v: unknown): string => (v == null ? '' : String(v));
const textOrNull = (v: unknown): string | null => (v == null ? null : String(v));

export function toClient(r: Row): Client {
  return {
    id: text(r.id),
    name: text(r.name),
    color: text(r.color),
    archived: bool(r.archived),
    createdAt: num(r.created_at) ?? 0,
  };
}

export function toProject(r: Row): Project {
  return {
    id: text(r.id),
    name: text(r.name),
    clientId: textOrNull(r.client_id),
    color: text(r.color),
    status: r.status === 'archived' ? 'archived' : 'open',
    createdAt: num(r.created_at) ?? 0,
  };
}

/** The five seed columns have ids beginning with "st-"; every other column is the user's. */
export const isCustomStatusId = (id: string) => !id.startsWith('st-');

export function toStatus(r: Row): Status {
  const id = text(r.id);
  return {
    id,
    name: text(r.name),
    color: text(r.color),
    position: num(r.position) ?? 0,
    kind: text(r.kind) as StatusKind,
    custom: isCustomStatusId(id),
  };
}

export function toType(r: Row): TaskType {
  return { id: text(r.id), name: text(r.name), position: num(r.position) ?? 0 };
}

export function toProgram(r: Row): Program {
  return { id: text(r.id), name: text(r.name), exe: text(r.exe), position: num(r.position) ?? 0 };
}

export function toTag(r: Row): Tag {
  return { id: text(r.id), name: text(r.name), color: text(r.color) };
}

const COUNT_MODES: readonly string[] = ['program', 'focus', 'all'];

export function toTask(r: Row, tagIds: string[]): Task {
  const programExe = textOrNull(r.program_exe);
  // Rows written before counting modes existed, or by another version, fall back to what
  // the task's program says.
  const countMode = (
    COUNT_MODES.includes(text(r.count_mode)) ? r.count_mode : programExe ? 'program' : 'all'
  ) as CountMode;
  return {
    id: text(r.id),
    title: text(r.title),
    typeId: textOrNull(r.type_id),
    clientId: textOrNull(r.client_id),
    projectId: textOrNull(r.project_id),
    statusId: text(r.status_id),
    position: num(r.position) ?? 0,
    priority: (num(r.priority) ?? 1) as Priority,
    programExe,
    countMode,
    dueDate: textOrNull(r.due_date),
    dueTime: r.due_time ? String(r.due_time) : null,
    estimateMin: num(r.estimate_min),
    tagIds,
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
    firstStartedAt: num(r.first_started_at),
    completedAt: num(r.completed_at),
    archivedAt: num(r.archived_at),
    source: textOrNull(r.source),
    externalId: textOrNull(r.external_id),
    recurrenceId: textOrNull(r.recurrence_id),
    pieceProgram: textOrNull(r.piece_program),
  };
}

export function toStatusChange(r: Row): StatusChange {
  return {
    id: text(r.id),
    taskId: text(r.task_id),
    fromStatusId: textOrNull(r.from_status_id),
    toStatusId: text(r.to_status_id),
    fromKind: textOrNull(r.from_kind) as StatusKind | null,
    toKind: text(r.to_kind) as StatusKind,
    isRework: bool(r.is_rework),
    changedAt: num(r.changed_at) ?? 0,
  };
}

export function toSession(r: Row): Session {
  return {
    id: text(r.id),
    taskId: text(r.task_id),
    startedAt: num(r.started_at) ?? 0,
    endedAt: num(r.ended_at) ?? 0,
    activeMs: num(r.active_ms) ?? 0,
    supportMs: num(r.support_ms) ?? 0,
    awayMs: num(r.away_ms) ?? 0,
    idleMs: num(r.idle_ms) ?? 0,
    endReason: textOrNull(r.end_reason),
    source: textOrNull(r.source),
    hasClock: r.has_clock == null ? true : bool(r.has_clock),
    program: textOrNull(r.program),
    note: textOrNull(r.note),
    editedAt: num(r.edited_at),
  };
}

function parseObject(json: unknown): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text(json));
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** A template with every field present, whatever an older writer left out. */
export function completeTemplate(t: Partial<RecurrenceTemplate>): RecurrenceTemplate {
  return {
    title: t.title ?? '',
    typeId: t.typeId ?? null,
    clientId: t.clientId ?? null,
    projectId: t.projectId ?? null,
    programExe: t.programExe ?? null,
    countMode: t.countMode ?? (t.programExe ? 'program' : 'all'),
    priority: t.priority ?? 1,
    estimateMin: t.estimateMin ?? null,
    tagIds: Array.isArray(t.tagIds) ? t.tagIds : [],
    dueTime: t.dueTime || null,
    checklist: Array.isArray(t.checklist) ? t.checklist : [],
  };
}

/** Null when the rule or the template is not readable JSON: such a row is left out. */
export function toRecurrence(r: Row): Recurrence | null {
  const rule = parseObject(r.rule);
  const template = parseObject(r.template);
  if (!rule || !template) return null;
  return {
    id: text(r.id),
    rule: rule as unknown as RecurrenceRule,
    template: completeTemplate(template as Partial<RecurrenceTemplate>),
    nextDue: text(r.next_due),
    leadDays: num(r.lead_days) ?? 3,
    paused: bool(r.paused),
    createdAt: num(r.created_at) ?? 0,
  };
}

/** Settings rows as key → parsed value; a value that is not JSON is skipped. */
export function toSettings(rows: Row[]): Record<string, unknown> {
  const settings: Record<string, unknown> = {};
  for (const r of rows) {
    try {
      settings[text(r.key)] = JSON.parse(text(r.value));
    } catch {
      // An unreadable value reads as absent: the key's default applies.
    }
  }
  return settings;
}

// ---- statements ----

const TASK_FIELDS: ReadonlyArray<[column: string, read: (t: Task) => unknown]> = [
  ['id', (t) => t.id],
  ['title', (t) => t.title],
  ['type_id', (t) => t.typeId],
  ['client_id', (t) => t.clientId],
  ['project_id', (t) => t.projectId],
  ['status_id', (t) => t.statusId],
  ['position', (t) => t.position],
  ['priority', (t) => t.priority],
  ['program_exe', (t) => t.programExe],
  ['due_date', (t) => t.dueDate],
  ['estimate_min', (t) => t.estimateMin],
  ['created_at', (t) => t.createdAt],
  ['updated_at', (t) => t.updatedAt],
  ['first_started_at', (t) => t.firstStartedAt],
  ['completed_at', (t) => t.completedAt],
  ['archived_at', (t) => t.archivedAt],
  ['recurrence_id', (t) => t.recurrenceId],
  ['source', (t) => t.source],
  ['external_id', (t) => t.externalId],
  ['count_mode', (t) => t.countMode],
  ['piece_program', (t) => t.pieceProgram],
  ['due_time', (t) => t.dueTime],
];

export const TASK_INSERT = `INSERT INTO tasks (${TASK_FIELDS.map(([c]) => c).join(', ')}) VALUES (${TASK_FIELDS.map(
  (_, i) => `$${i + 1}`,
).join(', ')})`;

export const TASK_UPDATE = `UPDATE tasks SET ${TASK_FIELDS.slice(1)
  .map(([c], i) => `${c} = $${i + 2}`)
  .join(', ')} WHERE id = $1`;

export const taskParams = (t: Task): unknown[] => TASK_FIELDS.map(([, read]) => read(t));

export const STATUS_CHANGE_INSERT =
  'INSERT INTO status_changes (id, task_id, from_status_id, to_status_id, from_kind, to_kind, is_rework, changed_at) ' +
  'VALUES ($1, $2, $3, $4, $5, $6, $7, $8)';

export const statusChangeParams = (c: StatusChange): unknown[] => [
  c.id,
  c.taskId,
  c.fromStatusId,
  c.toStatusId,
  c.fromKind,
  c.toKind,
  c.isRework,
  c.changedAt,
];

// Never INSERT OR REPLACE here: the change-log triggers rely on an update of the row.
export const SETTING_UPSERT =
  'INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value';
