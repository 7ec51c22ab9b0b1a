// What a reminder says: the notification's body, the summary of many, and the words of the
// settings section.

import { dayKey } from '../../shared/format';
import { addDays } from '../store/days';
import type { ReminderItem } from './registry';

export const TEST_NOTIFICATION = {
  title: 'Lembrete de teste',
  body: 'É assim que o Nuvra avisa antes de um prazo. Clique para abrir.',
  link: 'abrir/lembretes',
} as const;

export const TASK_MISSING_TEXT = 'Essa tarefa não existe mais';

const WEEKDAYS = ['dom', 'seg', 'ter', 'qua', 'qui', 'sex', 'sáb'];
const pad2 = (n: number) => String(n).padStart(2, '0');
const clockOf = (d: Date) => `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "em 5 min", "em 3 horas", "em 2 dias": each rounded to the nearest unit. */
export function distanceWords(ms: number): string {
  const minutes = Math.round(Math.abs(ms) / 60_000);
  if (minutes < 60) return `em ${Math.max(1, minutes)} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `em ${plural(hours, 'hora', 'horas')}`;
  return `em ${plural(Math.round(minutes / 1440), 'dia', 'dias')}`;
}

/** "hoje", "amanhã", "ontem", or "ter, 05/03". */
export function dayWords(at: number, now: number): string {
  const day = dayKey(new Date(at));
  const today = dayKey(new Date(now));
  if (day === today) return 'hoje';
  if (day === addDays(today, 1)) return 'amanhã';
  if (day === addDays(today, -1)) return 'ontem';
  const d = new Date(at);
  return `${WEEKDAYS[d.getDay()]}, ${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}`;
}

/**
 * "Vence em 3 horas · amanhã às 10:00 — Cliente". `endOfDay` is the time a task without a
 * time of its own falls due.
 */
export function reminderBody(item: ReminderItem, now: number, endOfDay: string): string {
  const passed = item.dueAt <= now;
  const state =
    item.kind === 'event'
      ? passed
        ? 'Começou'
        : `Começa ${distanceWords(item.dueAt - now)}`
      : passed
        ? 'Venceu'
        : `Vence ${distanceWords(item.dueAt - now)}`;
  let moment = dayWords(item.dueAt, now);
  if (item.allDay && item.kind === 'event') moment += ', dia inteiro';
  else if (item.allDay) moment += `, fim do dia (${endOfDay})`;
  else moment += ` às ${clockOf(new Date(item.dueAt))}`;
  return `${state} · ${moment}${item.detail ? ` — ${item.detail}` : ''}`;
}

export interface Notice {
  title: string;
  body: string;
  link: string;
}

/** One notification standing for many reminders, sorted by their moment. */
export function summaryNotice(items: readonly ReminderItem[]): Notice {
  const events = items.filter((i) => i.kind === 'event').length;
  const count = items.length;
  const title =
    events === count ? `${count} eventos próximos` : events > 0 ? `${count} lembretes` : `${count} prazos próximos`;
  const rest = count - 3;
  const body =
    items
      .slice(0, 3)
      .map((i) => i.title)
      .join(' · ') + (rest > 0 ? ` e mais ${rest}` : '');
  return { title, body, link: events === count ? 'abrir/calendario' : 'abrir/tarefas' };
}

/** The local "YYYY-MM-DDTHH:MM" of an instant: a reminder's key carries its deadline so. */
export function localMinute(at: number): string {
  const d = new Date(at);
  return `${dayKey(d)}T${clockOf(d)}`;
}
