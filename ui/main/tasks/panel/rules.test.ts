import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../../shared/clock';
import type { Program, Project, Recurrence, Status, StatusChange } from '../../store/types';
import { changesOf, draftFor, leadDaysOf, ruleOf } from './repeat';
import { clientChoice, columnHistory, modeOptions, newTaskFields, projectChoice, projectOptions } from './rules';

const status = (id: string, kind: Status['kind'], position: number, custom = !id.startsWith('st-')): Status => ({
  id,
  name: id,
  color: '#000',
  position,
  kind,
  custom,
});
const statuses = [status('custom-todo', 'todo', 0), status('st-todo', 'todo', 1), status('st-doing', 'doing', 2)];

const project = (id: string, clientId: string | null, open = true): Project => ({
  id,
  name: id,
  clientId,
  color: '#000',
  status: open ? 'open' : 'archived',
  createdAt: 0,
});
const projects = [
  project('p-acme', 'acme'),
  project('p-free', null),
  project('p-old', 'acme', false),
  project('p-beta', 'beta'),
];

describe('a new task', () => {
  it('starts in the seed "to do" column with "Média" and nothing else chosen', () => {
    expect(newTaskFields(statuses, {})).toEqual({
      title: '',
      statusId: 'st-todo',
      priority: 1,
      typeId: null,
      clientId: null,
      projectId: null,
      programExe: null,
      countMode: null,
      dueDate: null,
      dueTime: null,
      estimateMin: null,
      tagIds: [],
    });
  });

  it('takes what the caller gives, and ignores keys given as undefined', () => {
    expect(
      newTaskFields(statuses, { statusId: 'st-doing', clientId: 'acme', dueDate: '2025-03-12', typeId: undefined }),
    ).toMatchObject({ statusId: 'st-doing', clientId: 'acme', dueDate: '2025-03-12', typeId: null, priority: 1 });
  });

  it('falls back to the first column when no column is of kind "to do"', () => {
    expect(newTaskFields([status('x', 'doing', 0)], {}).statusId).toBe('x');
  });
});

describe('client and project follow each other', () => {
  it.each([
    ['another client’s project is dropped', 'beta', 'p-acme', { clientId: 'beta', projectId: null }],
    ['the client’s own project stays', 'acme', 'p-acme', { clientId: 'acme' }],
    ['a project without client stays', 'beta', 'p-free', { clientId: 'beta' }],
    ['clearing the client keeps a client-less project', null, 'p-free', { clientId: null }],
    ['clearing the client drops a client’s project', null, 'p-acme', { clientId: null, projectId: null }],
    ['no project', 'acme', null, { clientId: 'acme' }],
  ])('choosing a client: %s', (_, clientId, projectId, patch) => {
    expect(clientChoice(clientId, { projectId }, projects)).toEqual(patch);
  });

  it.each([
    ['a project with a client brings the client', 'p-beta', { projectId: 'p-beta', clientId: 'beta' }],
    ['a project without client leaves the client', 'p-free', { projectId: 'p-free' }],
    ['no project', null, { projectId: null }],
  ])('choosing a project: %s', (_, projectId, patch) => {
    expect(projectChoice(projectId, projects)).toEqual(patch);
  });

  it.each([
    ['no client: every open project', null, null, ['p-acme', 'p-free', 'p-beta']],
    ['a client: its open projects and those without client', 'acme', null, ['p-acme', 'p-free']],
    ['the current project shows even archived', 'acme', 'p-old', ['p-acme', 'p-free', 'p-old']],
  ])('projects offered: %s', (_, clientId, current, ids) => {
    expect(projectOptions(projects, clientId, current).map((p) => p.id)).toEqual(ids);
  });
});

describe('counting-mode choices', () => {
  const programs: Program[] = [{ id: 'pr1', name: 'Photoshop', exe: 'photoshop.exe', position: 0 }];

  it('lists the two modes with their hints, the programs, then the task’s own program', () => {
    expect(modeOptions(programs, 'blender').map((o) => [o.label, o.hint ?? null, o.patch])).toEqual([
      ['Todo o tempo', 'só a inatividade pausa', { countMode: 'all', programExe: null }],
      ['Apps de foco', 'Design, Docs, IA…', { countMode: 'focus', programExe: null }],
      ['Photoshop', null, { countMode: 'program', programExe: 'photoshop.exe' }],
      ['blender', null, { countMode: 'program', programExe: 'blender' }],
    ]);
  });

  it('does not repeat a program that is already listed', () => {
    expect(modeOptions(programs, 'photoshop.exe')).toHaveLength(3);
  });
});

