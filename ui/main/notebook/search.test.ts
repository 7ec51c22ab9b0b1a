import { describe, expect, it } from 'vitest';

import { searchNotes } from './search';
import type { NbNote } from './types';

const note = (id: string, title: string, text = '', transcript = '', updatedAt = 1): NbNote => ({
  id,
  title,
  html: '',
  text,
  transcript,
  folderId: null,
  pinned: false,
  fav: false,
  position: 0,
  createdAt: 1,
  updatedAt,
  taskIds: [],
  source: null,
  externalId: null,
});

describe('searching notes', () => {
  const notes = [
    note('titulo', 'Reunião de pauta', '', '', 1),
    note('corpo', 'Ideias', 'falamos da reunião semanal', '', 2),
    note('transcricao', 'Chamada', '', 'na reunião ficou decidido', 3),
    note('nada', 'Compras', 'pão e café', '', 4),
  ];
  it.each([
    ['accents do not matter, and the title counts twice', 'reuniao', ['titulo', 'transcricao', 'corpo']],
    ['a one-letter typo finds the title only', 'reuniõo', ['titulo']],
    ['every word must be found', 'reuniao pauta', ['titulo']],
    ['a blank query keeps the list', '  ', ['titulo', 'corpo', 'transcricao', 'nada']],
    ['nothing found', 'orçamento', []],
  ])('%s', (_, query, ids) => {
    expect(searchNotes(notes, query).map((n) => n.id)).toEqual(ids);
  });
});
