import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import type { Session, StatusChange } from '../store/types';
import { STATUSES, task } from '../../test/test-tasks';
import { buildCsv, csvField, sessionsCsv, tasksCsv, type CsvReport, type CsvSource } from './csv';
import type { SlaRow } from './types';

// Every instant is built with the local clock, so the expected files hold in any time zone.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const MIN = 60_000;
const NOW = at(2025, 3, 10, 9);
const DAY_MS = 86_400_000;

const expected = (name: string) => readFileSync(join(__dirname, 'testdata', name));
const bytes = (text: string) => Buffer.from(text, 'utf8');

function session(fields: Partial<Session> & Pick<Session, 'id' | 'taskId' | 'startedAt'>): Session {
  return {
    endedAt: fields.startedAt,
    activeMs: 0,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: null,
    source: null,
    hasClock: true,
    program: null,
    note: null,
    editedAt: null,
    ...fields,
  };
}

function change(taskId: string, toKind: StatusChange['toKind'], changedAt: number, isRework = false): StatusChange {
  const to = STATUSES.find((s) => s.kind === toKind)!;
  return {
    id: `${taskId}-${changedAt}`,
    taskId,
    fromStatusId: null,
    toStatusId: to.id,
    fromKind: null,
    toKind,
    isRework,
    changedAt,
  };
}

/**
 * A month of work: a finished post with a quoted title, tags, a client stint and a rework; a
 * late banner whose title holds ";"; a logo created long ago and finished inside the period;
 * a task finished before the period and an archived one, both left out; sessions by the
 * timer, by hand with and without clock times, one edited, one of a deleted task and one
 * before the period.
 */
function fixture(): CsvSource {
  const tasks = [
    task({
      id: 'post',
      title: 'Post "Dia da Mulher"',
      typeId: 'ty-post',
      clientId: 'c-aurora',
      projectId: 'p-marco',
      statusId: 'st-done',
      priority: 2,
      dueDate: '2025-03-07',
      dueTime: '9:30',
      estimateMin: 90,
      createdAt: at(2025, 3, 1, 10),
      completedAt: at(2025, 3, 7, 16),
      tagIds: ['g-social', 'g-urgente'],
    }),
    task({
      id: 'banner',
      title: 'Banner; versão 2',
      typeId: 'ty-banner',
      clientId: 'c-sol',
      statusId: 'st-doing',
      priority: 3,
      dueDate: '2025-03-09',
      createdAt: at(2025, 2, 20, 8, 15),
    }),
    task({
      id: 'antiga',
      title: 'Antiga',
      statusId: 'st-done',
      createdAt: at(2025, 1, 5, 10),
      completedAt: at(2025, 1, 20),
    }),
    task({ id: 'arquivada', title: 'Arquivada', createdAt: at(2025, 3, 2), archivedAt: at(2025, 3, 3) }),
    task({
      id: 'logo',
      title: 'Logo',
      statusId: 'st-done',
      priority: 0,
      estimateMin: 60,
      createdAt: at(2025, 1, 10, 11),
      completedAt: at(2025, 3, 5, 18, 30),
    }),
  ];
  const sessions = [
    session({
      id: 's-banner-old',
      taskId: 'banner',
      startedAt: at(2025, 2, 1, 10),
      endedAt: at(2025, 2, 1, 11),
      activeMs: 60 * MIN,
      endReason: 'manual',
    }),
    session({
      id: 's-post-1',
      taskId: 'post',
      startedAt: at(2025, 3, 2, 14),
      endedAt: at(2025, 3, 2, 15, 30),
      activeMs: 59 * MIN + 40_000,
      supportMs: 20 * MIN + 29_000,
      awayMs: 6 * MIN,
      idleMs: 4 * MIN,
      endReason: 'status',
    }),
    session({
      id: 's-banner',
      taskId: 'banner',
      startedAt: at(2025, 3, 9, 20, 10),
      endedAt: at(2025, 3, 9, 20, 40),
      activeMs: 25 * MIN,
      supportMs: 3 * MIN,
      awayMs: 2 * MIN,
      endReason: 'app_closed',
      note: 'primeira\nsegunda',
    }),
    session({
      id: 's-post-manual',
      taskId: 'post',
      startedAt: at(2025, 3, 5),
      activeMs: 45 * MIN,
      source: 'manual',
      hasClock: false,
      endReason: 'manual',
      program: 'Photoshop',
      note: 'Ajustes; cores "vivas"',
    }),
    session({
      id: 's-post-edited',
      taskId: 'post',
      startedAt: at(2025, 3, 6, 9, 5),
      endedAt: at(2025, 3, 6, 10),
      activeMs: 50 * MIN,
      supportMs: 5 * MIN,
      endReason: 'manual',
      editedAt: at(2025, 3, 6, 12),
    }),
    session({
      id: 's-gone',
      taskId: 'apagada',
      startedAt: at(2025, 3, 8, 11),
      endedAt: at(2025, 3, 8, 11, 30),
      activeMs: 30 * MIN,
      endReason: 'other_task',
    }),
    session({
      id: 's-logo',
      taskId: 'logo',
      startedAt: at(2025, 3, 4, 14),
      endedAt: at(2025, 3, 4, 15, 15),
      activeMs: 75 * MIN,
      source: 'manual',
    }),
  ];
  return {
    tasks,
    statuses: STATUSES,
    statusChanges: [
      change('post', 'doing', at(2025, 3, 2, 13)),
      change('post', 'client', at(2025, 3, 3, 10)),
      change('post', 'doing', at(2025, 3, 4, 13), true),
      change('post', 'done', at(2025, 3, 7, 16)),
    ],
    sessions,
    types: [
      { id: 'ty-post', name: 'Post', position: 0 },
      { id: 'ty-banner', name: 'Banner', position: 1 },
    ],
    clients: [
      { id: 'c-aurora', name: 'Estúdio Aurora', color: '#4cb877', archived: false, createdAt: 0 },
      { id: 'c-sol', name: 'Padaria Sol', color: '#e8b04b', archived: false, createdAt: 0 },
    ],
    projects: [
      { id: 'p-marco', name: 'Campanha Março', clientId: 'c-aurora', color: '#4cb877', status: 'open', createdAt: 0 },
    ],
    tags: [
      { id: 'g-social', name: 'social', color: '#5b9cf5' },
      { id: 'g-urgente', name: 'urgente', color: '#ef7a6e' },
    ],
    timer: null,
    settings: {},
  };
}

