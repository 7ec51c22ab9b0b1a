import { describe, expect, it } from 'vitest';

import { deadlineKey } from '../store/facts';
import { session as testSession, task } from '../../test/test-tasks';
import { sampleStats, taskTimes, typeSla } from './stats';

const session = (taskId: string, activeMs: number, supportMs = 0, manual = false) =>
  testSession({ taskId, activeMs, supportMs, manual });

describe('statistics of a sample', () => {
  it.each([
    ['empty', [], null],
    ['nothing above zero', [0, -5], null],
    ['one value', [42], { median: 42, p80: 42, avg: 42, n: 1 }],
    ['10 and 20', [20, 10], { median: 15, p80: 18, avg: 15, n: 2 }],
    ['zeros dropped before the positions', [0, 30, 10, 20, 0], { median: 20, p80: 26, avg: 20, n: 3 }],
    ['five values', [5, 1, 4, 2, 3], { median: 3, p80: 4.2, avg: 3, n: 5 }],
  ])('%s', (_, values, expected) => {
    const stats = sampleStats(values);
    if (expected === null) expect(stats).toBeNull();
    else for (const [k, v] of Object.entries(expected)) expect(stats![k as keyof typeof expected]).toBeCloseTo(v, 9);
  });
});

describe('task time totals', () => {
  const sessions = [session('a', 600, 300), session('a', 1200, 0, true), session('b', 0, 0, true)];

  it.each([
    [true, { totalMs: 2100, activeMs: 1800, slaTotalMs: 2100, slaActiveMs: 1800 }],
    [false, { totalMs: 2100, activeMs: 1800, slaTotalMs: 900, slaActiveMs: 600 }],
  ])('manual time counts always in one variant and in the other only when sla.manual is %s', (on, expected) => {
    expect(taskTimes(sessions, on).get('a')).toMatchObject({
      ...expected,
      manualMs: 1200,
      manualCount: 1,
      sessions: 2,
    });
  });

  it('the type statistics take finished tasks with a type and some time', () => {
    const tasks = [
      task({ id: 'a', typeId: 'logo', statusId: 'st-done' }),
      task({ id: 'b', typeId: 'logo', statusId: 'st-done' }),
      task({ id: 'c', typeId: 'logo', statusId: 'st-done' }), // no time
      task({ id: 'd', typeId: 'logo', statusId: 'st-doing' }), // not finished
      task({ id: 'e', typeId: null, statusId: 'st-done' }), // no type
    ];
    const statuses = [
      { id: 'st-done', kind: 'done' as const },
      { id: 'st-doing', kind: 'doing' as const },
    ];
    const all = [
      session('a', 10, 0),
      session('b', 20, 0),
      session('c', 0, 0),
      session('d', 99, 0),
      session('e', 99, 0),
      session('b', 40, 0, true),
    ];
    expect(typeSla(tasks, statuses, taskTimes(all, false))).toEqual(
      new Map([['logo', { median: 15, p80: 18, avg: 15, n: 2 }]]),
    );
    expect(typeSla(tasks, statuses, taskTimes(all, true)).get('logo')).toMatchObject({ median: 35, n: 2 });
  });
});

describe('deadline order key', () => {
  it.each([
    ['no date sorts last', null, null, '9999'],
    ['own time', '2025-03-10', '14:30', '2025-03-10 14:30'],
    ['short hour normalised', '2025-03-10', '9:05', '2025-03-10 09:05'],
    ['no time: end of the day', '2025-03-10', null, '2025-03-10 08:00'],
    ['an invalid time is no time', '2025-03-10', '25:00', '2025-03-10 08:00'],
    ['minutes out of range', '2025-03-10', '10:60', '2025-03-10 08:00'],
  ])('%s', (_, dueDate, dueTime, key) => {
    expect(deadlineKey({ dueDate, dueTime }, '8:00')).toBe(key);
  });
});
