// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { importToast, planLavrinImport } from './lavrin';
import type { ImportPlan, NbFolder, NbNote } from './types';

const FILE = readFileSync(join(__dirname, 'fixtures', 'lavrin-notas.json'), 'utf8');
const NOW = 1765000000000;

function ids() {
  let n = 0;
  return () => `novo-${++n}`;
}

const plan = (existing: { folders: NbFolder[]; notes: NbNote[] }, text = FILE) =>
  planLavrinImport(text, existing, NOW, ids());

function note(id: string, position: number, extra: Partial<NbNote> = {}): NbNote {
  return {
    id,
    title: id,
    html: '',
    text: '',
    transcript: '',
    folderId: null,
    pinned: false,
    fav: false,
    position,
    createdAt: 1,
    updatedAt: 1,
    taskIds: [],
    source: null,
    externalId: null,
    ...extra,
  };
}

const empty = { folders: [], notes: [] };

describe('importing from Lavrin', () => {
  it('brings in the folders and the notes that are not examples and were not deleted since their last edit', () => {
    const { folders, notes, skipped } = plan(empty);
    expect(folders).toEqual([
      { id: 'novo-1', name: 'Clientes', createdAt: 1700000000000, updatedAt: 1700000300000, externalId: 'f-clientes' },
      { id: 'novo-2', name: 'Pessoal', createdAt: NOW, updatedAt: NOW, externalId: 'f-pessoal' },
      { id: 'novo-3', name: 'Pasta do Lavrin', createdAt: 1700000000000, updatedAt: NOW, externalId: 'f-sem-nome' },
    ]);
    // In order first, then the most recently changed; the imported notes top the manual order.
    expect(
      notes.map((n) => [n.externalId, n.title, n.folderId, n.pinned, n.fav, n.position, n.createdAt, n.updatedAt]),
    ).toEqual([
      ['n-ideias', 'Ideias', 'novo-2', false, true, -7, 1700000100000, 1700000100000],
      ['n-briefing', 'Briefing Alvor', 'novo-1', true, false, -6, 1700000000000, 1700000500000],
      ['n-hostil', 'Colado da web', null, false, false, -5, 1700000200000, 1700000200000],
      ['n-restaurada', 'Editada depois de apagada', null, false, false, -4, 1700000000000, 1700000200000],
      ['n-criada', 'Sem ordem, só criação', null, false, false, -3, 5000, 5000],
      ['n-antiga', 'Sem ordem, antiga', null, false, false, -2, NOW, 1000],
      ['n-sem-data', '', null, false, false, -1, NOW, NOW],
    ]);
    expect(new Set(notes.map((n) => n.id)).size).toBe(7);
    for (const n of notes) {
      expect(n.id).toMatch(/^novo-/);
      expect(n).toMatchObject({ source: 'lavrin', taskIds: [], text: '', transcript: '' });
    }
    expect(notes[1]!.html).toBe(
      '<h1>Briefing</h1><p>Logo <b>novo</b> e <a href="https://alvor.example/">site</a>.</p><ul><li>cores</li><li>fontes</li></ul>',
    );
    expect(notes[6]!.html).toBe('<p>sem título e sem datas</p>');
    expect(skipped).toBe(0);
    expect(importToast({ folders, notes, skipped })).toBe('Importado do Lavrin: 7 notas e 3 pastas');
  });

  it('leaves nothing in a note that could run or load', () => {
    const html = plan(empty).notes.find((n) => n.externalId === 'n-hostil')!.html;
    expect(html).toBe(
      '<p>Seguro <b>aqui</b></p>' +
        '<p><a>js</a> <a>js2</a> <a>js3</a> <a>dados</a> <a href="https://alvor.example/">ok</a> <span>passe</span></p>' +
        '<p style="color: red;">estilo</p>',
    );
  });

  it('makes no copies when the same file comes again', () => {
    const first = plan(empty);
    const second = plan({ folders: first.folders, notes: first.notes });
    expect(second).toEqual({ folders: [], notes: [], skipped: 7 });
    expect(importToast(second)).toBe('Essas notas já tinham sido importadas');
  });

  it('puts new notes above the existing ones and files them into folders imported before', () => {
    const existing = {
      folders: [{ id: 'local-clientes', name: 'Clientes', createdAt: 1, updatedAt: 1, externalId: 'f-clientes' }],
      notes: [
        note('aqui', 4),
        note('importada', -3, { source: 'lavrin', externalId: 'n-ideias' }),
        // Made here: the same id from elsewhere does not make it an earlier import.
        note('outra-origem', 0, { externalId: 'n-briefing' }),
      ],
    };
    const result = plan(existing);
    expect(result.folders.map((f) => f.externalId)).toEqual(['f-pessoal', 'f-sem-nome']);
    // The skipped note keeps its place in the count: the rest follow from -11 + 2.
    expect(result.notes.map((n) => [n.externalId, n.position])).toEqual([
      ['n-briefing', -9],
      ['n-hostil', -8],
      ['n-restaurada', -7],
      ['n-criada', -6],
      ['n-antiga', -5],
      ['n-sem-data', -4],
    ]);
    expect(result.notes[0]!.folderId).toBe('local-clientes');
    expect(result.skipped).toBe(1);
    expect(importToast(result)).toBe('Importado do Lavrin: 6 notas e 2 pastas (1 já estavam aqui)');
  });

  it('counts a deletion at the creation time when a note has no edit time, and takes a note named twice once', () => {
    const file = JSON.stringify({
      notes: [
        { id: 'a', title: 'primeira', createdAt: 10, order: 1 },
        { id: 'a', title: 'repetida', createdAt: 10, order: 2 },
        { id: 'b', createdAt: 10 },
        { id: 'c', createdAt: 30 },
      ],
      deleted: { b: 10, c: 20 },
    });
    const { notes } = plan(empty, file);
    expect(notes.map((n) => [n.externalId, n.title])).toEqual([
      ['a', 'primeira'],
      ['c', ''],
    ]);
  });

  it.each([
    [
      'text that is not JSON',
      'isto não é json',
      'O arquivo não é um JSON válido. Escolha o lavrin-notas.json gravado pelo Lavrin.',
    ],
    ['an empty file', '', 'O arquivo não é um JSON válido. Escolha o lavrin-notas.json gravado pelo Lavrin.'],
    ['a list', '[]', 'Este arquivo não parece ser do Lavrin (não tem a lista de notas).'],
    ['null', 'null', 'Este arquivo não parece ser do Lavrin (não tem a lista de notas).'],
    ['a text', '"notas"', 'Este arquivo não parece ser do Lavrin (não tem a lista de notas).'],
    [
      'notes that are not a list',
      '{"notes": {"a": {}}}',
      'Este arquivo não parece ser do Lavrin (não tem a lista de notas).',
    ],
    ['no notes at all', '{"folders": []}', 'Este arquivo não parece ser do Lavrin (não tem a lista de notas).'],
  ])('refuses %s', (_name, text, message) => {
    expect(() => plan(empty, text)).toThrow(new Error(message));
  });

  it('says when the file has nothing to bring', () => {
    const result = plan(empty, JSON.stringify({ notes: [{ id: 'x', seed: true }], folders: [] }));
    expect(result).toEqual({ folders: [], notes: [], skipped: 0 });
    expect(importToast(result)).toBe('O arquivo não tem notas para importar');
  });
});

describe('the message after an import', () => {
  const planOf = (notes: number, folders: number, skipped: number): ImportPlan => ({
    notes: Array.from({ length: notes }, (_, i) => note(`n${i}`, i)),
    folders: Array.from({ length: folders }, (_, i) => ({
      id: `f${i}`,
      name: 'p',
      createdAt: 1,
      updatedAt: 1,
      externalId: null,
    })),
    skipped,
  });

  it.each([
    [1, 2, 3, 'Importado do Lavrin: 1 nota e 2 pastas (3 já estavam aqui)'],
    [2, 1, 0, 'Importado do Lavrin: 2 notas e 1 pasta'],
    [1, 0, 0, 'Importado do Lavrin: 1 nota'],
    [0, 1, 4, 'Importado do Lavrin: 0 notas e 1 pasta (4 já estavam aqui)'],
    [0, 0, 2, 'Essas notas já tinham sido importadas'],
    [0, 0, 0, 'O arquivo não tem notas para importar'],
  ])('%i notes, %i folders, %i skipped', (notes, folders, skipped, message) => {
    expect(importToast(planOf(notes, folders, skipped))).toBe(message);
  });
});
