// The reports page's spreadsheets: tasks, sessions and SLA rows of the period and client on
// screen. Pure text builders; saving them is exports.ts's. The files open straight in a
// Brazilian spreadsheet: a byte-order mark so accents survive, ";" between fields and
// decimals written with a comma.

import { dayKey } from '../../shared/format';
import { createFactsSelector, dueClock } from '../store/facts';
import type { Priority, Project, Tag } from '../store/types';
import { isManual, taskTimes, timeOf, type SampleStats } from './stats';
import type { ReportData, ReportSource, SlaRow } from './types';

export type CsvKind = 'tasks' | 'sessions' | 'sla';

/** The store's catalogues a file names beside what the reports read. */
export interface CsvSource extends ReportSource {
  projects: readonly Project[];
  tags: readonly Tag[];
}

/** What of the page's figures the files use: its period, client and SLA rows. */
export type CsvReport = Pick<ReportData, 'start' | 'at' | 'clientId' | 'slaByType' | 'slaByClient'>;

export interface CsvFile {
  name: string;
  text: string;
}

const BOM = '\uFEFF';
const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;

export const PRIORITY_LABELS: Record<Priority, string> = { 0: 'Baixa', 1: 'Média', 2: 'Alta', 3: 'Urgente' };

const END_REASONS: Record<string, string> = {
  manual: 'pausou',
  status: 'mudou de coluna',
  other_task: 'outra tarefa',
  app_closed: 'app fechado',
  deleted: 'excluída',
};

export const GONE_TASK = '(excluída)';

type Cell = string | number | null | undefined;

