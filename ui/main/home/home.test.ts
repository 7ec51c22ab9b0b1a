import { describe, expect, it } from 'vitest';

import { longDate } from '../../shared/format';
import { STATUSES, task } from '../../test/test-tasks';
import type { Client, Project, Session, Status, StatusChange, Task } from '../store/types';
import type { TimerState } from '../timer/types';
import {
  greetingLine,
  homeFigures,
  rangesAt,
  sessionTime,
  todaySelector,
  todayView,
  withRunning,
  type HomeSource,
} from './home';

const MIN = 60_000;
// Tuesday 15 December 2026, 14:00 local; the week began on Monday the 14th.
const AT = new Date(2026, 11, 15, 14, 0).getTime();
const local = (day: number, h: number, m = 0) => new Date(2026, 11, day, h, m).getTime();
const { dayFrom, weekFrom } = rangesAt(AT);

let sessionSeq = 0;
function session(taskId: string, startedAt: number, fields: Partial<Session> = {}): Session {
  sessionSeq++;
  return {
    id: `s${sessionSeq}`,
    taskId,
    startedAt,
    endedAt: startedAt + 60 * MIN,
    activeMs: 0,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: 'manual',
    source: null,
    hasClock: false,
    program: null,
    note: null,
    editedAt: null,
    ...fields,
  };
}

/** A timer on `taskId` that started at `startedAt`, `closed` behind it and the open segment up to `lastTick`. */
function running(
  taskId: string,
  startedAt: number,
  closed: Partial<TimerState['closed']>,
  open: { kind: TimerState['segKind']; from: number; to: number },
): TimerState {
  return {
    sessionId: 'run',
    taskId,
    startedAt,
    segId: 'seg',
    segKind: open.kind,
    segStart: open.from,
    segCat: null,
    segApp: null,
    closed: { active: 0, support: 0, away: 0, idle: 0, ...closed },
    trail: [],
    lastTick: open.to,
    lastBeat: open.to,
    focusExe: null,
    focusLabel: '',
    beforeIdle: null,
    notice: null,
  };
}

describe('the greeting and the date', () => {
  it.each([
    ['Boa tarde', 'Ana', 'Boa tarde, Ana'],
    ['Bom dia', '  Ana Luísa ', 'Bom dia, Ana Luísa'],
    ['Boa noite', '', 'Boa noite'],
    ['Boa noite', '   ', 'Boa noite'],
    ['Bom dia', undefined, 'Bom dia'],
    ['Bom dia', 42, 'Bom dia'],
  ])('%s with the name %j reads %j', (greeting, name, expected) => {
    expect(greetingLine(greeting, name)).toBe(expected);
  });

  it.each([
    [AT, 'terça-feira, 15 de dezembro'],
    [new Date(2027, 2, 1, 0, 0).getTime(), 'segunda-feira, 1 de março'],
    [new Date(2026, 10, 29, 23, 59).getTime(), 'domingo, 29 de novembro'],
    [new Date(2026, 7, 8, 12).getTime(), 'sábado, 8 de agosto'],
  ])('the long date of %d is %j', (t, expected) => {
    expect(longDate(t)).toBe(expected);
  });
});

