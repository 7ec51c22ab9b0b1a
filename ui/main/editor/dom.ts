// The editing region's document work: the caret, the engine's commands, and placing the
// embedded objects (chips, images, placeholders) the way the stored HTML expects them.

export const OBJECT_SELECTOR = '.rt-link, .rt-img, .rt-file, .rt-pending';

export type BlockStyle = 'p' | 'h1' | 'h2' | 'h3' | 'blockquote' | 'pre';

/** The engine's editing command; false when it refused. */
export const run = (command: string, value?: string) => document.execCommand(command, false, value);

export function htmlNode(html: string): Element {
  const t = document.createElement('template');
  t.innerHTML = html.trim();
  return t.content.firstElementChild!;
}

/** The current selection's range when it lies inside the region. */
export function rangeIn(region: Element): Range | null {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const r = sel.getRangeAt(0);
  return region.contains(r.commonAncestorContainer) ? r : null;
}

export function select(range: Range): void {
  const sel = document.getSelection();
  sel?.removeAllRanges();
  sel?.addRange(range);
}

export function caretAtEnd(region: HTMLElement): void {
  const r = document.createRange();
  r.selectNodeContents(region);
  r.collapse(false);
  select(r);
}

/** Puts the focus back in the region, on the range saved last if it still lies there. */
export function focusRegion(region: HTMLElement, saved: Range | null): void {
  if (rangeIn(region) && document.activeElement === region) return;
  region.focus({ preventScroll: true });
  if (saved && region.contains(saved.commonAncestorContainer)) select(saved);
  else caretAtEnd(region);
}

/** The element around the caret (or the node itself when it is one). */
export function caretElement(region: Element): Element | null {
  const r = rangeIn(region);
  if (!r) return null;
  const n = r.startContainer;
  return n.nodeType === Node.ELEMENT_NODE ? (n as Element) : n.parentElement;
}

/** The nearest element matching inside the region, from the caret outwards. */
export function aroundCaret(region: Element, selector: string): Element | null {
  const found = caretElement(region)?.closest(selector) ?? null;
  return found && region.contains(found) && found !== region ? found : null;
}

/** The paragraph style at the caret: the nearest heading, quote or code block, else text. */
export function blockStyleAt(region: Element): BlockStyle {
  const block = aroundCaret(region, 'h1, h2, h3, blockquote, pre');
  return (block?.tagName.toLowerCase() as BlockStyle | undefined) ?? 'p';
}

/** Selects the node and lets the engine delete it (so that undo brings it back). */
export function deleteNode(node: Node): void {
  const r = document.createRange();
  r.selectNode(node);
  select(r);
  run('delete');
}

/** Types `text` over the node with the engine (a chip becoming its plain address). */
export function replaceWithText(node: Node, text: string): void {
  const r = document.createRange();
  r.selectNode(node);
  select(r);
  run('insertText', text);
}

/** Places the caret right after the node. */
export function caretAfter(node: Node): void {
  const r = document.createRange();
  r.setStartAfter(node);
  r.collapse(true);
  select(r);
}

/** The region's direct child that holds the node. */
export function topBlockOf(region: Element, node: Node): Element | null {
  let n: Node | null = node;
  while (n && n.parentNode !== region) n = n.parentNode;
  return n && n.nodeType === Node.ELEMENT_NODE ? (n as Element) : null;
}

const KEEPS_BLOCK = 'img, figure, .rt-file, .rt-link, .rt-pending';

/** A block left with nothing to show: only spaces, no image, chip or placeholder. */
export function isEmptyBlock(block: Element): boolean {
  return !(block.textContent ?? '').replace(/[\s\u00a0]/g, '') && !block.querySelector(KEEPS_BLOCK);
}

/** An empty paragraph, the block that always follows an image that ends the note. */
export function emptyParagraph(): HTMLParagraphElement {
  const p = document.createElement('p');
  p.appendChild(document.createElement('br'));
  return p;
}

/** An image is never the last block: an empty paragraph follows it. */
export function ensureBlockAfter(region: Element, figure: Element): void {
  if (figure.parentNode === region && !figure.nextElementSibling) region.appendChild(emptyParagraph());
}

/**
 * Puts a finished image where its placeholder was: in its place when the placeholder is a block
 * of its own, else after the block that holds it (and after images already following that
 * block), which goes if nothing is left in it.
 */
export function placeImage(region: Element, placeholder: Element, figure: Element): void {
  if (placeholder.parentNode === region) {
    placeholder.replaceWith(figure);
  } else {
    const block = topBlockOf(region, placeholder);
    placeholder.remove();
    if (!block) {
      region.appendChild(figure);
    } else {
      let after: Element = block;
      while (after.nextElementSibling?.matches('figure.rt-img')) after = after.nextElementSibling;
      after.after(figure);
      if (isEmptyBlock(block)) block.remove();
    }
  }
  ensureBlockAfter(region, figure);
}

/**
 * Whether the note shows nothing yet (for the placeholder text). Asked on every keystroke:
 * it stops at the first sign of content instead of reading a long note's whole text.
 */
export function looksEmpty(region: Element): boolean {
  if (region.childElementCount > 2) return false;
  const text = document.createTreeWalker(region, NodeFilter.SHOW_TEXT);
  for (let n = text.nextNode(); n; n = text.nextNode()) if (/\S/.test(n.nodeValue ?? '')) return false;
  return !region.querySelector('img, figure, .rt-file, .rt-link, .rt-pending, li');
}

/**
 * The engine may leave a list inside the paragraph it was made from (`<p><ul>…</ul></p>`),
 * which no parser reads back the same: the list moves out, and the paragraph goes if empty.
 */
export function liftListsOutOfParagraphs(region: Element): void {
  for (const list of region.querySelectorAll('p > ul, p > ol')) {
    const p = list.parentElement!;
    p.after(list);
    if (isEmptyBlock(p)) p.remove();
  }
}
