// How every search of the documents compares text: accents, case and spacing make no
// difference, so "apresentacao" finds "Apresentação" and "ALVOR" finds "Alvor".

/** Lower case, accents removed, runs of white space as one space, trimmed. */
export function fold(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/**
 * A test for a typed query: every word of it must occur somewhere in the text, in any
 * order ("alvor apresentacao" finds the client's name and a title word). A blank query
 * matches everything.
 */
export function queryMatcher(query: string): (text: string) => boolean {
  const words = fold(query).split(' ').filter(Boolean);
  if (words.length === 0) return () => true;
  return (text) => {
    const folded = fold(text);
    return words.every((w) => folded.includes(w));
  };
}

// Ranking. A query is scored against a text word by word: an exact word beats a word that
// starts with it, which beats a word that holds it, which beats a word one or two typing
// slips away. The palette and the pickers rank with it, and the notebook runs it over every
// note on each keystroke: fold each text once with `foldWords`, make one `queryScorer` per
// query, and every word pair is then worked out once however many texts hold it.

/** Text folded once for ranking: the folded text and its distinct words (runs of a–z and 0–9). */
export interface FoldedText {
  folded: string;
  words: readonly string[];
}

const NOT_WORD = /[^a-z0-9]+/;

/** Folds the text and splits it into words; keep the result to rank it against many queries. */
export function foldWords(text: string): FoldedText {
  const folded = fold(text);
  const words = new Set(folded.split(NOT_WORD));
  words.delete('');
  return { folded, words: [...words] };
}

// Three rows of the distance table, shared by every comparison and grown on demand: a
// search over thousands of notes allocates nothing per word pair.
let rowA = new Int32Array(32);
let rowB = new Int32Array(32);
let rowC = new Int32Array(32);

/**
 * Edit distance between q and w with adjacent swaps counting one edit (each character
 * edited once at most), or between q and the first |q| characters of w when that is
 * smaller. Answers limit + 1 as soon as the answer must exceed `limit`.
 */
function typoDistance(q: string, w: string, limit: number): number {
  const m = q.length;
  const n = w.length;
  const over = limit + 1;
  if (m > n + limit) return over;
  // The whole of w is only worth comparing when its length is within reach; otherwise only
  // its beginning is, and the table stops at column m.
  const wholeInReach = n - m <= limit;
  const cols = wholeInReach ? n : m;
  if (rowA.length < cols + 2) {
    const size = Math.max(cols + 2, rowA.length * 2);
    rowA = new Int32Array(size);
    rowB = new Int32Array(size);
    rowC = new Int32Array(size);
  }
  // prev2, prev, cur: rows i − 2, i − 1 and i. A cell more than `limit` off the diagonal
  // cannot be within the limit, so each row is worked out only inside that band, with
  // `over` written just outside it for the next row to read.
  let prev2 = rowA;
  let prev = rowB;
  let cur = rowC;
  for (let j = 0; j <= cols; j++) prev[j] = j;
  for (let i = 1; i <= m; i++) {
    const qc = q.charCodeAt(i - 1);
    const lo = i > limit ? i - limit : 1;
    const hi = i + limit < cols ? i + limit : cols;
    cur[lo - 1] = lo === 1 ? i : over;
    let rowMin = over;
    for (let j = lo; j <= hi; j++) {
      const wc = w.charCodeAt(j - 1);
      let d = prev[j - 1]! + (qc === wc ? 0 : 1);
      const del = prev[j]! + 1;
      if (del < d) d = del;
      const ins = cur[j - 1]! + 1;
      if (ins < d) d = ins;
      if (i > 1 && j > 1 && qc === w.charCodeAt(j - 2) && q.charCodeAt(i - 2) === wc) {
        const swap = prev2[j - 2]! + 1;
        if (swap < d) d = swap;
      }
      cur[j] = d;
      if (d < rowMin) rowMin = d;
    }
    if (hi < cols) cur[hi + 1] = over;
    // No row holds less than the smallest value of the row before it: once a whole row is
    // past the limit, every later one is too.
    if (rowMin > limit) return over;
    const spare = prev2;
    prev2 = prev;
    prev = cur;
    cur = spare;
  }
  let d = wholeInReach ? prev[n]! : over;
  if (n > m && prev[m]! < d) d = prev[m]!;
  return d > limit ? over : d;
}

/** How well one query word fits one text word: 10, 8, 5, 3 or 2, or 0. */
function wordScore(q: string, w: string, typos: boolean): number {
  if (q === w) return 10;
  if (w.startsWith(q)) return 8;
  if (q.length >= 3 && w.includes(q)) return 5;
  if (!typos || q.length < 4) return 0;
  const k = q.length >= 8 ? 2 : 1;
  const d = typoDistance(q, w, k);
  return d <= k ? 4 - d : 0;
}

/**
 * Scores texts against one query: 0 unless every query word fits some word of the text;
 * otherwise the sum of each query word's best fit, plus 12 when the text starts with the
 * whole query or 6 when it holds it elsewhere. Typing slips are forgiven unless `typos` is
 * false. The scorer remembers each word pair it has seen, so keep it for the whole search.
 */
export function queryScorer(query: string, typos = true): (text: FoldedText) => number {
  const { folded, words } = foldWords(query);
  if (words.length === 0) return () => 0;
  const seen = words.map(() => new Map<string, number>());
  return (text) => {
    let sum = 0;
    for (let i = 0; i < words.length; i++) {
      const q = words[i]!;
      const known = seen[i]!;
      let best = 0;
      for (const w of text.words) {
        let s = known.get(w);
        if (s === undefined) {
          s = wordScore(q, w, typos);
          known.set(w, s);
        }
        if (s > best) {
          best = s;
          if (best === 10) break;
        }
      }
      if (best === 0) return 0;
      sum += best;
    }
    if (text.folded.startsWith(folded)) return sum + 12;
    if (text.folded.includes(folded)) return sum + 6;
    return sum;
  };
}

/** How well the text answers the typed query; 0 when it does not (see `queryScorer`). */
export function matchScore(query: string, text: string, typos = true): number {
  return queryScorer(query, typos)(foldWords(text));
}
