// The editor's measures that do not need a document: how an image grows under its handle,
// where a moved image lands among the blocks, where a chip's card opens.

export const MIN_IMAGE_WIDTH = 60;
export const NEW_IMAGE_MAX_WIDTH = 320;
/** A press that moves this far is a drag of the image, not a click. */
export const DRAG_THRESHOLD = 5;
/** A press this close to a task item's left edge ticks it instead of placing the caret. */
export const TASK_MARGIN = 26;
export const CARD_WIDTH = 300;
export const CARD_GAP = 6;

export type Align = 'left' | 'center' | 'right';

/**
 * The width while the handle is dragged: a centred image grows on both sides, so twice the
 * pointer's movement; a right-aligned one grows leftwards.
 */
export function resizedWidth(startWidth: number, dx: number, align: Align, regionWidth: number): number {
  const factor = align === 'center' ? 2 : align === 'right' ? -1 : 1;
  const width = Math.round(startWidth + dx * factor);
  return Math.max(MIN_IMAGE_WIDTH, Math.min(Math.max(MIN_IMAGE_WIDTH, regionWidth), width));
}

/** A top-level block's vertical extent, in the same coordinates as the pointer. */
export interface BlockBox {
  top: number;
  bottom: number;
}

/**
 * Where a moved image goes among the other blocks: `index` of the block it goes next to and
 * whether before or after it; `null` when there are no other blocks.
 */
export function moveTarget(
  blocks: readonly BlockBox[],
  pointerY: number,
  regionTop: number,
): { index: number; before: boolean } | null {
  if (blocks.length === 0) return null;
  if (pointerY < regionTop) return { index: 0, before: true };
  const i = blocks.findIndex((b) => b.bottom >= pointerY);
  if (i < 0) return { index: blocks.length - 1, before: false };
  const b = blocks[i]!;
  return { index: i, before: pointerY < (b.top + b.bottom) / 2 };
}

/** The card's left edge: under the chip, moved left as needed to stay inside the editor. */
export function cardLeft(chipLeft: number, editorLeft: number, editorWidth: number): number {
  const right = editorLeft + editorWidth;
  return Math.max(editorLeft, Math.min(chipLeft, right - CARD_WIDTH));
}

/** A new image's width: its natural width up to 320 pixels; 320 when it cannot be read. */
export function newImageWidth(naturalWidth: number): number {
  return naturalWidth > 0 ? Math.min(naturalWidth, NEW_IMAGE_MAX_WIDTH) : NEW_IMAGE_MAX_WIDTH;
}
