// The change log: triggers record, for every row of every replicated table, when and on
// which computer each column last changed, when the row was created and when it was
// deleted. Replication merges column by column from these clocks; no store code has to
// know about it. The table list is shared with the native sync engine (replicated.json).

import replicated from './replicated.json';
import type { DataSource } from './source';

export interface ReplicatedTable {
  name: string;
  key: readonly string[];
  /** SQL that dates an existing row when the change log is first set up; none = 1. */
  since?: string;
}

/** Rows are applied in this order and deleted in the reverse order (references first). */
export const REPLICATED_TABLES: readonly ReplicatedTable[] = replicated.tables;

/** Settings of this computer only: never recorded, sent or applied. A trailing % is a prefix. */
export const LOCAL_SETTINGS: readonly string[] = replicated.localSettings;

/** Changing the generated triggers changes this suffix, so every database regenerates them. */
const GENERATOR_VERSION = 'v3';

const q = (ident: string) => `"${ident.replace(/"/g, '""')}"`;
const lit = (text: string) => `'${text.replace(/'/g, "''")}'`;

const NOW_MS = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
const DEVICE = "(SELECT value FROM sync_meta WHERE key = 'device')";
const NOT_APPLYING = "COALESCE((SELECT value FROM sync_meta WHERE key = 'applying'), '') <> '1'";

/** SQL that is true when the settings key `expr` is one of this computer's own. */
export function localSettingSql(expr: string): string {
  return (
    '(' +
    LOCAL_SETTINGS.map((p) =>
      p.endsWith('%') ? `substr(${expr}, 1, ${p.length - 1}) = ${lit(p.slice(0, -1))}` : `${expr} = ${lit(p)}`,
    ).join(' OR ') +
    ')'
  );
}

/** The row key text: the key column, or the key columns joined with "|". */
export function rowKeySql(table: ReplicatedTable, prefix = ''): string {
  return table.key.map((k) => (prefix ? `${prefix}.${q(k)}` : q(k))).join(" || '|' || ");
}

// Never INSERT OR REPLACE: inside a trigger fired by an INSERT … ON CONFLICT DO UPDATE
// (every settings write), SQLite ignores the trigger's conflict clause and the second
// change of a column fails with a uniqueness error.
//
// A change is dated at least one millisecond after the clocks it replaces (`over`: the same
// entry, and the row's creation or deletion it must outrank; for a deletion, every entry of
// the row), whatever this computer's clock says. The user saw what those clocks dated before changing it; a clock running behind
// another computer's must not make the newer change lose everywhere else while it stays here.
function upsertClock(
  table: string,
  keySql: string,
  colSql: string,
  over: readonly string[] | 'row',
  where = '',
): string {
  const which = over === 'row' ? '' : ` AND col IN (${[colSql, ...over.map(lit)].join(', ')})`;
  const floor = `(SELECT max(ts) + 1 FROM sync_clock WHERE tbl = ${lit(table)} AND id = ${keySql}${which})`;
  return (
    `INSERT INTO sync_clock (tbl, id, col, ts, dev, pending) ` +
    `SELECT ${lit(table)}, ${keySql}, ${colSql}, max(${NOW_MS}, COALESCE(${floor}, 0)), ${DEVICE}, 1 WHERE ${where || '1'} ` +
    `ON CONFLICT (tbl, id, col) DO UPDATE SET ts = excluded.ts, dev = excluded.dev, pending = 1;`
  );
}

