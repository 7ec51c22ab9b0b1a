/** A new row identifier: a random version-4 UUID in lower case, from the platform's cryptographic generator. */
export function newId(): string {
  return crypto.randomUUID();
}
