import { describe, expect, it } from 'vitest';

import { evenTops, sliceInView } from './windowing';

describe('sliceInView', () => {
  const tops = evenTops(100, 10); // 100 items of 10 px, 1,000 px in all

  it.each([
    { name: 'at the top', top: 0, height: 50, overscan: 0, start: 0, end: 5 },
    { name: 'an item cut at the top edge is drawn', top: 15, height: 50, overscan: 0, start: 1, end: 7 },
    { name: 'overscan on both sides', top: 200, height: 50, overscan: 30, start: 17, end: 28 },
    { name: 'at the bottom', top: 950, height: 50, overscan: 20, start: 93, end: 100 },
    { name: 'scrolled past the end (content shrank)', top: 5000, height: 50, overscan: 0, start: 99, end: 100 },
    { name: 'before the container is measured', top: 0, height: 0, overscan: 25, start: 0, end: 3 },
  ])('$name', ({ top, height, overscan, start, end }) => {
    const s = sliceInView(tops, top, height, overscan);
    expect([s.start, s.end]).toEqual([start, end]);
    // The spacers and the drawn items always add up to the whole height.
    expect(s.before + (tops[s.end]! - tops[s.start]!) + s.after).toBe(1000);
  });

  it('handles items of different heights', () => {
    // A 30 px header, two 10 px rows, another header, three rows.
    const tops = [0, 30, 40, 50, 80, 90, 100, 110];
    expect(sliceInView(tops, 45, 30, 0)).toEqual({ start: 2, end: 4, before: 40, after: 30 });
  });

  it('draws nothing for no items', () => {
    expect(sliceInView([0], 0, 500, 100)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});
