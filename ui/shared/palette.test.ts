import { describe, expect, it } from 'vitest';

import { PALETTE, nextFreeColor } from './palette';

describe('nextFreeColor', () => {
  it.each([
    ['no siblings', [], '#e5484d'],
    ['skips used colours, whatever their case', ['#E5484D', '#f2684a'], '#f5b83d'],
    ['fills a gap before later colours', ['#e5484d', '#f5b83d'], '#f2684a'],
    ['foreign colours do not count', ['#000000'], '#e5484d'],
    ['all ten used: index = siblings mod 10', [...PALETTE, '#123456', '#654321'], PALETTE[2]],
  ])('%s', (_name, siblings, expected) => {
    expect(nextFreeColor(siblings)).toBe(expected);
  });
});