/** A field as the file carries it: quoted when it holds a quote, ";" or a line break. */
export function csvField(value: Cell): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  return /[";\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The whole file: byte-order mark, fields joined by ";", rows by CR LF. */
export function csvText(rows: readonly (readonly Cell[])[]): string {
  return BOM + rows.map((row) => row.map(csvField).join(';')).join('\r\n');
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "1,25": Brazilian decimals, no grouping. */
export const decimal = (value: number, digits: number): string => {
  const text = value.toFixed(digits);
  // A tiny negative rounding to zero must not print as "-0,00".
  return (Number(text) === 0 ? (0).toFixed(digits) : text).replace('.', ',');
};

const minutes = (ms: number) => Math.round(ms / MINUTE_MS);
const hours = (ms: number) => decimal(ms / HOUR_MS, 2);
const hoursOf = (ms: number | undefined) => (ms === undefined ? null : hours(ms));

/** DD/MM/YYYY of an instant, local time. */
export function dateText(ms: number): string {
  const d = new Date(ms);
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

/** HH:MM of an instant, local time. */
export function timeText(ms: number): string {
  const d = new Date(ms);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** "2025-03-07" → "07/03/2025"; anything else is no date. */
function dayText(key: string | null): string | null {
  const m = key ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(key) : null;
  return m ? `${m[3]}/${m[2]}/${m[1]}` : null;
}

const FILE_PREFIX: Record<CsvKind, string> = {
  tasks: 'nuvra-tarefas-',
  sessions: 'nuvra-sessoes-',
  sla: 'nuvra-sla-',
};

export const csvFileName = (kind: CsvKind, today: Date): string => `${FILE_PREFIX[kind]}${dayKey(today)}.csv`;

const nameMap = <T extends { id: string; name: string }>(list: readonly T[]) =>
  new Map(list.map((x) => [x.id, x.name]));
const nameOf = (names: ReadonlyMap<string, string>, id: string | null) =>
  id === null ? null : (names.get(id) ?? null);

const facts = createFactsSelector();

export const TASK_COLUMNS = [
  'Tipo',
  'Tarefa',
  'Cliente',
  'Projeto',
  'Status',
  'Prioridade',
  'Prazo',
  'Horário do prazo',
  'Estimado (min)',
  'Tempo total (min)',
  'No programa (min)',
  'Refações',
  'Com o cliente (h)',
  'Criada',
  'Concluída',
  'Etiquetas',
  'Atrasada',
] as const;

/** Tasks not archived, of the client, created or completed in the period, oldest first. */
export function tasksCsv(source: CsvSource, report: CsvReport): string {
  const { start, clientId, at } = report;
  const types = nameMap(source.types);
  const clients = nameMap(source.clients);
  const projects = nameMap(source.projects);
  const statuses = nameMap(source.statuses);
  const tags = nameMap(source.tags);
  // The file lists what the work really took: manual time always counts here.
  const times = taskTimes(source.sessions, true);
  const metrics = facts(source, at);
  const rows = source.tasks
    .filter(
      (t) =>
        t.archivedAt === null &&
        (clientId === null || t.clientId === clientId) &&
        (t.createdAt >= start || (t.completedAt !== null && t.completedAt >= start)),
    )
    .sort((a, b) => a.createdAt - b.createdAt)
    .map((t) => {
      const time = timeOf(times, t.id);
      const fact = metrics.get(t.id);
      return [
        nameOf(types, t.typeId),
        t.title,
        nameOf(clients, t.clientId),
        nameOf(projects, t.projectId),
        nameOf(statuses, t.statusId),
        PRIORITY_LABELS[t.priority] ?? null,
        dayText(t.dueDate),
        t.dueDate ? dueClock(t.dueTime) : null,
        t.estimateMin === null ? null : Math.round(t.estimateMin),
        minutes(time.totalMs),
        minutes(time.activeMs),
        fact?.reworks ?? 0,
        hours(fact?.clientMs ?? 0),
        dateText(t.createdAt),
        t.completedAt === null ? null : dateText(t.completedAt),
        t.tagIds
          .map((id) => tags.get(id))
          .filter((n) => n !== undefined)
          .join(', '),
        fact?.overdue ? 'sim' : null,
      ];
    });
  return csvText([TASK_COLUMNS, ...rows]);
}

export const SESSION_COLUMNS = [
  'Data',
  'Início',
  'Fim',
  'Tipo',
  'Tarefa',
  'Cliente',
  'Tempo total (min)',
  'No programa (min)',
  'Apoio (min)',
  'Fora (min)',
  'Inativo (min)',
  'Terminou porque',
  'Origem',
  'Programa',
  'Observação',
] as const;

/** Sessions started in the period, of the client's tasks, in the order they started. */
export function sessionsCsv(source: CsvSource, report: CsvReport): string {
  const { start, clientId } = report;
  const tasks = new Map(source.tasks.map((t) => [t.id, t]));
  const types = nameMap(source.types);
  const clients = nameMap(source.clients);
  const rows = source.sessions
    .filter((s) => s.startedAt >= start && (clientId === null || tasks.get(s.taskId)?.clientId === clientId))
    .sort((a, b) => a.startedAt - b.startedAt)
    .map((s) => {
      const task = tasks.get(s.taskId);
      const manual = isManual(s);
      return [
        dateText(s.startedAt),
        s.hasClock ? timeText(s.startedAt) : null,
        s.hasClock ? timeText(s.endedAt) : null,
        task ? nameOf(types, task.typeId) : null,
        task ? task.title : GONE_TASK,
        task ? nameOf(clients, task.clientId) : null,
        minutes(s.activeMs + s.supportMs),
        minutes(s.activeMs),
        minutes(s.supportMs),
        minutes(s.awayMs),
        minutes(s.idleMs),
        manual || s.endReason === null ? null : (END_REASONS[s.endReason] ?? null),
        manual ? 'Manual' : s.editedAt !== null ? 'Cronômetro (editada)' : 'Cronômetro',
        s.program,
        s.note,
      ];
    });
  return csvText([SESSION_COLUMNS, ...rows]);
}

export const SLA_COLUMNS = [
  'Agrupado por',
  'Nome',
  'Concluídas',
  'Com cronômetro',
  'Tempo total: mediana (h)',
  'Tempo total: 80% até (h)',
  'Tempo total: média (h)',
  'No programa: mediana (h)',
  'No programa: 80% até (h)',
  'No programa: média (h)',
  'Do início ao fim (dias)',
  'Com o cliente (h)',
  'Refações (média)',
  'Acima do estimado',
] as const;

const statCells = (s: SampleStats | null) => [hoursOf(s?.median), hoursOf(s?.p80), hoursOf(s?.avg)];

/** The SLA rows by type, then by client. */
export function slaCsv(report: CsvReport): string {
  const row = (group: string, r: SlaRow) => [
    group,
    r.name,
    r.done,
    r.timed,
    ...statCells(r.total),
    ...statCells(r.program),
    decimal(r.avgLeadMs / DAY_MS, 1),
    hours(r.avgClientMs),
    decimal(r.avgReworks, 1),
    `${r.overEstimate} de ${r.withEstimate}`,
  ];
  return csvText([
    SLA_COLUMNS,
    ...report.slaByType.map((r) => row('Tipo', r)),
    ...report.slaByClient.map((r) => row('Cliente', r)),
  ]);
}

/** One of the three files, named with today's date. */
export function buildCsv(kind: CsvKind, source: CsvSource, report: CsvReport, today: Date): CsvFile {
  const text =
    kind === 'tasks' ? tasksCsv(source, report) : kind === 'sessions' ? sessionsCsv(source, report) : slaCsv(report);
  return { name: csvFileName(kind, today), text };
}
