// Names as people compare them: Brazilian Portuguese order, and a folded form in which case,
// accents and spacing make no difference (tag matching and search).

const collator = new Intl.Collator('pt-BR', { sensitivity: 'base' });

export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}

export function sortByName<T extends { name: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => compareNames(a.name, b.name));
}

/** Lower case, accents removed, runs of white space as one space, trimmed: as every search folds. */
export { fold as foldName } from '../../shared/text-match';

/** Runs of white space as one space, trimmed: how a typed tag name is kept. */
export function tidyName(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}