describe('column history', () => {
  const change = (id: string, from: string | null, to: string, at: number, isRework = false): StatusChange => ({
    id,
    taskId: 't1',
    fromStatusId: from,
    toStatusId: to,
    fromKind: null,
    toKind: 'todo',
    isRework,
    changedAt: at,
  });
  const names = [
    { ...status('st-todo', 'todo', 0), name: 'Iniciar' },
    { ...status('st-doing', 'doing', 1), name: 'Em Desenvolvimento' },
    { ...status('st-review', 'review', 2), name: 'Em Revisão' },
  ];

  it('reads newest first, with the creation row, reworks and deleted columns', () => {
    const rows = columnHistory(
      't1',
      [
        change('c0', null, 'st-todo', 100),
        change('c1', 'st-todo', 'st-doing', 200),
        { ...change('other', null, 'st-todo', 250), taskId: 't2' },
        change('c2', 'st-doing', 'st-review', 300),
        change('c3', 'st-review', 'st-doing', 300, true),
        change('c4', 'st-doing', 'gone', 400),
      ],
      names,
    );
    expect(rows.map((r) => [r.text, r.rework])).toEqual([
      ['Em Desenvolvimento → —', false],
      ['Em Revisão → Em Desenvolvimento', true],
      ['Em Desenvolvimento → Em Revisão', false],
      ['Iniciar → Em Desenvolvimento', false],
      ['Criada em Iniciar', false],
    ]);
  });
});

describe('the rule editor', () => {
  beforeEach(() => setClock(() => new Date(2025, 2, 10, 9).getTime())); // a Monday
  afterEach(() => setClock());

  const recurrence = (rule: Recurrence['rule'], leadDays = 3): Recurrence => ({
    id: 'r1',
    rule,
    template: {} as Recurrence['template'],
    nextDue: '2025-03-17',
    leadDays,
    paused: false,
    createdAt: 0,
  });

  it('proposes every week on the weekday of the deadline, anchored there, three days ahead', () => {
    const draft = draftFor(null, '2025-03-13');
    expect(ruleOf(draft)).toEqual({ kind: 'weekly', days: [4], every: 1, anchor: '2025-03-13' });
    expect(leadDaysOf(draft)).toBe(3);
    expect(ruleOf({ ...draft, kind: 'monthly' })).toEqual({ kind: 'monthly', day: 13 });
    expect(ruleOf(draftFor(null, null))).toEqual({ kind: 'weekly', days: [1], every: 1, anchor: '2025-03-10' });
  });

  it.each([
    ['a week without days is no rule', { kind: 'weekly' as const, days: [] }, null],
    ['a month day past 31 is 31', { kind: 'monthly' as const, monthDay: 40 }, { kind: 'monthly', day: 31 }],
    [
      'an interval below one day is one',
      { kind: 'interval' as const, intervalDays: 0 },
      { kind: 'interval', every: 1 },
    ],
    ['an interval left empty is one', { kind: 'interval' as const, intervalDays: NaN }, { kind: 'interval', every: 1 }],
  ])('%s', (_, patch, rule) => {
    expect(ruleOf({ ...draftFor(null, '2025-03-13'), ...patch })).toEqual(rule);
  });

  it.each([
    ['lead days past 60 are 60', 99, 60],
    ['negative lead days are 0', -2, 0],
    ['empty lead days are the default', NaN, 3],
  ])('%s', (_, leadDays, expected) => {
    expect(leadDaysOf({ ...draftFor(null, null), leadDays })).toBe(expected);
  });

  it('saves only what changed, whatever the order of the stored days', () => {
    const rec = recurrence({ kind: 'weekly', days: [4, 1], every: 1, anchor: '2025-03-10' });
    const same = draftFor(rec, '2025-03-13');
    expect(changesOf(rec, same)).toBeNull();
    expect(changesOf(rec, { ...same, leadDays: 0 })).toEqual({ leadDays: 0 });
    expect(changesOf(rec, { ...same, every: 2 })).toEqual({
      rule: { kind: 'weekly', days: [1, 4], every: 2, anchor: '2025-03-10' },
    });
    expect(changesOf(rec, { ...same, days: [] })).toBeNull();
  });
});
