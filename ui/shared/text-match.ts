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
