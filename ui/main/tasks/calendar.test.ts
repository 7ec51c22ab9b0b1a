import { describe, expect, it } from 'vitest';

import { chipsShown, dayOrder, monthGrid, monthTitle, moreLabel, shortTime } from './calendar';
import { task } from '../../test/test-tasks';

describe('Calendário', () => {
  it.each([
    ['March 2025 starts on a Saturday: five leading days, six weeks', 2025, 2, '2025-02-24', '2025-04-06', 6],
    ['February 2021 fills exactly four weeks from Monday', 2021, 1, '2021-02-01', '2021-02-28', 4],
    ['September 2025 starts on a Monday', 2025, 8, '2025-09-01', '2025-10-05', 5],
  ])('%s', (_name, year, month, first, last, weeks) => {
    const grid = monthGrid(year, month);
    expect(grid.length).toBe(weeks);
    expect(grid[0]![0]).toBe(first);
    expect(grid.at(-1)!.at(-1)).toBe(last);
  });

  it('orders a day: open first, timed before untimed, then priority', () => {
    const done = new Set(['st-done']);
    const list = [
      task({ id: 'untimedUrgent', priority: 3 }),
      task({ id: 'doneEarly', dueTime: '08:00', statusId: 'st-done' }),
      task({ id: 'late', dueTime: '15:30' }),
      task({ id: 'early', dueTime: '9:00' }),
      task({ id: 'untimedLow', priority: 0 }),
    ];
    expect(dayOrder(list, done).map((t) => t.id)).toEqual([
      'early',
      'late',
      'untimedUrgent',
      'untimedLow',
      'doneEarly',
    ]);
  });

  it.each([
    ['15:00', '15h'],
    ['15:30', '15h30'],
    ['09:05', '9h05'],
  ])('short time %s → %s', (time, expected) => expect(shortTime(time)).toBe(expected));

  // Chips 20 px high with a 3 px gap (step 23); the "+N" line is 20 px.
  it.each([
    ['an empty day', 0, 100, 0],
    ['all fit', 3, 69, 3],
    ['one more than fits: the last one gives way to "+N"', 4, 69, 2],
    ['a full day keeps room for "+N"', 9, 69, 2],
    ['never more than four, however tall the cell', 9, 400, 4],
    ['four that fit show without "+N"', 4, 92, 4],
    ['a cell too short for one chip and "+N" shows "+N" alone', 2, 30, 0],
  ])('shows the chips that fit: %s', (_name, count, room, shown) =>
    expect(chipsShown(count, room, 23, 20)).toBe(shown),
  );

  it('writes the more link and the month title', () => {
    expect([moreLabel(1), moreLabel(3)]).toEqual(['+1 tarefa', '+3 tarefas']);
    expect(monthTitle(2025, 2)).toBe('Março de 2025');
  });
});