const stats = (median: number, p80: number, avg: number, n: number) => ({ median, p80, avg, n });
const H = 3_600_000;

function slaRow(fields: Partial<SlaRow> & Pick<SlaRow, 'name'>): SlaRow {
  return {
    id: null,
    color: null,
    done: 0,
    timed: 0,
    total: null,
    program: null,
    avgClientMs: 0,
    avgReworks: 0,
    avgLeadMs: 0,
    withEstimate: 0,
    overEstimate: 0,
    ...fields,
  };
}

/** The page's figures for the last 30 days, every client, with SLA rows chosen to show the rounding. */
function report(clientId: string | null = null): CsvReport {
  return {
    start: NOW - 30 * DAY_MS,
    at: NOW,
    clientId,
    slaByType: [
      slaRow({
        id: 'ty-post',
        name: 'Post',
        done: 3,
        timed: 2,
        total: stats(1.5 * H, 1.8 * H, 5_000_000, 2),
        program: stats(H, 3_960_000, 3_000_000, 2),
        avgLeadMs: 2.5 * DAY_MS,
        avgClientMs: 9 * H,
        avgReworks: 2 / 3,
        withEstimate: 2,
        overEstimate: 1,
      }),
      slaRow({ name: 'Sem tipo', done: 1, avgLeadMs: 1.96 * DAY_MS }),
    ],
    slaByClient: [
      slaRow({
        id: 'c-sol',
        name: 'Padaria "Sol"; Filial',
        color: '#e8b04b',
        done: 2,
        timed: 2,
        total: stats(2 * H, 2.2 * H, 2 * H, 2),
        program: stats(0.5 * H, 0.6 * H, 0.5 * H, 2),
        avgLeadMs: 10 * DAY_MS,
        avgClientMs: 0.5 * H,
        avgReworks: 1.5,
        withEstimate: 1,
      }),
      slaRow({
        name: 'Sem cliente',
        done: 1,
        timed: 1,
        total: stats(1.25 * H, 1.25 * H, 1.25 * H, 1),
        program: stats(1.25 * H, 1.25 * H, 1.25 * H, 1),
        avgLeadMs: 54.3 * DAY_MS,
        withEstimate: 1,
        overEstimate: 1,
      }),
    ],
  };
}

describe('the reports spreadsheets', () => {
  const today = new Date(NOW);

  it.each([
    ['tasks', 'nuvra-tarefas-2025-03-10.csv', 'tarefas.csv'],
    ['sessions', 'nuvra-sessoes-2025-03-10.csv', 'sessoes.csv'],
    ['sla', 'nuvra-sla-2025-03-10.csv', 'sla.csv'],
  ] as const)('writes the %s file byte for byte, named with today', (kind, name, file) => {
    const built = buildCsv(kind, fixture(), report(), today);
    expect(built.name).toBe(name);
    const ok = bytes(built.text).equals(expected(file));
    // On a difference, show the texts side by side rather than two buffers.
    if (!ok) expect(built.text).toBe(expected(file).toString('utf8'));
    expect(ok).toBe(true);
  });

  it('keeps only the chosen client: its tasks and its tasks’ sessions, never a deleted task’s', () => {
    const rows = (text: string) => text.split('\r\n').slice(1);
    const tasks = rows(tasksCsv(fixture(), report('c-aurora')));
    expect(tasks.map((r) => r.split(';')[1])).toEqual(['"Post ""Dia da Mulher"""']);
    const sessions = rows(sessionsCsv(fixture(), report('c-aurora')));
    expect(sessions.map((r) => r.split(';')[0])).toEqual(['02/03/2025', '05/03/2025', '06/03/2025']);
    expect(sessions.join('\n')).not.toContain('(excluída)');
  });

  it('is only the header line when the period holds nothing', () => {
    const empty = { ...fixture(), tasks: [], sessions: [], statusChanges: [] };
    const none = { ...report(), slaByType: [], slaByClient: [] };
    for (const kind of ['tasks', 'sessions', 'sla'] as const) {
      const text = buildCsv(kind, empty, none, today).text;
      expect(text.startsWith('\uFEFF')).toBe(true);
      expect(text).not.toContain('\n');
      expect(text.split(';').length).toBeGreaterThan(10);
    }
  });

  it.each([
    ['Capa', 'Capa'],
    ['a;b', '"a;b"'],
    ['diz "oi"', '"diz ""oi"""'],
    ['"', '""""'],
    ['linha\nnova', '"linha\nnova"'],
    ['fim\r', '"fim\r"'],
    ['vírgula, sem aspas', 'vírgula, sem aspas'],
    [null, ''],
    [0, '0'],
  ])('writes the field %j as %j', (value, text) => {
    expect(csvField(value)).toBe(text);
  });
});
