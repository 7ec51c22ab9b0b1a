import { describe, expect, it } from 'vitest';

import { fold, queryMatcher } from './text-match';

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
