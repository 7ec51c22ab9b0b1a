import { describe, expect, it } from 'vitest';

import { clickedSlot, drawnRange, layoutColumns, movedEnd, movedLength, movedStart, resizedEnd } from './grid';

const at = (h: number, m = 0) => h * 60 + m;
const span = (name: string, start: number, end: number) => ({ name, start, end });

describe('overlapping items share the column', () => {
  it.each([
    ['apart', [span('a', at(9), at(10)), span('b', at(10), at(11))], { a: [0, 1], b: [0, 1] }],
    ['two overlapping', [span('a', at(9), at(10)), span('b', at(9, 30), at(11))], { a: [0, 2], b: [1, 2] }],
    [
      'a free column is reused inside the group',
      [span('a', at(9), at(12)), span('b', at(9), at(10)), span('c', at(10), at(11))],
      { a: [0, 2], b: [1, 2], c: [1, 2] },
    ],
    [
      'longer first on a tie',
      [span('short', at(9), at(9, 30)), span('long', at(9), at(11))],
      { long: [0, 2], short: [1, 2] },
    ],
    [
      'a chain keeps one group while it overlaps the latest end',
      [span('a', at(9), at(11)), span('b', at(10), at(12)), span('c', at(11, 30), at(13)), span('d', at(13), at(14))],
      { a: [0, 2], b: [1, 2], c: [0, 2], d: [0, 1] },
    ],
  ])('%s', (_, items, expected) => {
    const placed = Object.fromEntries(layoutColumns(items).map((p) => [p.item.name, [p.col, p.cols]]));
    expect(placed).toEqual(expected);
  });
});

describe('gestures on the time grid', () => {
  it.each([
    // pointer, press offset, length → start
    ['snapped to 15 minutes', at(10, 7), 0, 60, at(10, 0)],
    ['the press offset is kept', at(10, 40), 25, 60, at(10, 15)],
    ['a one-hour event at the bottom starts at 23:00 at the latest', at(23, 50), 0, 60, at(23)],
    ['a 15-minute item never starts after 23:45', at(23, 59), 0, 15, at(23, 45)],
    ['nothing before midnight', -40, 0, 60, 0],
  ])('move: %s', (_, pointer, offset, length, start) => {
    expect(movedStart(pointer, offset, length)).toBe(start);
    expect(movedEnd(start, length)).toBeLessThanOrEqual(at(23, 59));
  });

  it.each([
    ['snapped', at(11, 8), at(10), at(11, 15)],
    ['at least 15 minutes', at(9), at(10), at(10, 15)],
    ['never past 23:59', at(24, 30), at(22), at(23, 59)],
  ])('resize: %s', (_, pointer, start, end) => expect(resizedEnd(pointer, start)).toBe(end));

  it.each([
    ['downwards', at(9, 2), at(10, 20), { start: at(9), end: at(10, 15) }],
    ['upwards', at(10, 20), at(9, 2), { start: at(9), end: at(10, 15) }],
    ['a tiny drag makes 15 minutes', at(9), at(9, 5), { start: at(9), end: at(9, 15) }],
    ['to the bottom ends at 23:59', at(22), at(24), { start: at(22), end: at(23, 59) }],
  ])('draw: %s', (_, press, pointer, range) => expect(drawnRange(press, pointer)).toEqual(range));

  it.each([
    [at(9, 10), { start: at(9), end: at(10) }],
    [at(9, 45), { start: at(9, 30), end: at(10, 30) }],
    [at(23, 40), { start: at(23), end: at(24) }],
  ])('press on an empty slot at %i', (minute, range) => expect(clickedSlot(minute)).toEqual(range));

  it.each([
    [{ kind: 'event', allDay: false, start: at(9), end: at(10, 30) }, 90],
    [{ kind: 'event', allDay: true, start: 0, end: 0 }, 60],
    [{ kind: 'task', allDay: true, start: 0, end: 0 }, 30],
    [{ kind: 'todo', allDay: false, start: at(8), end: at(8, 30) }, 30],
  ] as const)('length of a moved %o', (item, length) => expect(movedLength(item)).toBe(length));
});
