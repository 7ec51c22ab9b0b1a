import { describe, expect, it } from 'vitest';

import { createFactsSelector, deadlineInstant, endOfDay, taskFacts } from './facts';
import type { Status, StatusChange, StatusKind, Task } from './types';

const statuses: Status[] = (['todo', 'doing', 'review', 'client', 'done'] as StatusKind[]).map((kind, position) => ({
  id: `st-${kind}`,
  name: kind,
  color: '#000000',
  position,
  kind,
  custom: false,
}));

const task = (over: Partial<Task> = {}): Task =>
  ({ id: 't', statusId: 'st-doing', dueDate: null, dueTime: null, ...over }) as Task;

/** History from [at, toKind, isRework?] steps, each from the kind before it. */
function history(steps: Array<[number, StatusKind, boolean?]>): StatusChange[] {
  let from: StatusKind | null = null;
  return steps.map(([at, to, rework = false], i) => {
    const row: StatusChange = {
      id: `c${i}`,
      taskId: 't',
      fromStatusId: from && `st-${from}`,
      toStatusId: `st-${to}`,
      fromKind: from,
      toKind: to,
      isRework: rework,
      changedAt: at,
    };
    from = to;
    return row;
  });
}

const at = (h: number, m = 0, day = 10) => new Date(2025, 2, day, h, m).getTime();

describe('task facts', () => {
  it('time with the client adds every stay in a client column, the last one up to now', () => {
    const rows = history([
      [0, 'todo'],
      [100, 'client'],
      [250, 'review'], // 150
      [300, 'client'],
      [320, 'client'], // 20, and a new stay opens
      [400, 'doing', true], // 80
      [1000, 'client'],
    ]);
    const f = taskFacts(task({ statusId: 'st-client' }), rows, statuses, '18:00', 1500);
    expect(f).toMatchObject({ clientMs: 150 + 20 + 80 + 500, reworks: 1, needsAdjust: false });
  });

  it('needs an adjustment while in development right after a rework', () => {
    const rows = history([
      [0, 'review'],
      [1, 'doing', true],
    ]);
    expect(taskFacts(task(), rows, statuses, '18:00', 2).needsAdjust).toBe(true);
    expect(taskFacts(task({ statusId: 'st-review' }), rows, statuses, '18:00', 2).needsAdjust).toBe(false);
    expect(taskFacts(task(), history([[0, 'doing']]), statuses, '18:00', 2).needsAdjust).toBe(false);
  });

  it.each([
    { what: 'before the time', due: '2025-03-10', time: '14:00', now: at(13, 59), overdue: false },
    { what: 'at the time', due: '2025-03-10', time: '14:00', now: at(14), overdue: true },
    { what: 'no time: before the end of the day', due: '2025-03-10', time: null, now: at(17, 59), overdue: false },
    { what: 'no time: at the end of the day', due: '2025-03-10', time: null, now: at(18), overdue: true },
    { what: 'a day after', due: '2025-03-09', time: null, now: at(8), overdue: true },
    { what: 'finished', due: '2025-03-09', time: null, now: at(8), overdue: false, status: 'st-done' },
    { what: 'no deadline', due: null, time: null, now: at(23), overdue: false },
  ])('overdue $what: $overdue', ({ due, time, now, overdue, status }) => {
    const t = task({ dueDate: due, dueTime: time, statusId: status ?? 'st-doing' });
    expect(taskFacts(t, [], statuses, '18:00', now).overdue).toBe(overdue);
  });

  it.each([
    [undefined, '18:00'],
    ['7:30', '7:30'],
    ['17:45', '17:45'],
    ['24:00', '18:00'],
    ['17:5', '18:00'],
    ['cinco', '18:00'],
    [1730, '18:00'],
  ])('tasks.endOfDay %j gives %j', (value, expected) => {
    expect(endOfDay(value === undefined ? {} : { 'tasks.endOfDay': value })).toBe(expected);
  });

  it('a deadline without a time falls at the end of the working day', () => {
    expect(deadlineInstant('2025-03-10', null, '7:30')).toBe(at(7, 30));
    expect(deadlineInstant('2025-03-10', '09:15', '7:30')).toBe(at(9, 15));
  });

  it('the selector recomputes only when its inputs change', () => {
    const select = createFactsSelector();
    const source = { tasks: [task()], statuses, statusChanges: history([[0, 'doing']]), settings: {} };
    const first = select(source, 10);
    expect(select({ ...source }, 10)).toBe(first);
    expect(select(source, 11)).not.toBe(first);
    const moved = {
      ...source,
      statusChanges: history([
        [0, 'review'],
        [5, 'doing', true],
      ]),
    };
    expect(select(moved, 11).get('t')!.reworks).toBe(1);
  });
});
