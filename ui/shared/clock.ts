// The one place the documents read the wall clock, so that tests can pin it.

let source: () => number = () => Date.now();

/** The current instant in milliseconds since the Unix epoch. */
export function now(): number {
  return source();
}

/** Replaces the clock (tests); without an argument, goes back to the wall clock. */
export function setClock(fn?: () => number): void {
  source = fn ?? (() => Date.now());
}
