// The order and the filters of the note list, and what a drop in the manual order changes.

import { displayTitle } from './text';
import type { NbFolder, NbNote, NotebookView, NotesSort } from './types';

const SORTS: readonly NotesSort[] = ['manual', 'recent', 'created', 'title'];

/** The stored `notes.sort` value as an order; anything unknown is the manual one. */
export function readNotesSort(value: unknown): NotesSort {
  return SORTS.includes(value as NotesSort) ? (value as NotesSort) : 'manual';
}

const titles = new Intl.Collator('pt-BR', { numeric: true, sensitivity: 'base' });

type Compare = (a: NbNote, b: NbNote) => number;

const byManual: Compare = (a, b) => a.position - b.position || b.updatedAt - a.updatedAt;

const RULES: Record<NotesSort, Compare> = {
  manual: byManual,
  recent: (a, b) => b.updatedAt - a.updatedAt,
  created: (a, b) => b.createdAt - a.createdAt,
  title: (a, b) => titles.compare(displayTitle(a), displayTitle(b)),
};

const pinnedFirst =
  (rule: Compare): Compare =>
  (a, b) =>
    Number(b.pinned) - Number(a.pinned) || rule(a, b);

/** A new list: pinned notes first, each group in the order's rule. */
export function sortNotes(notes: readonly NbNote[], sort: NotesSort): NbNote[] {
  return [...notes].sort(pinnedFirst(RULES[sort] ?? byManual));
}

/** Whether the note has no folder, or one that no longer exists. */
const isLoose = (note: NbNote, folderIds: ReadonlySet<string>) =>
  note.folderId === null || !folderIds.has(note.folderId);

export function notesInView(notes: readonly NbNote[], folders: readonly NbFolder[], view: NotebookView): NbNote[] {
  switch (view.kind) {
    case 'all':
      return [...notes];
    case 'fav':
      return notes.filter((n) => n.fav);
    case 'loose': {
      const ids = new Set(folders.map((f) => f.id));
      return notes.filter((n) => isLoose(n, ids));
    }
    case 'folder':
      return notes.filter((n) => n.folderId === view.id);
  }
}

export interface ViewCounts {
  all: number;
  fav: number;
  loose: number;
  /** Folder id → its notes; every folder of the list has an entry. */
  folders: Record<string, number>;
}

export function viewCounts(notes: readonly NbNote[], folders: readonly NbFolder[]): ViewCounts {
  const counts: ViewCounts = { all: notes.length, fav: 0, loose: 0, folders: {} };
  for (const f of folders) counts.folders[f.id] = 0;
  for (const n of notes) {
    if (n.fav) counts.fav++;
    if (n.folderId !== null && n.folderId in counts.folders) counts.folders[n.folderId]!++;
    else counts.loose++;
  }
  return counts;
}

export interface Reordering {
  /** The notes whose place in the whole manual order changed, with their new position. */
  positions: Array<{ id: string; position: number }>;
  /** Whether the moved note changes group. */
  pinChange: boolean;
}

/**
 * A drop in the manual order: the dropped order (the visible notes, pinned first) takes the
 * slots those notes held among all notes, so notes hidden by the view or a folder keep their
 * place, and every note's position becomes its index.
 */
export function reorder(
  notes: readonly NbNote[],
  orderedIds: readonly string[],
  movedId: string,
  pinned: boolean,
): Reordering {
  const byId = new Map(notes.map((n) => [n.id, n]));
  const moved = byId.get(movedId);
  if (!moved) return { positions: [], pinChange: false };
  const given = [...new Set(orderedIds)].filter((id) => byId.has(id));
  const slots = new Set(given);
  const sequence = sortNotes(notes, 'manual');
  let next = 0;
  const positions: Reordering['positions'] = [];
  sequence.forEach((note, index) => {
    const id = slots.has(note.id) ? given[next++]! : note.id;
    if (byId.get(id)!.position !== index) positions.push({ id, position: index });
  });
  return { positions, pinChange: moved.pinned !== pinned };
}
