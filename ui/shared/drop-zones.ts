// Files dragged from the desktop onto the window. The shell hands the documents their paths
// (the page itself never sees them); here one listener finds the zone under the pointer: the
// innermost registered element around the element at that point.

import { useEffect, useRef, useState, type RefObject } from 'react';

import { listen } from './bridge';
import type { FileDrag } from './bridge-names';

export const DROP_HINT = 'Solte para anexar';

export type DropHandler = (paths: string[], point: { x: number; y: number }) => void;

interface Zone {
  element: Element;
  onDrop: DropHandler;
  onOver(over: boolean): void;
}

export function createDropZones(doc: Document = document) {
  const zones = new Set<Zone>();
  let current: Zone | null = null;

  const zoneAt = (x: number, y: number): Zone | null => {
    let best: Zone | null = null;
    for (let el = doc.elementFromPoint(x, y); el && !best; el = el.parentElement)
      for (const z of zones) if (z.element === el) best = z;
    return best;
  };

  const hover = (zone: Zone | null) => {
    if (zone === current) return;
    current?.onOver(false);
    current = zone;
    zone?.onOver(true);
  };

  return {
    /** Feeds one event of the shell; the point comes in physical pixels. */
    handle(drag: FileDrag, pixelRatio = doc.defaultView?.devicePixelRatio || 1) {
      if (drag.type === 'leave') return hover(null);
      const point = { x: drag.x / pixelRatio, y: drag.y / pixelRatio };
      const zone = zoneAt(point.x, point.y);
      if (drag.type === 'over') return hover(zone);
      hover(null);
      if (zone && drag.paths.length) zone.onDrop(drag.paths, point);
    },
    add(element: Element, onDrop: DropHandler, onOver: (over: boolean) => void = () => undefined): () => void {
      const zone: Zone = { element, onDrop, onOver };
      zones.add(zone);
      return () => {
        if (current === zone) current = null;
        zones.delete(zone);
      };
    },
  };
}

export type DropZones = ReturnType<typeof createDropZones>;

/**
 * Makes the element a drop zone while mounted; answers whether files hover it now. The handler
 * is read at the moment of the drop.
 */
export function useDropZone(zones: DropZones | null, ref: RefObject<Element | null>, onDrop: DropHandler): boolean {
  const [over, setOver] = useState(false);
  const handler = useRef(onDrop);
  handler.current = onDrop;
  useEffect(() => {
    const element = ref.current;
    if (!zones || !element) return;
    return zones.add(element, (paths, point) => handler.current(paths, point), setOver);
  }, [zones, ref]);
  return over;
}

let shared: DropZones | null = null;

/** The window's zones, fed by the shell's events from their first use on. */
export function windowDropZones(): DropZones {
  if (!shared) {
    const zones = createDropZones();
    listen('file-drag', (drag) => zones.handle(drag));
    shared = zones;
  }
  return shared;
}
