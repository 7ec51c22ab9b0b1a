// The colours shared by clients, projects, tags and statuses, in the order new items take them.
export const PALETTE = [
  '#e5484d',
  '#f2684a',
  '#f5b83d',
  '#4cb877',
  '#12a594',
  '#3b9eff',
  '#6e6ade',
  '#a374e0',
  '#d6409f',
  '#8b8d98',
] as const;

/**
 * The colour for a new item: the first palette colour none of its siblings uses; when all
 * are taken, the colours repeat in palette order as the siblings grow.
 */
export function nextFreeColor(siblingColors: readonly string[]): string {
  const used = new Set(siblingColors.map((c) => c.toLowerCase()));
  const free = PALETTE.find((c) => !used.has(c));
  return free ?? PALETTE[siblingColors.length % PALETTE.length]!;
}