describe('time today and this week', () => {
  const tasks = [task({ id: 'a' }), task({ id: 'b' }), task({ id: 'gone', archivedAt: 1 })];
  const sessions = [
    // Monday: the week only.
    session('a', local(14, 10), { activeMs: 60 * MIN, supportMs: 30 * MIN, awayMs: 4 * MIN }),
    // Monday at midnight sharp still belongs to the week.
    session('b', weekFrom, { activeMs: 10 * MIN }),
    // The Sunday before: neither.
    session('a', local(13, 23, 59), { activeMs: 120 * MIN }),
    // Today, measured.
    session('a', local(15, 9), { activeMs: 40 * MIN, supportMs: 10 * MIN, awayMs: 5 * MIN, idleMs: 5 * MIN }),
    // Today, entered by hand.
    session('b', local(15, 8), { activeMs: 20 * MIN, supportMs: 10 * MIN, source: 'manual' }),
    // An archived task's time counts nowhere.
    session('gone', local(15, 10), { activeMs: 300 * MIN }),
  ];
  const base = sessionTime(sessions, tasks, dayFrom, weekFrom);

  it('sums the finished sessions that started since midnight and since Monday', () => {
    expect(base).toEqual({
      today: { workMs: 80 * MIN, programMs: 60 * MIN, manualMs: 30 * MIN, timedMs: 50 * MIN, pausedMs: 10 * MIN },
      weekMs: 90 * MIN + 10 * MIN + 80 * MIN,
    });
    expect(todayView(base)).toEqual({
      work: '1h 20min',
      program: '1h',
      manual: '30min',
      counting: '83%',
      inProgram: '75%',
      paused: '10min',
      week: '3h',
    });
  });

  it.each([
    {
      why: 'started today: today and the week',
      startedAt: local(15, 13),
      today: { workMs: 100 * MIN, programMs: 80 * MIN, manualMs: 30 * MIN, timedMs: 70 * MIN, pausedMs: 25 * MIN },
      week: 200 * MIN,
    },
    {
      why: 'started yesterday: the week only',
      startedAt: local(14, 23),
      today: base.today,
      week: 200 * MIN,
    },
    {
      why: 'started before Monday: neither',
      startedAt: local(13, 22),
      today: base.today,
      week: 180 * MIN,
    },
  ])('adds the running timer when it $why', ({ startedAt, today, week }) => {
    // 20 minutes in the program closed, then away from 13:45 to the live instant 14:00.
    const timer = running('a', startedAt, { active: 20 * MIN }, { kind: 'away', from: local(15, 13, 45), to: AT });
    expect(withRunning(base, timer, AT, dayFrom, weekFrom)).toEqual({ today, weekMs: week });
  });

  it('counts the open segment up to the live instant, never before the segment began', () => {
    const timer = running('a', local(15, 13), {}, { kind: 'active', from: local(15, 13, 50), to: local(15, 13, 50) });
    expect(withRunning(base, timer, local(15, 13, 55), dayFrom, weekFrom).today.programMs).toBe(65 * MIN);
    // A live clock that has not moved since before the segment adds nothing.
    expect(withRunning(base, timer, local(15, 12), dayFrom, weekFrom).today.programMs).toBe(60 * MIN);
  });

  it('shows dashes for shares of nothing', () => {
    const view = todayView(sessionTime([], tasks, dayFrom, weekFrom));
    expect(view).toMatchObject({ work: '0min', counting: '—', inProgram: '—', paused: '0min', week: '0min' });
  });

  it('keeps handing the same texts while the live second moves inside a minute', () => {
    const select = todaySelector(base, dayFrom, weekFrom);
    const timer = running('a', local(15, 13), {}, { kind: 'active', from: local(15, 13), to: local(15, 13) });
    const first = select(timer, local(15, 13, 10) + 1_000);
    expect(select(timer, local(15, 13, 10) + 30_000)).toBe(first);
    const next = select(timer, local(15, 13, 11) + 1_000);
    expect(next).not.toBe(first);
    expect(next.work).toBe('1h 31min');
  });
});

const st = (kind: Status['kind']) => STATUSES.find((s) => s.kind === kind)!.id;

function source(fields: Partial<HomeSource>): HomeSource {
  return {
    tasks: [],
    statuses: STATUSES,
    statusChanges: [],
    sessions: [],
    clients: [],
    projects: [],
    settings: {},
    ...fields,
  };
}