/** The CREATE TRIGGER statements of one table, from its current columns. */
export function triggerSql(table: ReplicatedTable, columns: readonly string[]): string[] {
  const t = table.name;
  const guard = (row: 'NEW' | 'OLD') =>
    t === 'settings' ? `${NOT_APPLYING} AND NOT ${localSettingSql(`${row}.${q('key')}`)}` : NOT_APPLYING;
  const out = [
    `CREATE TRIGGER ${q(`sync_ins_${t}`)} AFTER INSERT ON ${q(t)} WHEN ${guard('NEW')} BEGIN ` +
      upsertClock(t, rowKeySql(table, 'NEW'), "'*'", ['~del']) +
      ' END',
    `CREATE TRIGGER ${q(`sync_del_${t}`)} AFTER DELETE ON ${q(t)} WHEN ${guard('OLD')} BEGIN ` +
      // Dated after every change of the row it removes (what the user saw), then those go.
      upsertClock(t, rowKeySql(table, 'OLD'), "'~del'", 'row') +
      ` DELETE FROM sync_clock WHERE tbl = ${lit(t)} AND id = ${rowKeySql(table, 'OLD')} AND col NOT IN ('*', '~del');` +
      ' END',
  ];
  const others = columns.filter((c) => !table.key.includes(c));
  if (others.length) {
    out.push(
      `CREATE TRIGGER ${q(`sync_upd_${t}`)} AFTER UPDATE ON ${q(t)} WHEN ${guard('NEW')} BEGIN ` +
        others
          .map((c) => upsertClock(t, rowKeySql(table, 'NEW'), lit(c), ['*'], `OLD.${q(c)} IS NOT NEW.${q(c)}`))
          .join(' ') +
        ' END',
    );
  }
  return out;
}

/** A Drive copy whose last registry row is gone is queued for deletion on Drive. */
export const TRASH_FILES_TRIGGER =
  `CREATE TRIGGER sync_trash_files AFTER DELETE ON sync_files ` +
  `WHEN ${NOT_APPLYING} AND OLD.drive_id IS NOT NULL ` +
  `AND NOT EXISTS (SELECT 1 FROM sync_files WHERE drive_id = OLD.drive_id) BEGIN ` +
  `INSERT INTO sync_trash (drive_id) VALUES (OLD.drive_id) ON CONFLICT (drive_id) DO NOTHING; END`;

export const CHANGE_LOG_TABLES = [
  `CREATE TABLE IF NOT EXISTS sync_meta (key TEXT PRIMARY KEY, value TEXT)`,
  `CREATE TABLE IF NOT EXISTS sync_clock (
    tbl TEXT NOT NULL,
    id TEXT NOT NULL,
    col TEXT NOT NULL,
    ts INTEGER NOT NULL,
    dev TEXT,
    pending INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (tbl, id, col)) WITHOUT ROWID`,
  `CREATE INDEX IF NOT EXISTS idx_sync_clock_pending ON sync_clock(pending) WHERE pending <> 0`,
  `CREATE INDEX IF NOT EXISTS idx_sync_clock_dev ON sync_clock(dev)`,
  `CREATE TABLE IF NOT EXISTS sync_files (
    rel TEXT PRIMARY KEY,
    size INTEGER NOT NULL DEFAULT 0,
    drive_id TEXT,
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS sync_trash (drive_id TEXT PRIMARY KEY)`,
  `CREATE TABLE IF NOT EXISTS sync_orphans (
    tbl TEXT NOT NULL,
    id TEXT NOT NULL,
    col TEXT NOT NULL,
    ts INTEGER NOT NULL,
    dev TEXT,
    value TEXT,
    PRIMARY KEY (tbl, id, col))`,
];

async function metaValue(db: DataSource, key: string): Promise<string | null> {
  const rows = await db.select<{ value: string | null }>('SELECT value FROM sync_meta WHERE key = $1', [key]);
  return rows[0]?.value ?? null;
}

async function setMeta(db: DataSource, key: string, value: string): Promise<void> {
  await db.execute(
    'INSERT INTO sync_meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value',
    [key, value],
  );
}

async function columnsOf(db: DataSource, table: string): Promise<string[]> {
  const rows = await db.select<{ name: string }>('SELECT name FROM pragma_table_info($1) ORDER BY cid', [table]);
  return rows.map((r) => r.name);
}

