// How an error text from the bridge (or any thrown value) is understood and shown.

export type ErrorKind = 'offline' | 'auth' | 'error';

export const CANCELLED = 'cancelado';
const MAX_SHOWN = 300;

/** The text of a thrown value: a string as it is, an Error's message, else its string form. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string')
    return (e as { message: string }).message;
  return String(e);
}

/** What a toast says of a failure: its text without the engine's leading "Error: ". */
export function failureText(e: unknown): string {
  return errorText(e).replace(/^Error: /, '');
}

export function errorKind(e: unknown): ErrorKind {
  const text = errorText(e);
  const lower = text.toLowerCase();
  if (text.startsWith('OFFLINE') || lower.includes('failed to fetch') || lower.includes('network')) return 'offline';
  if (text.startsWith('AUTH')) return 'auth';
  return 'error';
}

/** The text to show: without the class prefix, at most 300 characters. */
export function errorMessage(e: unknown): string {
  const text = errorText(e).replace(/^(?:OFFLINE|AUTH):\s*/, '');
  const chars = Array.from(text);
  return chars.length > MAX_SHOWN ? chars.slice(0, MAX_SHOWN).join('') : text;
}

/** A cancelled operation ends silently: nothing is shown. */
export function isCancelled(e: unknown): boolean {
  return errorText(e) === CANCELLED;
}

export function classifyError(e: unknown): { kind: ErrorKind; message: string; silent: boolean } {
  return { kind: errorKind(e), message: errorMessage(e), silent: isCancelled(e) };
}