describe('the board at a glance', () => {
  const tasks: Task[] = [
    task({ statusId: st('todo') }),
    task({ statusId: st('todo') }),
    task({ statusId: st('todo'), archivedAt: 1 }),
    task({ statusId: st('doing') }),
    task({ statusId: st('client') }),
    task({ statusId: st('done'), completedAt: weekFrom }),
    task({ statusId: st('done'), completedAt: local(15, 9) }),
    task({ statusId: st('done'), completedAt: weekFrom - 1 }),
    task({ statusId: st('done'), completedAt: local(15, 9), archivedAt: 1 }),
    // A column that no longer exists counts nowhere.
    task({ statusId: 'st-gone' }),
  ];
  const projects: Project[] = [
    { id: 'p1', name: 'A', clientId: null, color: '#fff', status: 'open', createdAt: 0 },
    { id: 'p2', name: 'B', clientId: null, color: '#fff', status: 'archived', createdAt: 0 },
    { id: 'p3', name: 'C', clientId: null, color: '#fff', status: 'open', createdAt: 0 },
  ];

  it('counts open tasks per column in board order, and for done columns those finished since Monday', () => {
    const shuffled = [...STATUSES].reverse();
    const f = homeFigures(source({ tasks, projects, statuses: shuffled }), AT);
    expect(f.tiles.map((t) => [t.status.id, t.count])).toEqual([
      ['st-todo', 2],
      ['st-doing', 1],
      ['st-review', 0],
      ['st-client', 1],
      ['st-done', 2],
    ]);
    expect(f.openProjects).toBe(2);
  });

  it('counts each done column on its own', () => {
    const delivered: Status = {
      id: 'c-entregue',
      name: 'Entregue',
      color: '#000',
      position: 5,
      kind: 'done',
      custom: true,
    };
    const f = homeFigures(
      source({
        statuses: [...STATUSES, delivered],
        tasks: [...tasks, task({ statusId: 'c-entregue', completedAt: local(14, 8) })],
      }),
      AT,
    );
    expect(f.tiles.slice(-2).map((t) => [t.status.id, t.count])).toEqual([
      ['st-done', 2],
      ['c-entregue', 1],
    ]);
  });

  it('counts open tasks whose deadline has passed, at the due time or the end of the day', () => {
    const f = homeFigures(
      source({
        settings: { 'tasks.endOfDay': '13:30' },
        tasks: [
          task({ dueDate: '2026-12-15', dueTime: '14:00' }), // due now: overdue
          task({ dueDate: '2026-12-15', dueTime: '14:01' }),
          task({ dueDate: '2026-12-15' }), // end of day 13:30: overdue
          task({ dueDate: '2026-12-14', statusId: st('done'), completedAt: local(14, 9) }),
          task({ dueDate: '2026-12-01', archivedAt: 1 }),
          task({ dueDate: '2026-12-10', statusId: st('client') }),
        ],
      }),
      AT,
    );
    expect(f.overdue).toBe(3);
  });

  it('picks up to three tasks in development, highest priority first, then position', () => {
    const custom: Status = { id: 'c-dev2', name: 'Ajustes', color: '#000', position: 5, kind: 'doing', custom: true };
    const f = homeFigures(
      source({
        statuses: [...STATUSES, custom],
        tasks: [
          task({ id: 'low', statusId: st('doing'), priority: 0, position: -5 }),
          task({ id: 'high-2', statusId: st('doing'), priority: 2, position: 3 }),
          task({ id: 'todo-urgent', statusId: st('todo'), priority: 3 }),
          task({ id: 'high-1', statusId: 'c-dev2', priority: 2, position: 1 }),
          task({ id: 'urgent-archived', statusId: st('doing'), priority: 3, archivedAt: 1 }),
          task({ id: 'mid', statusId: st('doing'), priority: 1, position: 0 }),
        ],
      }),
      AT,
    );
    expect(f.doing.map((t) => t.id)).toEqual(['high-1', 'high-2', 'mid']);
  });
});

describe('estimate against real time', () => {
  const done = st('done');
  const tasks = [
    task({ id: 'old', statusId: done, completedAt: weekFrom - MIN, estimateMin: 60 }),
    task({ id: 'no-est', statusId: done, completedAt: local(15, 12) }),
    task({ id: 'under', statusId: done, completedAt: local(14, 9), estimateMin: 120 }),
    task({ id: 'over', statusId: done, completedAt: local(15, 10), estimateMin: 30 }),
    task({ id: 'open', statusId: st('review'), estimateMin: 30 }),
    ...[1, 2, 3, 4].map((i) => task({ id: `e${i}`, statusId: done, completedAt: local(14, 10 + i), estimateMin: 10 })),
  ];
  const sessions = [
    session('over', local(10, 9), { activeMs: 20 * MIN, supportMs: 5 * MIN }),
    // Manual time always counts here, whatever the statistics setting.
    session('over', local(15, 9), { activeMs: 10 * MIN, source: 'manual' }),
    session('under', local(14, 8), { activeMs: 90 * MIN }),
  ];

  it('lists up to six tasks finished this week, those with an estimate first, latest first', () => {
    const f = homeFigures(source({ tasks, sessions, settings: { 'sla.manual': false } }), AT);
    expect(f.estimates.map((r) => r.task.id)).toEqual(['over', 'e4', 'e3', 'e2', 'e1', 'under']);
    expect(f.estimates[0]).toMatchObject({ estimateMs: 30 * MIN, realMs: 35 * MIN, over: true });
    expect(f.estimates[5]).toMatchObject({ estimateMs: 120 * MIN, realMs: 90 * MIN, over: false });
    expect(f.estimates[1]).toMatchObject({ estimateMs: 10 * MIN, realMs: 0, over: false });
  });

  it('shows a task without an estimate when fewer have one', () => {
    const f = homeFigures(source({ tasks: tasks.filter((t) => !t.id.startsWith('e')), sessions }), AT);
    expect(f.estimates.map((r) => [r.task.id, r.estimateMs, r.over])).toEqual([
      ['over', 30 * MIN, true],
      ['under', 120 * MIN, false],
      ['no-est', null, false],
    ]);
  });
});

