import { describe, expect, it } from 'vitest';

import { hitBox, PAGE, placeBeside, placeInPage, SHAPES, springFrames, WINDOW_GEOMETRY, type Shape } from './shapes';

describe('the pill in its page', () => {
  it.each<[Shape, boolean, ReturnType<typeof hitBox>]>([
    ['compact', false, { x: 138, y: 12, width: 212, height: 36, full: false }],
    ['expanded', false, { x: 44, y: 12, width: 400, height: 124, full: false }],
    ['form', true, { x: 58, y: 12, width: 372, height: 166, full: true }],
  ])('%s takes clicks in its own box (full: %s)', (shape, full, box) => {
    expect(hitBox(shape, full)).toEqual(box);
  });

  it('leaves room around the widest shape and below the tallest for the menus', () => {
    expect(WINDOW_GEOMETRY).toEqual({ winW: 488, winH: 466, padTop: 12, maxW: 372, maxH: 166 });
    expect(PAGE.width).toBe(SHAPES.expanded.width + 2 * 44);
    expect(PAGE.height).toBe(PAGE.padTop + SHAPES.form.height + 72 + 216);
  });
});

describe('the spring between shapes', () => {
  const frames = springFrames(SHAPES.compact, SHAPES.expanded);
  const px = (v: string) => Number(v.replace('px', ''));

  it('starts where the pill is and ends at the new shape, settled from 55.6% of the time on', () => {
    expect(frames[0]).toEqual({ offset: 0, width: '212px', height: '36px', borderRadius: '18px' });
    expect(frames.at(-1)).toEqual({ offset: 1, width: '400px', height: '124px', borderRadius: '28px' });
    const settled = frames.at(-2)!;
    expect(settled.offset).toBeCloseTo(0.556);
    expect(px(settled.width)).toBeCloseTo(212 + 188 * 1.0017, 1);
    const offsets = frames.map((f) => f.offset);
    expect(offsets).toEqual([...offsets].sort((a, b) => a - b));
  });

  it('overshoots by about 4.6% at its peak, growing or shrinking', () => {
    const widest = Math.max(...frames.map((f) => px(f.width)));
    expect(widest).toBeCloseTo(212 + 188 * 1.0456, 1);
    const shrinking = springFrames(SHAPES.expanded, SHAPES.compact);
    expect(Math.min(...shrinking.map((f) => px(f.width)))).toBeCloseTo(400 - 188 * 1.0456, 1);
  });
});

describe('menus stay inside the page', () => {
  const menu = { width: 200, height: 300 };
  it.each([
    ['where it was asked, with room', { x: 100, y: 40 }, { left: 100, top: 40 }],
    ['pushed left from the right edge', { x: 400, y: 40 }, { left: 284, top: 40 }],
    ['pushed up from the bottom', { x: 100, y: 300 }, { left: 100, top: 162 }],
    ['kept off the top left corner', { x: -10, y: -5 }, { left: 4, top: 4 }],
  ])('%s', (_name, at, expected) => {
    expect(placeInPage(at, menu)).toEqual(expected);
  });

  it('opens a submenu on the side that has room', () => {
    const sub = { width: 160, height: 100 };
    expect(placeBeside({ left: 100, right: 280, top: 50 }, sub).left).toBe(280);
    expect(placeBeside({ left: 250, right: 430, top: 50 }, sub).left).toBe(90);
  });
});
