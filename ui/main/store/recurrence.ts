// Recurring tasks without the store: when the next deadline falls, and how a rule reads.

import { dueLabel } from '../../shared/format';
import { addDays, clampedDay, daysBetween, weekday, yearMonth } from './days';
import type { Recurrence, RecurrenceRule, RecurrenceTemplate, Task } from './types';

export const MAX_LEAD_DAYS = 60;
export const DEFAULT_LEAD_DAYS = 3;
/** Occurrences one generation run may create per recurrence (a long absence stays bounded). */
export const MAX_PER_RUN = 30;

export const clampLeadDays = (days: number) =>
  Math.min(MAX_LEAD_DAYS, Math.max(0, Math.round(Number.isFinite(days) ? days : DEFAULT_LEAD_DAYS)));

/** Monday of the week of `key`: weeks run Monday to Sunday. */
const mondayOf = (key: string) => addDays(key, -((weekday(key) + 6) % 7));

/** The first deadline after the day `from` under `rule`. */
export function nextDeadline(rule: RecurrenceRule, from: string): string {
  switch (rule.kind) {
    case 'interval':
      return addDays(from, Math.max(1, Math.round(rule.every) || 1));
    case 'monthly': {
      const { year, month } = yearMonth(from);
      for (let m = 0; m < 3; m++) {
        const candidate = clampedDay(year, month + m, rule.day);
        if (candidate > from) return candidate;
      }
      return addDays(from, 30);
    }
    case 'weekly': {
      const days = rule.days.length ? rule.days : [weekday(from)];
      const anchorMonday = rule.every === 2 ? mondayOf(rule.anchor) : null;
      for (let t = 1; t <= 21; t++) {
        const candidate = addDays(from, t);
        if (!days.includes(weekday(candidate))) continue;
        if (anchorMonday && (daysBetween(anchorMonday, mondayOf(candidate)) / 7) % 2 !== 0) continue;
        return candidate;
      }
      return addDays(from, 7);
    }
  }
}

/** The day a deadline's task is created: `leadDays` before it. */
export const creationDay = (due: string, leadDays: number) => addDays(due, -Math.max(0, leadDays));

/** The recurring fields of a task; the checklist is read from the database by the caller. */
export function templateFromTask(task: Task, checklist: RecurrenceTemplate['checklist'] = []): RecurrenceTemplate {
  return {
    title: task.title,
    typeId: task.typeId,
    clientId: task.clientId,
    projectId: task.projectId,
    programExe: task.programExe,
    countMode: task.countMode,
    priority: task.priority,
    estimateMin: task.estimateMin,
    tagIds: [...task.tagIds],
    dueTime: task.dueTime,
    checklist,
  };
}

/** The derived id of the task a recurrence creates for a deadline: the same on every computer. */
export const occurrenceId = (recurrenceId: string, due: string) => `rec-${recurrenceId}-${due}`;

// ---- texts ----

const WEEKDAY_NAMES = ['domingo', 'segunda', 'terça', 'quarta', 'quinta', 'sexta', 'sábado'] as const;

function joinPt(items: readonly string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} e ${items[items.length - 1]}`;
}

export function ruleLabel(rule: RecurrenceRule): string {
  switch (rule.kind) {
    case 'interval':
      return rule.every === 1 ? 'Todo dia' : `A cada ${rule.every} dias`;
    case 'monthly':
      return `Todo mês, no dia ${rule.day}`;
    case 'weekly': {
      // Listed from Monday, Sunday last.
      const days = [...new Set(rule.days)].sort((a, b) => ((a + 6) % 7) - ((b + 6) % 7));
      const names = joinPt(days.map((d) => WEEKDAY_NAMES[d] ?? ''));
      return rule.every === 2 ? `A cada 2 semanas: ${names}` : `Toda semana: ${names}`;
    }
  }
}

/** The rule as the task panel names it; "Não repete" without a recurrence. */
export function recurrenceLabel(recurrence: Recurrence | null | undefined): string {
  if (!recurrence) return 'Não repete';
  return recurrence.paused ? `${ruleLabel(recurrence.rule)} (pausada)` : ruleLabel(recurrence.rule);
}

export function leadDaysText(leadDays: number): string {
  if (leadDays <= 0) return 'no dia';
  return leadDays === 1 ? '1 dia antes' : `${leadDays} dias antes`;
}

/** "Próxima: Amanhã (criada 3 dias antes)", or "Pausada". */
export function nextOccurrenceText(recurrence: Recurrence): string {
  if (recurrence.paused) return 'Pausada';
  return `Próxima: ${dueLabel(recurrence.nextDue)} (criada ${leadDaysText(recurrence.leadDays)})`;
}

export function createdCountText(n: number): string {
  return n === 1 ? '1 tarefa recorrente criada' : `${n} tarefas recorrentes criadas`;
}
