// The main store's records and operations: clients, projects, board columns, task types,
// programs, tags, tasks with their history, recurring tasks, and the window's navigation.
// Records are plain objects with camel-case fields mapped from the columns; every
// operation changes memory first and then queues the SQL that makes the database agree.

import type { DbKind } from '../../shared/db';
import type { TimerState } from '../timer/types';

export type PageId =
  'home' | 'tasks' | 'todos' | 'calendar' | 'notes' | 'reports' | 'projects' | 'clients' | 'settings';

export type SettingsTab =
  | 'general'
  | 'appearance'
  | 'workflow'
  | 'reminders'
  | 'timer'
  | 'island'
  | 'meetings'
  | 'sync'
  | 'data'
  | 'popups'
  | 'shortcuts'
  | 'about';

export type StatusKind = 'todo' | 'doing' | 'review' | 'client' | 'done';
export type CountMode = 'program' | 'focus' | 'all';
export type Priority = 0 | 1 | 2 | 3;

export interface Client {
  id: string;
  name: string;
  color: string;
  archived: boolean;
  createdAt: number;
}

export interface Project {
  id: string;
  name: string;
  clientId: string | null;
  color: string;
  status: 'open' | 'archived';
  createdAt: number;
}

export interface Status {
  id: string;
  name: string;
  color: string;
  position: number;
  kind: StatusKind;
  /** True for every column the user made; the five seed columns (ids "st-…") are not. */
  custom: boolean;
}

export interface TaskType {
  id: string;
  name: string;
  position: number;
}

export interface Program {
  id: string;
  name: string;
  exe: string;
  position: number;
}

export interface Tag {
  id: string;
  name: string;
  color: string;
}

export interface Task {
  id: string;
  title: string;
  typeId: string | null;
  clientId: string | null;
  projectId: string | null;
  statusId: string;
  position: number;
  priority: Priority;
  programExe: string | null;
  countMode: CountMode;
  dueDate: string | null;
  dueTime: string | null;
  estimateMin: number | null;
  tagIds: string[];
  createdAt: number;
  updatedAt: number;
  firstStartedAt: number | null;
  completedAt: number | null;
  archivedAt: number | null;
  source: string | null;
  externalId: string | null;
  recurrenceId: string | null;
  pieceProgram: string | null;
}

export interface StatusChange {
  id: string;
  taskId: string;
  fromStatusId: string | null;
  toStatusId: string;
  fromKind: StatusKind | null;
  toKind: StatusKind;
  isRework: boolean;
  changedAt: number;
}

/** A finished timer run (or a manual entry) of a task. */
export interface Session {
  id: string;
  taskId: string;
  startedAt: number;
  endedAt: number;
  activeMs: number;
  supportMs: number;
  awayMs: number;
  idleMs: number;
  endReason: string | null;
  source: string | null;
  hasClock: boolean;
  program: string | null;
  note: string | null;
  editedAt: number | null;
}

export type RecurrenceRule =
  | { kind: 'weekly'; days: number[]; every: 1 | 2; anchor: string }
  | { kind: 'monthly'; day: number }
  | { kind: 'interval'; every: number };

export interface RecurrenceTemplate {
  title: string;
  typeId: string | null;
  clientId: string | null;
  projectId: string | null;
  programExe: string | null;
  countMode: CountMode;
  priority: Priority;
  estimateMin: number | null;
  tagIds: string[];
  dueTime: string | null;
  checklist: Array<{ text: string; group: string | null }>;
}

export interface Recurrence {
  id: string;
  rule: RecurrenceRule;
  template: RecurrenceTemplate;
  nextDue: string;
  leadDays: number;
  paused: boolean;
  createdAt: number;
}

export interface ToastAction {
  label: string;
  run: () => void;
  /** Ctrl+Z outside text fields runs it too. */
  undo?: boolean;
}

export interface Toast {
  id: number;
  text: string;
  tone: 'info' | 'error';
  action?: ToastAction;
}

export interface ChecklistStats {
  done: number;
  total: number;
}

/** What `moveTask` hands back so the move can be undone. */
export interface MoveUndo {
  taskId: string;
  statusId: string;
  position: number;
  completedAt: number | null;
  updatedAt: number;
  statusChangeId: string | null;
}

/** Fields a caller may give when creating a task; the rest get their defaults. */
export type NewTaskFields = Partial<
  Pick<
    Task,
    | 'title'
    | 'typeId'
    | 'clientId'
    | 'projectId'
    | 'statusId'
    | 'priority'
    | 'programExe'
    | 'countMode'
    | 'dueDate'
    | 'dueTime'
    | 'estimateMin'
    | 'tagIds'
  >
>;

export interface CreateTaskOptions {
  /** A derived id (recurring tasks): nothing is written when the database already has it. */
  id?: string;
  recurrenceId?: string | null;
}

