// Time entered by hand and timer sessions shortened afterwards: the rules, free of the store
// and the database so the dialogs and the tests read the same answers. Instants are always
// built from a local calendar date and a wall-clock time (`new Date(y, m, d, h, min)`), never
// by adding a day's worth of milliseconds, so a night with a clock change keeps its hours.

import { dayKey, minutesLabel, parseMinutes, timeLabel } from '../../shared/format';
import { DESIGN, readApps } from '../focus';
import type { Program, Session, Task } from '../store/types';
import { validClock } from '../store/facts';
import type { SegKind, TimerState } from './types';

export type EntryMode = 'range' | 'duration';
export type EntryKind = 'program' | 'support';

/** A manual entry as it is saved. */
export interface ManualEntry {
  taskId: string;
  start: number;
  end: number;
  hasClock: boolean;
  kind: EntryKind;
  program: string | null;
  note: string | null;
}

/** The dialog's fields as typed. */
export interface EntryForm {
  mode: EntryMode;
  /** "AAAA-MM-DD". */
  date: string;
  /** "HH:MM". */
  start: string;
  end: string;
  duration: string;
}

export interface Interval {
  start: number;
  end: number;
}

export interface Overlap extends Interval {
  taskId: string;
  title: string;
}

export const manualTexts = {
  addTitle: 'Adicionar tempo',
  editTitle: 'Editar tempo manual',
  adjustTitle: 'Ajustar sessão',
  menuItem: 'Adicionar tempo…',
  howLabel: 'Como informar',
  modeRange: 'Início e fim',
  modeDuration: 'Só duração',
  date: 'Data',
  start: 'Início',
  end: 'Fim',
  duration: 'Duração',
  durationPlaceholder: '45min, 1h30…',
  kindLabel: 'Tipo de tempo',
  kindProgram: 'Tempo no programa',
  kindSupport: 'Apoio',
  programLabel: 'Programa (opcional, entra no SLA por programa)',
  noProgram: 'Nenhum',
  note: 'Observação',
  notePlaceholder: 'Reunião presencial, esboço no papel…',
  noClockHint: 'Sem horário, o lançamento conta nos totais e no SLA, mas não no mapa de horários.',
  noDate: 'Escolha a data.',
  noDuration: 'Informe a duração (ex.: 45min, 1h30).',
  badDuration: 'Duração inválida. Use, por exemplo, 45min ou 1h30.',
  durationOverDay: 'A duração passa de 24 horas.',
  futureDate: 'A data está no futuro.',
  missingTime: 'Preencha início e fim.',
  rangeOverDay: 'O intervalo passa de 24 horas.',
  futureEnd: 'O fim está no futuro.',
  overlapTitle: 'Este horário já tem tempo registrado',
  back: 'Voltar e editar',
  cut: 'Cortar a parte sobreposta',
  cutNone: 'O intervalo inteiro já tem tempo registrado',
  keeps: (interval: string) => `Fica ${interval}`,
  saveAnyway: 'Salvar assim mesmo',
  save: 'Salvar',
  cancel: 'Cancelar',
  delete: 'Excluir',
  added: (duration: string) => `${duration} adicionados à tarefa`,
  updated: 'Lançamento atualizado',
  cutTo: (interval: string) => `Lançamento cortado para ${interval}`,
  confirmDelete: 'Excluir este lançamento manual? O tempo sai da tarefa.',
  deleted: 'Lançamento excluído',
  deletedTask: 'Tarefa excluída',
  adjustIntro: (date: string, interval: string) =>
    `Sessão do cronômetro de ${date} · ${interval}. Dá para encurtar: o tempo fora do novo intervalo deixa de contar.`,
  outside: (interval: string, duration: string) =>
    `O trecho ${interval} (${duration}) fica fora da sessão. Sessões do cronômetro só podem ser encurtadas.`,
  addAsManual: 'Adicionar como tempo manual',
  emptyKept: 'O fim precisa ser depois do início.',
  noChange: 'Sem mudança',
  adjusted: 'Sessão ajustada',
} as const;

