// What the list and the search read from a note: its words without markup, the progress of
// its task lists, and the title as shown.

import type { NbNote } from './types';

export const UNTITLED = 'Sem título';

// Blocks and line breaks separate words in the editor; without a space here "fim</p><p>início"
// would read as one word.
const WORD_BREAKS = /<\/(?:p|div|h[1-6]|li|blockquote|pre)\s*>|<br\b[^>]*>/gi;

/** The note's words, one space between each, without the sizes of file chips or unfinished copies. */
export function plainText(html: string): string {
  if (!html) return '';
  const doc = new DOMParser().parseFromString(html.replace(WORD_BREAKS, '$& '), 'text/html');
  for (const el of doc.body.querySelectorAll('.rt-file-size, .rt-pending')) el.remove();
  return (doc.body.textContent ?? '').replace(/\s+/g, ' ').trim();
}

const CLASS_ATTR = /(?:^|\s)class\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;

function hasClass(attributes: string, name: string): boolean {
  const m = CLASS_ATTR.exec(attributes);
  const value = m ? (m[1] ?? m[2] ?? m[3] ?? '') : '';
  return value.split(/\s+/).includes(name);
}

/**
 * Items done and in all of the note's task lists; null without any. Read from the text rather
 * than a parsed document: the list computes it for every note on each render.
 */
export function taskProgress(html: string): { done: number; total: number } | null {
  if (!html.includes('tasks')) return null;
  let done = 0;
  let total = 0;
  for (const list of html.matchAll(/<ul\b([^>]*)>/gi)) {
    if (!hasClass(list[1] ?? '', 'tasks')) continue;
    const start = list.index + list[0].length;
    const closing = /<\/ul\s*>/gi;
    closing.lastIndex = start;
    const items = html.slice(start, closing.exec(html)?.index ?? html.length);
    for (const item of items.matchAll(/<li\b([^>]*)>/gi)) {
      total++;
      if (hasClass(item[1] ?? '', 'done')) done++;
    }
  }
  return total ? { done, total } : null;
}

export function displayTitle(note: Pick<NbNote, 'title'>): string {
  return note.title.trim() || UNTITLED;
}
