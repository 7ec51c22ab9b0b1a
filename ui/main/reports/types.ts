// The shapes the reports are made of: what the reports page shows for a period and client.

import type { Client, Session, Status, StatusChange, Task, TaskType } from '../store/types';
import type { TimerState } from '../timer/types';
import type { PeriodId } from './calendar';
import type { SampleStats } from './stats';

/** What the reports read from the main store. */
export interface ReportSource {
  tasks: readonly Task[];
  statuses: readonly Status[];
  statusChanges: readonly StatusChange[];
  sessions: readonly Session[];
  types: readonly TaskType[];
  clients: readonly Client[];
  timer: TimerState | null;
  settings: Readonly<Record<string, unknown>>;
}

/** One row of an SLA table: a type, or a client, and how its finished tasks went. */
export interface SlaRow {
  /** The type or client id; null for "Sem tipo" / "Sem cliente". */
  id: string | null;
  name: string;
  /** The client's colour (rows by client only). */
  color: string | null;
  done: number;
  timed: number;
  total: SampleStats | null;
  program: SampleStats | null;
  avgClientMs: number;
  avgReworks: number;
  avgLeadMs: number;
  withEstimate: number;
  overEstimate: number;
}

/** Finished tasks of one type made in one program. */
export interface TypeProgramRow {
  typeId: string | null;
  typeName: string;
  /** The piece's program, or "Sem programa". */
  program: string;
  count: number;
  /** Null below three tasks ("poucos dados"), or when none has time. */
  total: SampleStats | null;
  fewData: boolean;
}

export interface KindTotals {
  active: number;
  support: number;
  away: number;
  idle: number;
  /** The part of active + support entered by hand. */
  manual: number;
}

/** 7 × 24 milliseconds: Monday first, hours 0–23 of the local clock. */
export type HeatGrid = number[][];

export interface WeekBar {
  /** Local midnight of its Monday. */
  start: number;
  ms: number;
}

export interface TimeItem {
  label: string;
  ms: number;
  sessions: number;
  exe: string;
}

/** A category the window flow went to, with its labels. */
export interface TimeGroup {
  /** A category id, `main`, or `others`. */
  id: string;
  name: string;
  color: string;
  ms: number;
  items: TimeItem[];
}

export interface ReportSummary {
  /** Active + support, manual time included. */
  totalMs: number;
  manualMs: number;
  programMs: number;
  completed: number;
  /** Working time without manual time over that plus away and idle, 0–100; null without time. */
  countingPct: number | null;
  avgReworks: number;
  /** Mean time with the client over the finished tasks that had any; null when none had. */
  avgClientMs: number | null;
}

export interface ReportData {
  period: PeriodId;
  clientId: string | null;
  /** The first instant counted (0 for all time). */
  start: number;
  /** The instant the figures were computed at. */
  at: number;
  summary: ReportSummary;
  slaByType: SlaRow[];
  slaByClient: SlaRow[];
  typeProgram: TypeProgramRow[];
  totals: KindTotals;
  heat: { work: HeatGrid; away: HeatGrid };
  weeks: WeekBar[];
  weekAvgMs: number;
  groups: TimeGroup[];
}

/** A window-flow group as stored: what decides its category, with its time and sessions. */
export interface FlowSum {
  label: string;
  category: string | null;
  /** The first executable seen. */
  exe: string;
  appId: string | null;
  /** The task's program, for rows stored without a category. */
  mainExe: string | null;
  ms: number;
  sessions: number;
  firstAt: number;
}

/** The sums read next to the data (`report_sums`, or SQL where there is no native core). */
export interface ReportSums {
  kinds: { active: number; support: number; away: number; idle: number };
  /** 7 × 24 flattened, Monday 00h first. */
  work: number[];
  away: number[];
  flow: FlowSum[];
}
