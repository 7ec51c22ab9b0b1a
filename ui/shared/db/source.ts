// The data source every store talks to, and the rules its parameters and values follow.

export type DbKind = 'desktop' | 'browser';
export type SqlValue = number | string | null;
export type Row = Record<string, unknown>;

/** One statement of a write job, its parameters already normalised. */
export interface BatchStatement {
  sql: string;
  params: unknown[];
}

/** A statement of a batch that failed: the job and the statement's place in it. */
export interface BatchFailure {
  job: number;
  statement: number;
  error: string;
}

export interface DataSource {
  kind: DbKind;
  /** Rows as objects keyed by column name. Placeholders are $1, $2, … */
  select<T = Row>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  execute(sql: string, params?: readonly unknown[]): Promise<void>;
  /**
   * Writes jobs of statements in order, in one transaction where the back end can; a failing
   * statement ends its own job only. Absent: the data layer runs the statements one by one.
   */
  executeBatch?(jobs: readonly (readonly BatchStatement[])[]): Promise<BatchFailure[]>;
}

/** Undefined becomes NULL and booleans 1 or 0; every other value passes unchanged. */
export function normalizeParams(params: readonly unknown[] = []): unknown[] {
  return params.map((v) => (v === undefined ? null : typeof v === 'boolean' ? (v ? 1 : 0) : v));
}

/** A numeric column as a number, also when it arrives as numeric text; NULL stays null. */
export function num(v: unknown): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isNaN(n) ? null : n;
}

/** A 0/1 column as a boolean, also when it arrives as "0" or "1". */
export function bool(v: unknown): boolean {
  return !!num(v);
}
