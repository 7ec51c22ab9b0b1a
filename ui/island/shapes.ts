// The pill's shapes inside the island's page, the box each one takes clicks in, and the
// spring that carries the pill from one shape to the next.

export type Shape = 'compact' | 'expanded' | 'form';

export interface Box {
  width: number;
  height: number;
  radius: number;
}

export const SHAPES: Readonly<Record<Shape, Box>> = {
  compact: { width: 212, height: 36, radius: 18 },
  expanded: { width: 400, height: 124, radius: 28 },
  form: { width: 372, height: 166, radius: 26 },
};

/** The page is the whole island window: room around the widest shape, and below the tallest
 * for the menus and drop-downs, which must open inside it to be seen at all. */
export const PAGE = { width: 488, height: 466, padTop: 12 } as const;

/** What the native side needs to size the window and keep the pill on a monitor: the
 * largest shape is the one that must always fit. */
export const WINDOW_GEOMETRY = {
  winW: PAGE.width,
  winH: PAGE.height,
  padTop: PAGE.padTop,
  maxW: SHAPES.form.width,
  maxH: SHAPES.form.height,
} as const;

export interface HitBox {
  x: number;
  y: number;
  width: number;
  height: number;
  full: boolean;
}

/** The pill's box in the page; `full` while a menu is open makes the whole page take clicks. */
export function hitBox(shape: Shape, full: boolean): HitBox {
  const { width, height } = SHAPES[shape];
  return { x: (PAGE.width - width) / 2, y: PAGE.padTop, width, height, full };
}

/** Where the pill is on its way to its new shape, as a share of the way; it overshoots by
 * about 4.6% and settles. Equal steps up to 55.6% of the time, then it rests at 1. */
const SPRING_STEPS = [
  0, 0.0628, 0.2072, 0.3822, 0.555, 0.7064, 0.8281, 0.9185, 0.9803, 1.0185, 1.0385, 1.0456, 1.0445, 1.0388, 1.031,
  1.0229, 1.0155, 1.0095, 1.0049, 1.0017,
];
const SPRING_SETTLES_AT = 0.556;
export const SPRING_MS = 520;
/** Reduced motion: the shape changes at once (a zero-length animation would not run at all). */
export const REDUCED_SPRING_MS = 1;

export interface SpringFrame {
  offset: number;
  width: string;
  height: string;
  borderRadius: string;
}

/**
 * The spring as keyframes with linear steps between them: the web engine of the desktop shell
 * predates piecewise-linear easing in CSS, and keyframes at the same points draw the same curve.
 */
export function springFrames(from: Box, to: Box): SpringFrame[] {
  const at = (v: number, a: number, b: number) => `${Math.round((a + (b - a) * v) * 100) / 100}px`;
  const frame = (offset: number, v: number): SpringFrame => ({
    offset,
    width: at(v, from.width, to.width),
    height: at(v, from.height, to.height),
    borderRadius: at(v, from.radius, to.radius),
  });
  const last = SPRING_STEPS.length - 1;
  return [...SPRING_STEPS.map((v, i) => frame((i / last) * SPRING_SETTLES_AT, v)), frame(1, 1)];
}

/** Where a menu of `size` opened at `at` goes so that all of it stays in the page. */
export function placeInPage(
  at: { x: number; y: number },
  size: { width: number; height: number },
  margin = 4,
): { left: number; top: number } {
  const clamp = (v: number, room: number) => Math.max(margin, Math.min(v, room - margin));
  return { left: clamp(at.x, PAGE.width - size.width), top: clamp(at.y, PAGE.height - size.height) };
}

/** A submenu beside its item: to the right when it fits there, else to the left. */
export function placeBeside(
  item: { left: number; right: number; top: number },
  size: { width: number; height: number },
  margin = 4,
): { left: number; top: number } {
  const left = item.right + size.width <= PAGE.width - margin ? item.right : item.left - size.width;
  return placeInPage({ x: left, y: item.top - margin }, size, margin);
}