/**
 * Run at every open, after the migrations, with this computer's device identifier: makes
 * the bookkeeping tables, re-attributes a database copied from another computer, and
 * regenerates the triggers when the tables' columns (or the generator) changed.
 */
export async function setupChangeLog(db: DataSource, device: string): Promise<void> {
  // At start-up each call waits its turn on a busy window thread: the tables go as one
  // text, and what is read next is asked together (the answers come back in order).
  await db.execute(CHANGE_LOG_TABLES.map((sql) => `${sql.trim()};`).join('\n'));
  const [previous, schema, bootstrapped, existing, found] = await Promise.all([
    metaValue(db, 'device'),
    metaValue(db, 'schema'),
    metaValue(db, 'bootstrapped'),
    db.select<{ name: string }>(
      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync\\_%' ESCAPE '\\'",
    ),
    Promise.all(REPLICATED_TABLES.map((t) => columnsOf(db, t.name))),
  ]);

  if (previous !== device) {
    if (previous) {
      // Copied or restored from another computer: what it wrote becomes ours to send, and
      // the next sync starts over as a first sync.
      await db.execute('UPDATE sync_clock SET dev = $1, pending = 1 WHERE dev = $2', [device, previous]);
      await db.execute(
        "DELETE FROM sync_meta WHERE substr(key, 1, 7) = 'cursor:' OR key IN ('linked', 'seq', 'manifest')",
      );
    }
    await setMeta(db, 'device', device);
  }
  // A crash while applying received changes must not leave the triggers silent.
  await db.execute("DELETE FROM sync_meta WHERE key = 'applying'");

  const columns = new Map<string, string[]>();
  REPLICATED_TABLES.forEach((t, i) => columns.set(t.name, found[i]!));
  const signature =
    REPLICATED_TABLES.map((t) => `${t.name}:${columns.get(t.name)!.join(',')}`).join(';') + `|${GENERATOR_VERSION}`;

  if (schema !== signature || existing.length === 0) {
    const statements = existing.map(({ name }) => `DROP TRIGGER IF EXISTS ${q(name)}`);
    for (const t of REPLICATED_TABLES) {
      const tableColumns = columns.get(t.name)!;
      // A table a newer step creates does not exist yet on an older schema.
      if (tableColumns.length) statements.push(...triggerSql(t, tableColumns));
    }
    statements.push(TRASH_FILES_TRIGGER);
    // One text, one round trip: at start-up each call to the database waits its turn on
    // a busy window thread, and the triggers are a couple of hundred statements.
    await db.execute(statements.map((sql) => sql.trim().replace(/;*$/, ';')).join('\n'));
    await setMeta(db, 'schema', signature);
  }

  if (bootstrapped !== '1') {
    // Rows from before the change log get a creation clock dated by their own columns;
    // undated catalogue and seed rows get 1, so any real change elsewhere wins over them.
    for (const t of REPLICATED_TABLES) {
      if (!columns.get(t.name)!.length) continue;
      const skipLocal = t.name === 'settings' ? ` WHERE NOT ${localSettingSql(q('key'))}` : '';
      await db.execute(
        `INSERT OR IGNORE INTO sync_clock (tbl, id, col, ts, dev, pending) ` +
          `SELECT ${lit(t.name)}, ${rowKeySql(t)}, '*', COALESCE(${t.since ?? '1'}, 1), $1, 1 FROM ${q(t.name)}${skipLocal}`,
        [device],
      );
    }
    await setMeta(db, 'bootstrapped', '1');
  }
}

/** Ids of `table`'s rows whose creation was recorded by another computer. */
export async function rowsCreatedElsewhere(db: DataSource, table: string): Promise<string[]> {
  const rows = await db.select<{ id: string }>(
    "SELECT id FROM sync_clock WHERE tbl = $1 AND col = '*' AND dev <> (SELECT value FROM sync_meta WHERE key = 'device')",
    [table],
  );
  return rows.map((r) => r.id);
}
