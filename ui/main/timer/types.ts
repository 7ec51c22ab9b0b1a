// The running timer as the main store keeps it, and the words the engine and its rows use.

export type SegKind = 'active' | 'support' | 'away' | 'idle';

export type EndReason = 'manual' | 'other_task' | 'status' | 'deleted' | 'app_closed';

export type Totals = Record<SegKind, number>;

export interface TrailEntry {
  kind: SegKind;
  ms: number;
}

/** What a stretch of idleness interrupted, kept so that a return can offer it back. */
export interface BeforeIdle {
  kind: SegKind;
  category: string | null;
  appId: string | null;
  label: string;
  exe: string | null;
}

/** The "Estava trabalhando?" offer after a return from idleness. */
export interface IdleNotice {
  sessionId: string;
  /** The idle segment that would be given back. */
  segId: string;
  ms: number;
  kind: SegKind;
  category: string | null;
  appId: string | null;
  label: string;
  exe: string | null;
  start: number;
  expiresAt: number;
}

export interface TimerState {
  sessionId: string;
  taskId: string;
  startedAt: number;
  segId: string;
  segKind: SegKind;
  segStart: number;
  /** A category id, `main`, empty, or null while idle. */
  segCat: string | null;
  segApp: string | null;
  /** Milliseconds of the segments already closed, by kind. */
  closed: Totals;
  /** The last runs of kinds, equal neighbours merged, for the island's focus chart. */
  trail: TrailEntry[];
  lastTick: number;
  lastBeat: number;
  focusExe: string | null;
  focusLabel: string;
  beforeIdle: BeforeIdle | null;
  notice: IdleNotice | null;
}