describe('time with the client', () => {
  const clients: Client[] = ['Alvor', 'Brisa', 'Corvo', 'Duna'].map((name) => ({
    id: name.toLowerCase(),
    name,
    color: '#123456',
    archived: false,
    createdAt: 0,
  }));
  let changeSeq = 0;
  const change = (taskId: string, toKind: Status['kind'], changedAt: number): StatusChange => ({
    id: `c${++changeSeq}`,
    taskId,
    fromStatusId: null,
    toStatusId: st(toKind),
    fromKind: null,
    toKind,
    isRework: false,
    changedAt,
  });
  const H = 60 * MIN;
  const tasks = [
    task({ id: 'a1', clientId: 'alvor', statusId: st('done'), completedAt: local(1, 9) }),
    task({ id: 'a2', clientId: 'alvor' }),
    task({ id: 'a3', clientId: 'alvor' }), // never with the client: does not lower the mean
    task({ id: 'b1', clientId: 'brisa', statusId: st('client') }),
    task({ id: 'c1', clientId: 'corvo' }),
    task({ id: 'c2', clientId: 'corvo', archivedAt: 1 }),
    task({ id: 'x1', clientId: null }),
  ];
  const statusChanges = [
    change('a1', 'client', local(1, 8)),
    change('a1', 'done', local(1, 9)), // 1 h
    change('a2', 'client', local(2, 8)),
    change('a2', 'doing', local(2, 11)), // 3 h
    change('b1', 'client', local(15, 11, 30)), // still there: 2 h 30 min up to now
    change('c1', 'client', local(3, 8)),
    change('c1', 'review', local(3, 8, 30)), // 30 min
    change('c2', 'client', local(3, 8)),
    change('c2', 'review', local(3, 20)), // archived: left out
    change('x1', 'client', local(3, 8)),
    change('x1', 'review', local(3, 20)), // no client: left out
  ];

  it('gives the mean per client over the tasks that waited on it, largest first', () => {
    const f = homeFigures(source({ tasks, statusChanges, clients }), AT);
    expect(f.clientTimes.map((c) => [c.client.name, c.meanMs, c.tasks])).toEqual([
      ['Brisa', 2.5 * H, 1],
      ['Alvor', 2 * H, 2],
      ['Corvo', 30 * MIN, 1],
    ]);
  });
});

describe('the next deadlines', () => {
  const dated = (id: string, dueDate: string | null, dueTime: string | null, fields: Partial<Task> = {}) =>
    task({ id, dueDate, dueTime, ...fields });

  it('lists the five earliest open deadlines, a missing or invalid time read as the end of the day', () => {
    const tasks = [
      dated('tomorrow', '2026-12-16', '08:00'),
      dated('today-eod', '2026-12-15', null),
      dated('today-bad', '2026-12-15', '25:00'), // invalid: the end of the day, 17:00
      dated('today-9', '2026-12-15', '9:05'), // read as 09:05, before 10:00
      dated('today-10', '2026-12-15', '10:00'),
      dated('overdue', '2026-12-01', '12:00'),
      dated('no-date', null, null),
      dated('done', '2026-11-01', null, { statusId: st('done'), completedAt: local(1, 1) }),
      dated('archived', '2026-11-01', null, { archivedAt: 1 }),
      dated('later', '2027-01-10', null),
    ];
    const f = homeFigures(source({ tasks, settings: { 'tasks.endOfDay': '17:00' } }), AT);
    expect(f.deadlines.map((d) => [d.task.id, d.time, d.overdue])).toEqual([
      ['overdue', '12:00', true],
      ['today-9', '09:05', true],
      ['today-10', '10:00', true],
      ['today-eod', null, false],
      ['today-bad', null, false],
    ]);
  });

  it('breaks ties by priority, then position', () => {
    const tasks = [
      dated('low', '2026-12-20', '10:00', { priority: 0, position: 0 }),
      dated('high-b', '2026-12-20', '10:00', { priority: 2, position: 5 }),
      dated('high-a', '2026-12-20', '10:00', { priority: 2, position: 1 }),
    ];
    expect(homeFigures(source({ tasks }), AT).deadlines.map((d) => d.task.id)).toEqual(['high-a', 'high-b', 'low']);
  });
});