const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;
const DAY_MS = DAY_MINUTES * MINUTE_MS;
/** A stretch shorter than this is rounding, not time worth offering. */
export const SHORTEST_GAP_MS = MINUTE_MS;

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Hours and minutes of an "HH:MM" field, or null. */
const readTime = (text: string) => validClock(text.trim());

function readDate(text: string): { y: number; mo: number; d: number } | null {
  const found = DATE_RE.exec(text.trim());
  if (!found) return null;
  const y = Number(found[1]);
  const mo = Number(found[2]) - 1;
  const d = Number(found[3]);
  const check = new Date(y, mo, d);
  return check.getMonth() === mo && check.getDate() === d ? { y, mo, d } : null;
}

/** The instant of a wall-clock time on a local day, `dayOffset` calendar days later. */
function at(day: { y: number; mo: number; d: number }, time: { h: number; m: number }, dayOffset = 0): number {
  return new Date(day.y, day.mo, day.d + dayOffset, time.h, time.m).getTime();
}

export type EntryCheck = { ok: true; start: number; end: number; hasClock: boolean } | { ok: false; error: string };

/** The dialog's fields read as an interval, or the first thing wrong with them. */
export function checkEntry(form: EntryForm, now: number): EntryCheck {
  const day = readDate(form.date);
  if (!day) return { ok: false, error: manualTexts.noDate };
  if (form.mode === 'duration') {
    if (!form.duration.trim()) return { ok: false, error: manualTexts.noDuration };
    const minutes = parseMinutes(form.duration);
    if (minutes === null || !(minutes > 0)) return { ok: false, error: manualTexts.badDuration };
    if (minutes > DAY_MINUTES) return { ok: false, error: manualTexts.durationOverDay };
    if (form.date.trim() > dayKey(new Date(now))) return { ok: false, error: manualTexts.futureDate };
    const start = at(day, { h: 12, m: 0 });
    return { ok: true, start, end: start + minutes * MINUTE_MS, hasClock: false };
  }
  const from = readTime(form.start);
  const to = readTime(form.end);
  if (!from || !to) return { ok: false, error: manualTexts.missingTime };
  const start = at(day, from);
  let end = at(day, to);
  // The end's calendar date moves, not its instant: 23:30–00:30 is an hour on any night.
  if (end <= start) end = at(day, to, 1);
  if (end - start > DAY_MS) return { ok: false, error: manualTexts.rangeOverDay };
  if (end > now + MINUTE_MS) return { ok: false, error: manualTexts.futureEnd };
  return { ok: true, start, end, hasClock: true };
}

/** The fields a new entry starts with: the hour before now, rounded down to 5 minutes. */
export function newEntryForm(now: number, preset?: Interval): EntryForm {
  let end = preset?.end;
  let start = preset?.start;
  if (end === undefined || start === undefined) {
    const d = new Date(now);
    d.setMinutes(d.getMinutes() - (d.getMinutes() % 5), 0, 0);
    end = d.getTime();
    start = new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes() - 60).getTime();
  }
  return { mode: 'range', date: dayKey(new Date(start)), start: timeLabel(start), end: timeLabel(end), duration: '' };
}

/** The fields of an entry being edited. */
export function editEntryForm(s: Session): EntryForm {
  const length = Math.max(0, s.endedAt - s.startedAt);
  return {
    mode: s.hasClock ? 'range' : 'duration',
    date: dayKey(new Date(s.startedAt)),
    start: timeLabel(s.startedAt),
    end: timeLabel(s.endedAt),
    duration: minutesLabel(Math.round(length / MINUTE_MS)).replace(' ', ''),
  };
}

/** "14:00–15:20". */
export function intervalLabel(i: Interval): string {
  return `${timeLabel(i.start)}–${timeLabel(i.end)}`;
}

/** The time taken by a stretch, in hours and minutes ("1h 30min"). */
export function entryDuration(i: Interval): string {
  return minutesLabel(Math.round((i.end - i.start) / MINUTE_MS));
}

/**
 * Recorded time that shares part of [start, end): finished sessions with a clock, and the
 * running timer up to now. Touching intervals do not overlap.
 */
