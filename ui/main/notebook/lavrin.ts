// Bringing in the notes of Lavrin, the separate notes app, from the JSON file it saves. The
// plan is worked out without touching anything, so a bad file changes nothing; the store
// applies it. Every note and folder remembers its id in the file: importing the same file
// again adds no copies, and its folders land in the folders made the first time.

import { cleanNoteHtml } from '../../shared/editor/dialect';
import type { ImportPlan, NbFolder, NbNote } from './types';

const NOT_JSON = 'O arquivo não é um JSON válido. Escolha o lavrin-notas.json gravado pelo Lavrin.';
const NOT_LAVRIN = 'Este arquivo não parece ser do Lavrin (não tem a lista de notas).';

type Entry = Record<string, unknown> & { id: string };

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const time = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The time an entry last changed, as its deletion is compared with. */
const lastChange = (entry: Record<string, unknown>) => time(entry.updatedAt) ?? time(entry.createdAt) ?? 0;

/** The entries worth importing: objects with a text id, not Lavrin's examples, not deleted since they last changed. */
function usable(list: unknown, deleted: Record<string, unknown>): Entry[] {
  if (!Array.isArray(list)) return [];
  return list.filter((entry): entry is Entry => {
    if (!isObject(entry) || typeof entry.id !== 'string' || entry.seed === true) return false;
    const at = Object.hasOwn(deleted, entry.id) ? time(deleted[entry.id]) : null;
    return at === null || at < lastChange(entry);
  });
}

const DROPPED = 'script, style, iframe, object, embed, link, meta';

/** Whether the address would run code: browsers ignore case, spaces around and tabs or line breaks inside. */
const runsScript = (value: string) =>
  value
    .replace(/[\u0000-\u0020]/g, '')
    .toLowerCase()
    .startsWith('javascript:');

/**
 * The body as the note keeps it: what can run or load is taken out first, then the
 * editor's own cleaning reduces the rest to what a note may hold.
 */
function importedHtml(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  for (const el of body.querySelectorAll(DROPPED)) el.remove();
  for (const el of body.querySelectorAll('*'))
    for (const { name, value } of [...el.attributes])
      if (name.toLowerCase().startsWith('on') || ((name === 'href' || name === 'src') && runsScript(value)))
        el.removeAttribute(name);
  return cleanNoteHtml(body.innerHTML);
}

/**
 * What importing the file would add to the notebook. Throws an Error with the message for
 * the user when the file is not Lavrin's. `text` and `transcript` of the new notes are left
 * empty: the store works out the plain text when it takes the notes in.
 */
export function planLavrinImport(
  text: string,
  existing: { folders: NbFolder[]; notes: NbNote[] },
  now: number,
  newId: () => string,
): ImportPlan {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new Error(NOT_JSON);
  }
  if (!isObject(file) || !Array.isArray(file.notes)) throw new Error(NOT_LAVRIN);
  const deleted = isObject(file.deleted) ? file.deleted : {};

  const folderOf = new Map<string, string>();
  for (const folder of existing.folders) if (folder.externalId !== null) folderOf.set(folder.externalId, folder.id);
  const folders: NbFolder[] = [];
  for (const entry of usable(file.folders, deleted)) {
    if (folderOf.has(entry.id)) continue;
    const name = typeof entry.name === 'string' ? entry.name.trim() : '';
    const folder: NbFolder = {
      id: newId(),
      name: name || 'Pasta do Lavrin',
      createdAt: time(entry.createdAt) ?? now,
      updatedAt: time(entry.updatedAt) ?? now,
      externalId: entry.id,
    };
    folderOf.set(entry.id, folder.id);
    folders.push(folder);
  }

  const entries = usable(file.notes, deleted);
  const order = (entry: Entry) => time(entry.order) ?? Infinity;
  entries.sort((a, b) => order(a) - order(b) || lastChange(b) - lastChange(a));

  const already = new Set<string>();
  for (const note of existing.notes)
    if (note.source === 'lavrin' && note.externalId !== null) already.add(note.externalId);
  // One place per note of the file, imported or not, above every note there is: the file's
  // order shows at the top of the manual order.
  const lowest = existing.notes.reduce((low, note) => Math.min(low, note.position), 0);
  const base = lowest - entries.length - 1;
  const notes: NbNote[] = [];
  const taken = new Set<string>();
  let skipped = 0;
  entries.forEach((entry, index) => {
    if (already.has(entry.id)) {
      skipped++;
      return;
    }
    // A file naming a note twice gets it once.
    if (taken.has(entry.id)) return;
    taken.add(entry.id);
    const createdAt = time(entry.createdAt) ?? now;
    notes.push({
      id: newId(),
      title: typeof entry.title === 'string' ? entry.title.trim() : '',
      html: typeof entry.html === 'string' ? importedHtml(entry.html) : '',
      text: '',
      transcript: '',
      folderId: typeof entry.folderId === 'string' ? (folderOf.get(entry.folderId) ?? null) : null,
      pinned: entry.pinned === true,
      fav: entry.fav === true,
      position: base + index + 1,
      createdAt,
      updatedAt: time(entry.updatedAt) ?? time(entry.createdAt) ?? now,
      taskIds: [],
      source: 'lavrin',
      externalId: entry.id,
    });
  });
  return { folders, notes, skipped };
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The message shown once the plan is applied. */
export function importToast({ folders, notes, skipped }: ImportPlan): string {
  if (notes.length === 0 && folders.length === 0)
    return skipped > 0 ? 'Essas notas já tinham sido importadas' : 'O arquivo não tem notas para importar';
  let message = `Importado do Lavrin: ${plural(notes.length, 'nota', 'notas')}`;
  if (folders.length > 0) message += ` e ${plural(folders.length, 'pasta', 'pastas')}`;
  if (skipped > 0) message += ` (${skipped} já estavam aqui)`;
  return message;
}
