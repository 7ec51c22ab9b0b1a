// How a heat map is drawn: the hours it spans, the strength of each cell's colour and the
// busiest cell it names.

import type { HeatGrid } from './types';

/** Hours shown at least, so that a short day still reads as a working day. */
const LATEST_FIRST_HOUR = 8;
const EARLIEST_LAST_HOUR = 19;

/** The first and last hour (inclusive) to draw: every hour with time, and at least 8–19. */
export function hourSpan(grid: HeatGrid): { from: number; to: number } {
  let first = 24;
  let last = -1;
  for (const day of grid)
    day.forEach((ms, hour) => {
      if (ms <= 0) return;
      first = Math.min(first, hour);
      last = Math.max(last, hour);
    });
  return { from: Math.min(first, LATEST_FIRST_HOUR), to: Math.max(last, EARLIEST_LAST_HOUR) };
}

/** The cell with the most time (the first of equals, Monday first); null on an empty grid. */
export function busiestCell(grid: HeatGrid): { day: number; hour: number; ms: number } | null {
  let best: { day: number; hour: number; ms: number } | null = null;
  grid.forEach((row, day) =>
    row.forEach((ms, hour) => {
      if (ms > 0 && (!best || ms > best.ms)) best = { day, hour, ms };
    }),
  );
  return best;
}

/** 0 for an empty cell, else 18% plus up to 82% in proportion to the busiest cell. */
export const cellStrength = (ms: number, max: number): number => (ms > 0 && max > 0 ? 0.18 + (0.82 * ms) / max : 0);

/** "#4cb877" at an opacity, as rgba (the shell's engine has no color-mix). */
export function tint(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${Math.round(alpha * 1000) / 1000})`;
}
