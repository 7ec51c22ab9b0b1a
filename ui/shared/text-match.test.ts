import { describe, expect, it } from 'vitest';

import { fold, foldWords, matchScore, queryMatcher, queryScorer } from './text-match';

describe('search folding', () => {
  it.each([
    ['accents and case', 'Apresentação ÀS Pressas', 'apresentacao as pressas'],
    ['cedilla and tilde', 'ÇÃO', 'cao'],
    ['spacing', '  Edição\tde \n Vídeo ', 'edicao de video'],
    ['a decomposed accent (typed as two code points)', 'Apresentac\u0327a\u0303o', 'apresentacao'],
    ['text outside Latin keeps its letters', 'Привет 微信', 'привет 微信'],
  ])('%s', (_name, text, folded) => expect(fold(text)).toBe(folded));

  it.each<[string, string, string, boolean]>([
    ['an unaccented query finds accented text', 'apresentacao', 'Apresentação final', true],
    ['an accented query finds unaccented text', 'RELATÓRIO', 'relatorio mensal', true],
    ['words match in any order', 'final apres', 'Apresentação final', true],
    ['every word must occur', 'apresentacao logo', 'Apresentação final', false],
    ['a blank query matches everything', '   ', 'qualquer coisa', true],
  ])('%s', (_name, query, text, expected) => expect(queryMatcher(query)(text)).toBe(expected));
});

describe('match score', () => {
  it.each<[string, string, string, number, boolean?]>([
    ['an equal word, accents ignored, at the start', 'reuniao', 'Reunião de pauta', 10 + 12],
    ['a word that starts with the query', 'apres', 'Apresentação final', 8 + 12],
    ['a word that holds the query', 'sentac', 'Apresentação final', 5 + 6],
    ['two letters held inside a word do not count', 'pr', 'Apresentação', 0],
    ['words are split on signs and digits stay', 'v2', 'capa-v2.png', 10 + 6],
    ['a one-letter slip in a word of four letters', 'gata', 'Gato preto', 3],
    ['a missing letter', 'reunao', 'Reunião de pauta', 3],
    ['two swapped neighbours count as one slip', 'cleinte', 'Novo cliente', 3],
    ['three letters are too few for slips', 'gto', 'gato', 0],
    ['a seven-letter word allows one slip, not two', 'rauniap', 'reunião', 0],
    ['an eight-letter word allows two slips', 'orcamnto', 'Orçamento', 4 - 1],
    ['two slips in a long word', 'aprezentasao', 'Apresentação', 4 - 2],
    ['three slips in a long word are too many', 'aprezentasaa', 'Apresentação', 0],
    ['a slip against the beginning of a longer word', 'desinh', 'desenhista', 3],
    ['slips are ignored when asked', 'reunao', 'Reunião de pauta', 0, false],
    ['every query word must fit', 'reuniao cliente', 'Reunião de pauta', 0],
    ['words in another order get no bonus', 'pauta reuniao', 'Reunião de pauta', 10 + 10],
    ['the query inside the text', 'de pauta', 'Reunião de pauta', 10 + 10 + 6],
    ['the query at the start of the text', 'reuniao de', 'Reunião de pauta', 10 + 10 + 12],
    ['the best word wins', 'capa', 'capacete capa', 10 + 12],
    ['a blank query', '  ', 'qualquer coisa', 0],
    ['a query of signs only', '--', 'a -- b', 0],
    ['an empty text', 'capa', '', 0],
  ])('%s', (_name, query, text, expected, typos = true) => {
    expect(matchScore(query, text, typos)).toBe(expected);
    expect(queryScorer(query, typos)(foldWords(text))).toBe(expected);
  });

  // The whole distance table, with no early stop and no shortcuts, to hold the fast one to.
  function slowDistance(a: string, b: string): number {
    const d = Array.from({ length: a.length + 1 }, (_, i) =>
      Array.from({ length: b.length + 1 }, (_, j) => (i === 0 ? j : j === 0 ? i : 0)),
    );
    for (let i = 1; i <= a.length; i++)
      for (let j = 1; j <= b.length; j++) {
        d[i]![j] = Math.min(d[i - 1]![j]! + 1, d[i]![j - 1]! + 1, d[i - 1]![j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
        if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1])
          d[i]![j] = Math.min(d[i]![j]!, d[i - 2]![j - 2]! + 1);
      }
    return d[a.length]![b.length]!;
  }

  function slowScore(q: string, w: string): number {
    let s = 0;
    if (q === w) s = 10;
    else if (w.startsWith(q)) s = 8;
    else if (q.length >= 3 && w.includes(q)) s = 5;
    else if (q.length >= 4) {
      const k = q.length >= 8 ? 2 : 1;
      let d = slowDistance(q, w);
      if (w.length > q.length) d = Math.min(d, slowDistance(q, w.slice(0, q.length)));
      s = d <= k ? 4 - d : 0;
    }
    if (s === 0) return 0;
    return s + (w.startsWith(q) ? 12 : w.includes(q) ? 6 : 0);
  }

  it('agrees with the whole distance table on many word pairs', () => {
    // A small alphabet makes near misses, swaps and repeated letters common; each scorer
    // meets many words, so what it remembers is checked as well.
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const word = () =>
      Array.from({ length: 1 + Math.floor(random() * 11) }, () => 'abcd'[Math.floor(random() * 4)]).join('');
    const mismatches: string[] = [];
    for (let n = 0; n < 1000; n++) {
      const q = word();
      const score = queryScorer(q);
      for (let t = 0; t < 40; t++) {
        const w = t % 4 === 0 ? q.slice(0, -1) + 'a' : word();
        if (score(foldWords(w)) !== slowScore(q, w)) mismatches.push(`${q} / ${w}`);
      }
    }
    expect(mismatches).toEqual([]);
  });

  it('gives the same answers after a very long word grew the shared table', () => {
    const long = 'a'.repeat(300);
    expect(matchScore('a'.repeat(298) + 'bb', long)).toBe(2);
    expect(matchScore('cleinte', 'Novo cliente')).toBe(3);
  });
});
