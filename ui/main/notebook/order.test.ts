import { describe, expect, it } from 'vitest';

import { notesInView, readNotesSort, reorder, sortNotes, viewCounts } from './order';
import type { NbFolder, NbNote, NotebookView, NotesSort } from './types';

const note = (id: string, fields: Partial<NbNote> = {}): NbNote => ({
  id,
  title: id,
  html: '',
  text: '',
  transcript: '',
  folderId: null,
  pinned: false,
  fav: false,
  position: 0,
  createdAt: 0,
  updatedAt: 0,
  taskIds: [],
  source: null,
  externalId: null,
  ...fields,
});

const folder = (id: string): NbFolder => ({ id, name: id, createdAt: 0, updatedAt: 0, externalId: null });
const ids = (notes: readonly NbNote[]) => notes.map((n) => n.id);

describe('sortNotes', () => {
  const notes = [
    note('a', { title: 'Nota 10', position: 2, updatedAt: 5, createdAt: 1 }),
    note('b', { title: 'nota 9', position: 1, updatedAt: 1, createdAt: 4 }),
    note('c', { title: 'Ábaco', position: 1, updatedAt: 3, createdAt: 2 }),
    note('d', { title: '  ', position: -4, updatedAt: 2, createdAt: 3 }),
    note('p', { title: 'Zeta', pinned: true, position: 9, updatedAt: 0, createdAt: 0 }),
    note('q', { title: 'Alfa', pinned: true, position: 8, updatedAt: 9, createdAt: 9 }),
  ];
  it.each<[NotesSort, string[]]>([
    // Same position: the later edit first.
    ['manual', ['q', 'p', 'd', 'c', 'b', 'a']],
    ['recent', ['q', 'p', 'a', 'c', 'd', 'b']],
    ['created', ['q', 'p', 'b', 'd', 'c', 'a']],
    // Accents and case ignored, numbers by value, a blank title as "Sem título".
    ['title', ['q', 'p', 'c', 'b', 'a', 'd']],
  ])('%s', (sort, expected) => {
    expect(ids(sortNotes(notes, sort))).toEqual(expected);
    expect(ids(notes)).toEqual(['a', 'b', 'c', 'd', 'p', 'q']);
  });

  it.each([
    ['recent', 'recent'],
    ['title', 'title'],
    ['nome', 'manual'],
    [undefined, 'manual'],
    [3, 'manual'],
  ])('the setting %j reads as %s', (value, expected) => {
    expect(readNotesSort(value)).toBe(expected);
  });
});

describe('views', () => {
  const folders = [folder('f1'), folder('f2')];
  const notes = [
    note('solta'),
    note('fav-em-f1', { fav: true, folderId: 'f1' }),
    note('em-f1', { folderId: 'f1' }),
    note('pasta-sumida', { folderId: 'apagada', fav: true }),
  ];
  it.each<[NotebookView, string[]]>([
    [{ kind: 'all' }, ['solta', 'fav-em-f1', 'em-f1', 'pasta-sumida']],
    [{ kind: 'fav' }, ['fav-em-f1', 'pasta-sumida']],
    [{ kind: 'loose' }, ['solta', 'pasta-sumida']],
    [{ kind: 'folder', id: 'f1' }, ['fav-em-f1', 'em-f1']],
    [{ kind: 'folder', id: 'f2' }, []],
  ])('%j', (view, expected) => {
    expect(ids(notesInView(notes, folders, view))).toEqual(expected);
  });

  it('counts the notes of each view, every folder included', () => {
    expect(viewCounts(notes, folders)).toEqual({ all: 4, fav: 2, loose: 2, folders: { f1: 2, f2: 0 } });
  });
});

describe('reorder', () => {
  // Manual order: p (pinned), then a, b, c; h sits between b and c but is hidden by the view.
  const notes = [
    note('a', { position: 1 }),
    note('p', { pinned: true, position: 5 }),
    note('b', { position: 2 }),
    note('h', { position: 3 }),
    note('c', { position: 4 }),
  ];
  it.each<[string, string[], string, boolean, ReturnType<typeof reorder>]>([
    [
      'dragging the only pinned note into Outras notas unpins it and writes the positions of all notes whose index changed',
      ['a', 'p', 'b', 'c'],
      'p',
      false,
      {
        positions: [
          { id: 'a', position: 0 },
          { id: 'p', position: 1 },
        ],
        pinChange: true,
      },
    ],
    [
      'a note hidden by the view keeps its slot; the visible ones take theirs in the new order',
      ['p', 'c', 'a', 'b'],
      'c',
      false,
      {
        positions: [
          { id: 'p', position: 0 },
          { id: 'c', position: 1 },
          { id: 'a', position: 2 },
          { id: 'b', position: 4 },
        ],
        pinChange: false,
      },
    ],
    [
      'dropping among the pinned pins the moved note',
      ['p', 'b', 'a', 'c'],
      'b',
      true,
      {
        positions: [
          { id: 'p', position: 0 },
          { id: 'b', position: 1 },
          { id: 'a', position: 2 },
        ],
        pinChange: true,
      },
    ],
    [
      'unknown and repeated ids are left out of the dropped order',
      ['x', 'p', 'b', 'b', 'a', 'c'],
      'b',
      false,
      {
        positions: [
          { id: 'p', position: 0 },
          { id: 'b', position: 1 },
          { id: 'a', position: 2 },
        ],
        pinChange: false,
      },
    ],
    ['an unknown moved note changes nothing', ['a', 'p'], 'x', true, { positions: [], pinChange: false }],
  ])('%s', (_, ordered, moved, pinned, expected) => {
    expect(reorder(notes, ordered, moved, pinned)).toEqual(expected);
  });

  it('a drop that keeps every index and the group changes nothing', () => {
    const settled = [note('p', { pinned: true, position: 0 }), note('a', { position: 1 }), note('b', { position: 2 })];
    expect(reorder(settled, ['p', 'a', 'b'], 'a', false)).toEqual({ positions: [], pinChange: false });
  });
});
