// The notes a query finds: the title counts twice and only the title forgives a typo. Ranked
// by score, then by the last edit. A note's folded words are kept while the note object stays
// the same, so each keystroke folds only the query.

import { foldWords, queryScorer, type FoldedText } from '../../shared/text-match';
import type { NbNote } from './types';

const folded = new WeakMap<NbNote, { title: FoldedText; all: FoldedText }>();

function wordsOf(note: NbNote) {
  let w = folded.get(note);
  if (!w) {
    w = { title: foldWords(note.title), all: foldWords(`${note.title} ${note.text} ${note.transcript}`) };
    folded.set(note, w);
  }
  return w;
}

export function searchNotes(notes: readonly NbNote[], query: string): NbNote[] {
  if (!query.trim()) return [...notes];
  const inTitle = queryScorer(query, true);
  const anywhere = queryScorer(query, false);
  // Without typos a word fits only where the text holds it: a note missing one of the query's
  // words scores nothing there, which a substring test tells far sooner than the scorer.
  const words = foldWords(query).words;
  const scored: { note: NbNote; score: number }[] = [];
  for (const note of notes) {
    const w = wordsOf(note);
    const all = words.every((q) => w.all.folded.includes(q)) ? anywhere(w.all) : 0;
    const score = 2 * inTitle(w.title) + all;
    if (score > 0) scored.push({ note, score });
  }
  scored.sort((a, b) => b.score - a.score || b.note.updatedAt - a.note.updatedAt);
  return scored.map((s) => s.note);
}