export function findOverlaps(
  state: { sessions: readonly Session[]; timer: TimerState | null; tasks: readonly Pick<Task, 'id' | 'title'>[] },
  start: number,
  end: number,
  exceptId: string | null,
  now: number,
): Overlap[] {
  const titleOf = (taskId: string) => state.tasks.find((t) => t.id === taskId)?.title ?? manualTexts.deletedTask;
  const found: Overlap[] = [];
  for (const s of state.sessions) {
    if (!s.hasClock || s.id === exceptId) continue;
    if (s.startedAt < end && s.endedAt > start)
      found.push({ taskId: s.taskId, title: titleOf(s.taskId), start: s.startedAt, end: s.endedAt });
  }
  const t = state.timer;
  if (t && t.sessionId !== exceptId && t.startedAt < end && now > start)
    found.push({ taskId: t.taskId, title: titleOf(t.taskId), start: t.startedAt, end: now });
  return found.sort((a, b) => a.start - b.start);
}

/** The longest stretch of [start, end) that no overlap covers (at least a minute), or null. */
export function largestFreeGap(start: number, end: number, overlaps: readonly Interval[]): Interval | null {
  const candidates: Interval[] = [];
  let cursor = start;
  for (const o of [...overlaps].sort((a, b) => a.start - b.start)) {
    if (cursor >= end) break;
    if (o.start > cursor) candidates.push({ start: cursor, end: Math.min(o.start, end) });
    cursor = Math.max(cursor, o.end);
  }
  if (cursor < end) candidates.push({ start: cursor, end });
  let best: Interval | null = null;
  for (const c of candidates) {
    const length = c.end - c.start;
    if (length < SHORTEST_GAP_MS) continue;
    if (!best || length > best.end - best.start) best = c;
  }
  return best;
}

/**
 * Programs a manual entry can name: the design focus apps, then the programs list; blanks and
 * repeats (in any case) out, and the program an edited entry already has kept in.
 */
export function programChoices(
  settings: Readonly<Record<string, unknown>>,
  programs: readonly Pick<Program, 'name'>[],
  keep: string | null = null,
): string[] {
  const names = [
    ...readApps(settings)
      .filter((a) => a.categoryId === DESIGN)
      .map((a) => a.name),
    ...programs.map((p) => p.name),
  ];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of names) {
    const name = raw.trim();
    const key = name.toLowerCase();
    if (!name || seen.has(key)) continue;
    seen.add(key);
    out.push(name);
  }
  if (keep && keep.trim() && !seen.has(keep.trim().toLowerCase())) out.push(keep);
  return out;
}

/** The stored totals of a manual entry. */
export function entryTotals(e: Pick<ManualEntry, 'start' | 'end' | 'kind'>): { activeMs: number; supportMs: number } {
  const length = e.end - e.start;
  return e.kind === 'program' ? { activeMs: length, supportMs: 0 } : { activeMs: 0, supportMs: length };
}

// ---------------------------------------------------------------------------------------
// Shortening a timer session

export interface SegmentRow {
  id: string;
  kind: string;
  started_at: number;
  ended_at: number | null;
}

export interface FlowRowTimes {
  id: string;
  started_at: number;
  ended_at: number | null;
}

export interface TrimPlan {
  deleteSegments: string[];
  clipSegments: { id: string; start: number; end: number }[];
  deleteFlows: string[];
  clipFlows: { id: string; start: number; end: number | null }[];
  totals: { activeMs: number; supportMs: number; awayMs: number; idleMs: number };
}

/** [start, end) clipped to the session; null when nothing is left. */
export function clipToSession(s: Pick<Session, 'startedAt' | 'endedAt'>, start: number, end: number): Interval | null {
  const from = Math.max(start, s.startedAt);
  const to = Math.min(end, s.endedAt);
  return to > from ? { start: from, end: to } : null;
}

