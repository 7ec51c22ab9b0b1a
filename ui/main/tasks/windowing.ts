// Long views draw only what the scroll container shows: thousands of rows with inputs
// are too slow to build and to re-render.

import { useLayoutEffect, useState } from 'react';

export interface Slice {
  /** First item drawn. */
  start: number;
  /** One past the last item drawn. */
  end: number;
  /** Height of the items left out above. */
  before: number;
  /** Height of the items left out below. */
  after: number;
}

/**
 * The items that meet [top - overscan, top + height + overscan]. `tops` holds each item's
 * top offset followed by the total height, so it is one longer than the item count.
 */
export function sliceInView(tops: readonly number[], top: number, height: number, overscan: number): Slice {
  const count = tops.length - 1;
  if (count <= 0) return { start: 0, end: 0, before: 0, after: 0 };
  const total = tops[count]!;
  const from = top - overscan;
  const to = top + height + overscan;
  // First item whose bottom is below `from`.
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1]! > from) hi = mid;
    else lo = mid + 1;
  }
  const start = Math.min(lo, count - 1);
  // First item whose top is at or below `to`.
  lo = start;
  hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid]! >= to) hi = mid;
    else lo = mid + 1;
  }
  const end = Math.max(lo, start + 1);
  return { start, end, before: tops[start]!, after: total - tops[end]! };
}

/** Top offsets of `count` items of one height, followed by the total. */
export function evenTops(count: number, height: number): number[] {
  const tops = new Array<number>(count + 1);
  for (let i = 0; i <= count; i++) tops[i] = i * height;
  return tops;
}

/**
 * The scroll position and visible height of a scroll container, followed as it scrolls and
 * resizes. Pass `ref` as the container's ref: it may mount after the view (an empty list first).
 */
export function useViewport(): {
  ref(el: HTMLElement | null): void;
  el: HTMLElement | null;
  top: number;
  height: number;
} {
  const [el, setEl] = useState<HTMLElement | null>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  useLayoutEffect(() => {
    if (!el) return;
    const read = () =>
      setView((v) =>
        v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight },
      );
    read();
    el.addEventListener('scroll', read, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read);
    observer?.observe(el);
    return () => {
      el.removeEventListener('scroll', read);
      observer?.disconnect();
    };
  }, [el]);
  return { ref: setEl, el, ...view };
}
