// The Kanban drag in progress, in its own small store so that only the columns it touches
// draw again while the pointer moves.

import { create } from 'zustand';

export interface KanbanDrag {
  taskId: string | null;
  fromId: string | null;
  overId: string | null;
  /** Where the card would land in the target column's list without it. */
  index: number;
  mode: 'pointer' | 'keyboard';
  /** The lifted card's height: the room the target column opens for it. */
  height: number;
}

export const idleDrag = (): KanbanDrag => ({
  taskId: null,
  fromId: null,
  overId: null,
  index: 0,
  mode: 'pointer',
  height: 0,
});

export const useKanbanDrag = create<KanbanDrag>()(() => idleDrag());

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The rectangle whose nearest corner is closest to the point; -1 for none. */
export function nearestByCorners(x: number, y: number, rects: readonly Rect[]): number {
  let best = -1;
  let bestDistance = Infinity;
  rects.forEach((r, i) => {
    for (const [cx, cy] of [
      [r.left, r.top],
      [r.right, r.top],
      [r.left, r.bottom],
      [r.right, r.bottom],
    ] as const) {
      const d = (cx - x) ** 2 + (cy - y) ** 2;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
  });
  return best;
}

/** How many of the stacked cards have their middle above `y`: the index a drop at `y` takes. */
export function indexAt(y: number, middles: readonly number[]): number {
  let lo = 0;
  let hi = middles.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (middles[mid]! < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