/** What shortening `s` to [start, end) does to its rows; the interval is already clipped. */
export function trimPlan(
  s: Pick<Session, 'startedAt' | 'endedAt' | 'activeMs' | 'supportMs' | 'awayMs' | 'idleMs'>,
  start: number,
  end: number,
  segments: readonly SegmentRow[],
  flows: readonly FlowRowTimes[],
): TrimPlan {
  const plan: TrimPlan = {
    deleteSegments: [],
    clipSegments: [],
    deleteFlows: [],
    clipFlows: [],
    totals: { activeMs: 0, supportMs: 0, awayMs: 0, idleMs: 0 },
  };
  const byKind: Record<SegKind, number> = { active: 0, support: 0, away: 0, idle: 0 };
  for (const seg of segments) {
    // An open segment belongs to a session that was closed for it; it ran to the session's end.
    const segEnd = seg.ended_at ?? s.endedAt;
    const from = Math.max(seg.started_at, start);
    const to = Math.min(segEnd, end);
    if (to <= from || segEnd <= start || seg.started_at >= end) {
      plan.deleteSegments.push(seg.id);
      continue;
    }
    if (from !== seg.started_at || to !== seg.ended_at) plan.clipSegments.push({ id: seg.id, start: from, end: to });
    if (seg.kind in byKind) byKind[seg.kind as SegKind] += to - from;
  }
  for (const f of flows) {
    const last = f.ended_at ?? f.started_at;
    if (last <= start || f.started_at >= end) {
      plan.deleteFlows.push(f.id);
      continue;
    }
    const from = Math.max(f.started_at, start);
    const to = f.ended_at !== null && f.ended_at > end ? end : f.ended_at;
    if (from !== f.started_at || to !== f.ended_at) plan.clipFlows.push({ id: f.id, start: from, end: to });
  }
  if (segments.length > 0) {
    plan.totals = { activeMs: byKind.active, supportMs: byKind.support, awayMs: byKind.away, idleMs: byKind.idle };
  } else {
    const ratio = (end - start) / Math.max(1, s.endedAt - s.startedAt);
    plan.totals = {
      activeMs: Math.round(s.activeMs * ratio),
      supportMs: Math.round(s.supportMs * ratio),
      awayMs: Math.round(s.awayMs * ratio),
      idleMs: Math.round(s.idleMs * ratio),
    };
  }
  return plan;
}

export interface AdjustReading {
  /** The typed interval, or null when a field is not a time. */
  typed: Interval | null;
  /** The typed interval clipped to the session. */
  kept: Interval | null;
  /** Stretches typed outside the session, a minute or longer. */
  outside: Interval[];
  changed: boolean;
}

/**
 * The "Ajustar sessão" fields read against the recorded session. An untouched field keeps the
 * recorded instant to the millisecond.
 */
export function readAdjust(
  s: Pick<Session, 'startedAt' | 'endedAt'>,
  fields: { start: string; end: string; startTouched: boolean; endTouched: boolean },
): AdjustReading {
  const dayOf = (ms: number) => {
    const d = new Date(ms);
    return { y: d.getFullYear(), mo: d.getMonth(), d: d.getDate() };
  };
  const from = fields.startTouched ? readTime(fields.start) : null;
  const to = fields.endTouched ? readTime(fields.end) : null;
  if ((fields.startTouched && !from) || (fields.endTouched && !to))
    return { typed: null, kept: null, outside: [], changed: false };
  const start = from ? at(dayOf(s.startedAt), from) : s.startedAt;
  let end = to ? at(dayOf(s.endedAt), to) : s.endedAt;
  if (to && end <= start) end = at(dayOf(s.endedAt), to, 1);
  const typed = { start, end };
  const outside: Interval[] = [];
  if (end > start) {
    if (start < s.startedAt) outside.push({ start, end: Math.min(end, s.startedAt) });
    if (end > s.endedAt) outside.push({ start: Math.max(start, s.endedAt), end });
  }
  const kept = clipToSession(s, start, end);
  const changed = !!kept && (kept.start !== s.startedAt || kept.end !== s.endedAt);
  return { typed, kept, outside: outside.filter((i) => i.end - i.start >= SHORTEST_GAP_MS), changed };
}
