// The rule editor of "Repetir": a draft that holds every kind's values at once, so that
// switching kinds back and forth loses nothing, and the rule it stands for.

import { today } from '../../../shared/format';
import { weekday } from '../../store/days';
import { clampLeadDays, DEFAULT_LEAD_DAYS, MAX_LEAD_DAYS } from '../../store/recurrence';
import type { Recurrence, RecurrenceRule } from '../../store/types';

export interface RuleDraft {
  kind: RecurrenceRule['kind'];
  days: number[];
  every: 1 | 2;
  anchor: string;
  monthDay: number;
  intervalDays: number;
  leadDays: number;
}

/** Weekdays as the editor lists them: Monday first. */
export const WEEK_FROM_MONDAY: ReadonlyArray<{ day: number; short: string; name: string }> = [
  { day: 1, short: 'seg', name: 'segunda' },
  { day: 2, short: 'ter', name: 'terça' },
  { day: 3, short: 'qua', name: 'quarta' },
  { day: 4, short: 'qui', name: 'quinta' },
  { day: 5, short: 'sex', name: 'sexta' },
  { day: 6, short: 'sáb', name: 'sábado' },
  { day: 0, short: 'dom', name: 'domingo' },
];

const clampInt = (n: number, min: number, max: number, fallback: number) =>
  Number.isFinite(n) ? Math.min(max, Math.max(min, Math.round(n))) : fallback;

/** The draft of an existing recurrence, or a weekly one on the weekday of the task's deadline. */
export function draftFor(recurrence: Recurrence | null, dueDate: string | null): RuleDraft {
  const base = dueDate ?? today();
  const draft: RuleDraft = {
    kind: 'weekly',
    days: [weekday(base)],
    every: 1,
    anchor: base,
    monthDay: Number(base.slice(8, 10)),
    intervalDays: 1,
    leadDays: DEFAULT_LEAD_DAYS,
  };
  if (!recurrence) return draft;
  const rule = recurrence.rule;
  draft.kind = rule.kind;
  draft.leadDays = recurrence.leadDays;
  if (rule.kind === 'weekly') Object.assign(draft, { days: [...rule.days], every: rule.every, anchor: rule.anchor });
  if (rule.kind === 'monthly') draft.monthDay = rule.day;
  if (rule.kind === 'interval') draft.intervalDays = rule.every;
  return draft;
}

/** The rule of a draft; null for a weekly rule without a day. */
export function ruleOf(draft: RuleDraft): RecurrenceRule | null {
  switch (draft.kind) {
    case 'weekly':
      if (!draft.days.length) return null;
      return { kind: 'weekly', days: [...draft.days].sort((a, b) => a - b), every: draft.every, anchor: draft.anchor };
    case 'monthly':
      return { kind: 'monthly', day: clampInt(draft.monthDay, 1, 31, 1) };
    case 'interval':
      return { kind: 'interval', every: clampInt(draft.intervalDays, 1, 365, 1) };
  }
}

export const leadDaysOf = (draft: RuleDraft) =>
  clampLeadDays(clampInt(draft.leadDays, 0, MAX_LEAD_DAYS, DEFAULT_LEAD_DAYS));

function sameRule(a: RecurrenceRule, b: RecurrenceRule): boolean {
  if (a.kind === 'weekly' && b.kind === 'weekly')
    return a.every === b.every && a.anchor === b.anchor && [...a.days].sort().join() === [...b.days].sort().join();
  if (a.kind === 'monthly' && b.kind === 'monthly') return a.day === b.day;
  if (a.kind === 'interval' && b.kind === 'interval') return a.every === b.every;
  return false;
}

/** What saving the draft changes on an existing recurrence: only what differs. */
export function changesOf(
  recurrence: Recurrence,
  draft: RuleDraft,
): { rule?: RecurrenceRule; leadDays?: number } | null {
  const rule = ruleOf(draft);
  if (!rule) return null;
  const change: { rule?: RecurrenceRule; leadDays?: number } = {};
  if (!sameRule(rule, recurrence.rule)) change.rule = rule;
  const leadDays = leadDaysOf(draft);
  if (leadDays !== recurrence.leadDays) change.leadDays = leadDays;
  return change.rule || change.leadDays !== undefined ? change : null;
}
