// The shapes the activity classification works with: the focus configuration kept in
// settings, the sample that arrives every second, the stored window-flow rows, and the
// small surface of the main store this folder needs (so it does not depend on the store's
// module).

import type { DataLayer } from '../../shared/db';
import type { Program, Task, ToastAction } from '../store/types';

export interface FocusCategory {
  id: string;
  name: string;
  color: string;
}

export interface FocusApp {
  id: string;
  name: string;
  categoryId: string;
  icon: string;
  /** Whole executable names, alternatives separated by "|". */
  exe: string;
  /** Substrings of a browser tab title, alternatives separated by "|". */
  title: string;
}

/** `flow.aliases`: name key → the name as typed and the name it now goes by. */
export type FocusAliases = Record<string, { from: string; to: string }>;

/** One reading of the foreground window ("focus-tick", `focus_now`). */
export interface ActivitySample {
  exe: string | null;
  title: string | null;
  isSelf: boolean;
  isIsland: boolean;
  idleMs: number;
}

export interface Classification {
  exe: string | null;
  label: string;
  app: FocusApp | null;
  /** A category id, `main` for the task's own program, or empty. */
  category: string;
}

/** What classification needs of a task. */
export type FocusTask = Pick<Task, 'id' | 'programExe' | 'countMode' | 'completedAt' | 'pieceProgram'>;

export type ProgramRef = Pick<Program, 'name' | 'exe'>;

/** A stored `window_events` row, with the task of its session. */
export interface FlowRow {
  label: string | null;
  exe: string | null;
  category: string | null;
  app_id: string | null;
  session_id: string;
  task_id: string;
  started_at: number;
  ended_at: number | null;
}

/** A window-flow row read back for a report, with today's names and categories. */
export interface FlowEntry {
  label: string;
  /** The label as it was stored, before aliases. */
  raw: string;
  exe: string;
  category: string;
  appId: string | null;
  ms: number;
  sessionId: string;
  taskId: string;
  start: number;
}

/** What the app editor edits; no id = a new app. */
export interface AppDraft {
  id?: string;
  name: string;
  categoryId: string;
  icon?: string;
  exe: string;
  title: string;
}

/** The parts of the data layer used here; the document's `dataLayer` fits. */
export type FocusDb = Pick<DataLayer, 'query' | 'exec' | 'queueWrite' | 'whenWritesDone'>;

/**
 * The main store as this folder sees it. Reads are functions so that every operation sees
 * the state as it is at the moment it runs (an operation may write two settings in a row).
 */
export interface FocusHost {
  settings(): Readonly<Record<string, unknown>>;
  setSetting(key: string, value: unknown): void;
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  tasks(): readonly FocusTask[];
  programs(): readonly ProgramRef[];
  setPieceProgram(id: string, value: string | null): void;
  db: FocusDb;
}
