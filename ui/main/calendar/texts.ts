// The calendar page's words, and the labels it builds from days and times.

import { dueLabel, parseDay, WEEKDAY_NAMES } from '../../shared/format';
import { weekday } from '../store/days';
import { monthTitle } from '../tasks/calendar';
import { durationWords } from '../reminders/registry';
import { PALETTE, type Repeat } from './types';

export const PAGE_TITLE = 'Calendário';
export const NEW_EVENT = 'Novo evento';
export const NOTHING_TODAY = 'Nada marcado para este dia.';
export const DAY_NOTE = 'Nota do dia';
export const DAY_NOTE_PLACEHOLDER = 'Anotações, ideias, o que aconteceu…';
export const ALL_DAY_ROW_HINT = 'Clique para criar um evento de dia inteiro';
export const SCOPE_TEXT = 'Vale só para este dia ou para todas as repetições?';
export const SCOPE_MOVE = 'Mudar o evento repetido';
export const SCOPE_SAVE = 'Salvar o evento repetido';
export const SCOPE_DELETE = 'Excluir o evento repetido';
export const WHOLE_DAY_REMINDERS = 'Dia inteiro: os lembretes contam a partir das 9:00 do dia.';

export type CalendarView = 'month' | 'week' | 'day';

export const VIEWS: ReadonlyArray<{ id: CalendarView; label: string; key: string }> = [
  { id: 'month', label: 'Mês', key: 'calendar.month' },
  { id: 'week', label: 'Semana', key: 'calendar.week' },
  { id: 'day', label: 'Dia', key: 'calendar.day' },
];

export const KIND_LABELS = { event: 'Evento', task: 'Tarefa', todo: 'To-do' } as const;

// Formatters are made once (each costs about a millisecond to build) and read UTC dates made
// from the day key, so the zone they were made in never matters.
const MONTH = new Intl.DateTimeFormat('pt-BR', { month: 'long', timeZone: 'UTC' });
const DAY_MONTH = new Intl.DateTimeFormat('pt-BR', { day: 'numeric', month: 'short', timeZone: 'UTC' });
const utcDay = (day: string) => new Date(`${day}T00:00:00Z`);

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** "Quarta-feira, 16 de dezembro de 2026". */
export function longDay(day: string): string {
  const d = parseDay(day);
  const months = MONTH.format(utcDay(day));
  return capital(`${WEEKDAY_NAMES[(d.getDay() + 6) % 7]}, ${d.getDate()} de ${months} de ${d.getFullYear()}`);
}

/** "14 de dez" (the abbreviation's dot removed), with " de 2026" when asked. */
function shortDay(day: string, withYear: boolean): string {
  const d = parseDay(day);
  const text = DAY_MONTH.format(utcDay(day)).replace(/\./g, '');
  return withYear ? `${text} de ${d.getFullYear()}` : text;
}

/** The title of the period a view shows around `cursor`. */
export function periodTitle(view: CalendarView, from: string, to: string, cursor: string): string {
  if (view === 'day') return longDay(cursor);
  if (view === 'week') {
    const sameYear = from.slice(0, 4) === to.slice(0, 4);
    return `${shortDay(from, !sameYear)} – ${shortDay(to, true)}`;
  }
  const d = parseDay(cursor);
  return monthTitle(d.getFullYear(), d.getMonth());
}

export function repeatLabel(repeat: Repeat | null, date: string): string {
  switch (repeat) {
    case 'daily':
      return 'Todo dia';
    case 'weekly':
      return `Toda semana (${WEEKDAY_NAMES[(weekday(date) + 6) % 7]})`;
    case 'monthly':
      return `Todo mês (dia ${Number(date.slice(8))})`;
    default:
      return 'Não repete';
  }
}

/** "Padrão (1 dia, 3 horas)", "Padrão (nenhum)". */
export function defaultRemindersLabel(offsets: readonly number[]): string {
  return `Padrão (${offsets.length ? offsets.map(durationWords).join(', ') : 'nenhum'})`;
}

export const colourName = (color: string) => PALETTE.find((p) => p.color === color)?.name ?? color;

/** "+1 item", "+3 itens". */
export const moreItems = (n: number) => `+${n} ${n === 1 ? 'item' : 'itens'}`;

/** The toast of a moved event: "“Reunião”: amanhã às 10:00". */
export const eventMovedText = (title: string, day: string, time: string | null) =>
  `“${title}”: ${dueLabel(day).toLowerCase()}${time ? ` às ${time}` : ''}`;
export const taskMovedText = (title: string, day: string, time: string | null) =>
  `Prazo de “${title}”: ${dueLabel(day)}${time ? ` ${time}` : ''}`;
export const todoMovedText = (text: string, day: string, time: string | null) =>
  `“${text}”: ${dueLabel(day)}${time ? ` ${time}` : ''}`;
export const resizedText = (title: string, end: string) => `“${title}”: até ${end}`;
export const colourText = (title: string, color: string) => `Cor de “${title}”: ${colourName(color).toLowerCase()}`;