export type TaskPatch = Partial<Omit<Task, 'id' | 'createdAt'>>;

export interface MainState {
  ready: boolean;
  loadError: string | null;
  dbKind: DbKind | null;

  page: PageId;
  settingsTab: SettingsTab;
  /** The id of the element a link asked the settings section to open at, or null (its top). */
  settingsAnchor: string | null;
  /** A task id, 'new' while the creation panel is open, or null. */
  openTaskId: string | null;
  newTaskDefaults: NewTaskFields;
  newTaskOnCreated: ((id: string) => void) | null;
  toast: Toast | null;

  clients: Client[];
  projects: Project[];
  statuses: Status[];
  types: TaskType[];
  programs: Program[];
  tags: Tag[];
  tasks: Task[];
  statusChanges: StatusChange[];
  sessions: Session[];
  checklistStats: Record<string, ChecklistStats>;
  recurrences: Recurrence[];
  /** The running timer; owned by the time-tracking engine. */
  timer: TimerState | null;
  /** Key → parsed JSON value. */
  settings: Record<string, unknown>;
}

export interface MainActions {
  load(): Promise<void>;
  /** An unknown settings section falls back to "general"; "section#id" opens it at that element. */
  setPage(page: PageId, tab?: string): void;

  addClient(name: string, color: string): string;
  updateClient(id: string, patch: Partial<Pick<Client, 'name' | 'color' | 'archived'>>): void;
  deleteClient(id: string): void;
  addProject(fields: { name: string; clientId: string | null; color: string }): string;
  updateProject(id: string, patch: Partial<Pick<Project, 'name' | 'clientId' | 'color' | 'status'>>): void;
  deleteProject(id: string): void;

  updateStatus(id: string, patch: Partial<Pick<Status, 'name' | 'color'>>): void;
  moveStatus(id: string, delta: number): void;
  addStatus(afterId: string): string | null;
  setStatusKind(id: string, kind: StatusKind): void;
  deleteStatus(id: string, targetId: string): void;

  createTask(fields: NewTaskFields, options?: CreateTaskOptions): string;
  patchTask(id: string, patch: TaskPatch): void;
  moveTask(id: string, statusId: string, position: number): MoveUndo | null;
  undoMove(record: MoveUndo): void;
  /** Finishes the task, or reopens it in the column it came from; hands back what undoes it. */
  toggleDone(id: string): MoveUndo | null;
  setPieceProgram(id: string, exe: string | null): void;
  deleteTask(id: string): void;
  duplicateTask(id: string): string | null;

  saveType(name: string, id?: string): string;
  reorderTypes(ids: string[]): void;
  ensureType(name: string): string;
  deleteType(id: string): void;
  saveTag(name: string, color: string, id?: string): string;
  ensureTag(name: string): string;
  deleteTag(id: string): void;
  saveProgram(name: string, exe: string, id?: string): string;
  deleteProgram(id: string): void;
  setSetting(key: string, value: unknown): void;

  openTask(id: string): void;
  newTask(defaults?: NewTaskFields, onCreated?: ((id: string) => void) | null): void;
  closeTask(): void;
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  dismissToast(): void;

  /** "Repetir": a rule made from the task (lead days 0–60, default 3); returns its id. */
  createRecurrence(taskId: string, rule: RecurrenceRule, leadDays?: number): string | null;
  /** A new rule moves the next deadline after the latest one created; lead days just change. */
  updateRecurrence(id: string, change: { rule?: RecurrenceRule; leadDays?: number }): void;
  setRecurrencePaused(id: string, paused: boolean): void;
  /** "Usar esta tarefa como modelo": the task's recurrence takes its fields and checklist. */
  setTemplateFromTask(taskId: string): void;
  /** "Parar de repetir". */
  stopRecurrence(id: string): void;
  /** Creates the occurrences due by today plus their lead days; returns how many. */
  generateRecurring(): number;
  /** The checklist totals of a task, kept by whoever edits its checklist; null when it has none. */
  setChecklistStats(taskId: string, stats: ChecklistStats | null): void;
}

export type MainStore = MainState & MainActions;

// ---- the open task's detail content, loaded when its panel opens ----

export interface TaskNote {
  id: string;
  taskId: string;
  html: string;
  createdAt: number;
  updatedAt: number;
}

export interface ChecklistItem {
  id: string;
  taskId: string;
  text: string;
  done: boolean;
  position: number;
  /** The heading the item sits under, or null. */
  group: string | null;
  createdAt: number;
}

export interface TaskComment {
  id: string;
  taskId: string;
  text: string;
  author: string | null;
  source: 'app' | 'trello';
  createdAt: number;
}

export interface Attachment {
  id: string;
  taskId: string;
  kind: 'file' | 'link';
  name: string;
  /** A path on the computer, a path inside the attachments folder when `stored`, or a URL. */
  target: string;
  stored: boolean;
  size: number | null;
  createdAt: number;
}
