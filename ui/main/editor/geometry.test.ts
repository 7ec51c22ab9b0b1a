import { describe, expect, it } from 'vitest';

import { cardLeft, moveTarget, newImageWidth, resizedWidth } from './geometry';

describe('image measures', () => {
  it.each([
    ['left grows with the pointer', 200, 30, 'left', 600, 230],
    ['centred grows twice as fast', 200, 30, 'center', 600, 260],
    ['right-aligned grows leftwards', 200, -30, 'right', 600, 230],
    ['never below 60 pixels', 100, -80, 'left', 600, 60],
    ['never wider than the region', 500, 300, 'left', 600, 600],
    ['rounded', 200, 10.4, 'center', 600, 221],
    ['a region narrower than the minimum still allows 60', 100, -90, 'left', 40, 60],
  ] as const)('%s', (_, start, dx, align, region, width) => {
    expect(resizedWidth(start, dx, align, region)).toBe(width);
  });

  it('takes the natural width up to 320, or 320 when unknown', () => {
    expect([newImageWidth(120), newImageWidth(1920), newImageWidth(0)]).toEqual([120, 320, 320]);
  });
});

describe('where a moved image lands', () => {
  const blocks = [
    { top: 100, bottom: 120 },
    { top: 120, bottom: 200 },
    { top: 200, bottom: 220 },
  ];
  it.each([
    ['above the region: before the first block', 90, { index: 0, before: true }],
    ['upper half of a block: before it', 130, { index: 1, before: true }],
    ['lower half of a block: after it', 170, { index: 1, before: false }],
    ['on a block’s bottom edge: that block', 120, { index: 0, before: false }],
    ['below every block: after the last', 400, { index: 2, before: false }],
  ])('%s', (_, y, target) => {
    expect(moveTarget(blocks, y, 100)).toEqual(target);
  });
  it('has nowhere to go without other blocks', () => {
    expect(moveTarget([], 150, 100)).toBeNull();
  });
});

describe('the chip card', () => {
  it('opens under the chip, moved left to stay inside the editor', () => {
    expect(cardLeft(50, 0, 600)).toBe(50);
    expect(cardLeft(450, 0, 600)).toBe(300);
    expect(cardLeft(10, 20, 250)).toBe(20);
  });
});
