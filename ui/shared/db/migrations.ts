// The schema, as an ordered list of steps. A database records in `PRAGMA user_version` how
// many steps it has applied; a schema change is a new step at the end, never an edit of an
// old one (a database that already applied it would never see the edit).
//
// Each step goes to the back end as one text in one transaction, its version recorded inside
// it: a first start applies the dozen steps in a dozen calls and commits instead of some
// eighty, and a step that fails (or a run cut off) leaves nothing of itself behind. The
// statements stay repeatable (IF NOT EXISTS, OR IGNORE, an UPDATE that skips rows it already
// changed) because earlier versions ran them one by one, uncommitted steps and all.

import type { DataSource } from './source';

const STEP_1 = [
  `CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS clients (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL,
    archived INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    client_id TEXT REFERENCES clients(id),
    color TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS statuses (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL,
    position INTEGER NOT NULL,
    kind TEXT NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS task_types (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    position INTEGER NOT NULL DEFAULT 0)`,
  `CREATE TABLE IF NOT EXISTS programs (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    exe TEXT NOT NULL,
    position INTEGER NOT NULL DEFAULT 0)`,
  `CREATE TABLE IF NOT EXISTS tags (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS tasks (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    type_id TEXT REFERENCES task_types(id),
    client_id TEXT REFERENCES clients(id),
    project_id TEXT REFERENCES projects(id),
    status_id TEXT NOT NULL REFERENCES statuses(id),
    position REAL NOT NULL DEFAULT 0,
    priority INTEGER NOT NULL DEFAULT 1,
    program_exe TEXT,
    due_date TEXT,
    estimate_min INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    first_started_at INTEGER,
    completed_at INTEGER,
    archived_at INTEGER,
    recurrence_id TEXT,
    source TEXT,
    external_id TEXT)`,
  `CREATE TABLE IF NOT EXISTS task_tags (
    task_id TEXT NOT NULL,
    tag_id TEXT NOT NULL,
    PRIMARY KEY (task_id, tag_id))`,
  `CREATE TABLE IF NOT EXISTS status_changes (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    from_status_id TEXT,
    to_status_id TEXT NOT NULL,
    from_kind TEXT,
    to_kind TEXT NOT NULL,
    is_rework INTEGER NOT NULL DEFAULT 0,
    changed_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS time_sessions (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    active_ms INTEGER NOT NULL DEFAULT 0,
    away_ms INTEGER NOT NULL DEFAULT 0,
    idle_ms INTEGER NOT NULL DEFAULT 0,
    end_reason TEXT)`,
  `CREATE TABLE IF NOT EXISTS time_segments (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    task_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER)`,
  `CREATE TABLE IF NOT EXISTS notes (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    html TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS checklist_items (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    text TEXT NOT NULL,
    done INTEGER NOT NULL DEFAULT 0,
    position REAL NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS comments (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    text TEXT NOT NULL,
    author TEXT,
    source TEXT NOT NULL DEFAULT 'app',
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY,
    task_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    target TEXT NOT NULL,
    created_at INTEGER NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS window_events (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    exe TEXT NOT NULL,
    title TEXT,
    category TEXT,
    started_at INTEGER NOT NULL,
    ended_at INTEGER)`,
  `CREATE INDEX IF NOT EXISTS idx_tasks_status ON tasks(status_id, position)`,
  `CREATE INDEX IF NOT EXISTS idx_changes_task ON status_changes(task_id, changed_at)`,
  `CREATE INDEX IF NOT EXISTS idx_sessions_task ON time_sessions(task_id, started_at)`,
  `CREATE INDEX IF NOT EXISTS idx_segments_session ON time_segments(session_id, started_at)`,
  `CREATE INDEX IF NOT EXISTS idx_notes_task ON notes(task_id)`,
  `CREATE INDEX IF NOT EXISTS idx_checklist_task ON checklist_items(task_id)`,
  `CREATE INDEX IF NOT EXISTS idx_comments_task ON comments(task_id)`,
  `CREATE INDEX IF NOT EXISTS idx_attachments_task ON attachments(task_id)`,
  `INSERT OR IGNORE INTO statuses (id, name, color, position, kind) VALUES
    ('st-todo', 'Iniciar', '#8b8d98', 0, 'todo'),
    ('st-doing', 'Em Desenvolvimento', '#3b9eff', 1, 'doing'),
    ('st-review', 'Em Revisão', '#f5b83d', 2, 'review'),
    ('st-client', 'Cliente', '#a374e0', 3, 'client'),
    ('st-done', 'Concluído', '#4cb877', 4, 'done')`,
  `INSERT OR IGNORE INTO task_types (id, name, position) VALUES
    ('ty-artes', 'Artes', 0),
    ('ty-copy', 'Copy', 1),
    ('ty-apres', 'Apresentação', 2),
    ('ty-carrossel', 'Carrossel', 3),
    ('ty-video', 'Edição de vídeo', 4)`,
  `INSERT OR IGNORE INTO programs (id, name, exe, position) VALUES
    ('pg-ps', 'Photoshop', 'Photoshop.exe', 0),
    ('pg-ai', 'Illustrator', 'Illustrator.exe', 1),
    ('pg-id', 'InDesign', 'InDesign.exe', 2),
    ('pg-pr', 'Premiere Pro', 'Adobe Premiere Pro.exe', 3),
    ('pg-ae', 'After Effects', 'AfterFX.exe', 4),
    ('pg-figma', 'Figma', 'Figma.exe', 5),
    ('pg-word', 'Word', 'WINWORD.EXE', 6),
    ('pg-chrome', 'Chrome', 'chrome.exe', 7)`,
  `INSERT OR IGNORE INTO clients (id, name, color, archived, created_at) VALUES
    ('cl-alvor', 'Alvor', '#3b9eff', 0, CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('cl-brisa', 'Brisa', '#f2684a', 0, CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('cl-corvo', 'Corvo', '#a374e0', 0, CAST(strftime('%s', 'now') AS INTEGER) * 1000)`,
  `INSERT OR IGNORE INTO tags (id, name, color) VALUES
    ('tg-material', 'Aguardando Material', '#f5b83d'),
    ('tg-limbo', 'Limbo', '#8b8d98')`,
];

const STEP_2 = [
  `ALTER TABLE checklist_items ADD COLUMN group_name TEXT`,
  `CREATE INDEX IF NOT EXISTS idx_tasks_external ON tasks(source, external_id)`,
];

const STEP_3 = [
  `ALTER TABLE window_events ADD COLUMN label TEXT`,
  `CREATE INDEX IF NOT EXISTS idx_window_events_session ON window_events(session_id, started_at)`,
  `CREATE INDEX IF NOT EXISTS idx_window_events_time ON window_events(started_at)`,
];

const STEP_4 = [
  `CREATE TABLE IF NOT EXISTS recurrences (
    id TEXT PRIMARY KEY,
    rule TEXT NOT NULL,
    template TEXT NOT NULL,
    next_due TEXT NOT NULL,
    lead_days INTEGER NOT NULL DEFAULT 3,
    paused INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL)`,
  `CREATE INDEX IF NOT EXISTS idx_tasks_recurrence ON tasks(recurrence_id, due_date)`,
];

const STEP_5 = [
  `ALTER TABLE time_sessions ADD COLUMN support_ms INTEGER NOT NULL DEFAULT 0`,
  `ALTER TABLE time_segments ADD COLUMN category TEXT`,
  `ALTER TABLE time_segments ADD COLUMN app_id TEXT`,
  `ALTER TABLE window_events ADD COLUMN app_id TEXT`,
  `ALTER TABLE tasks ADD COLUMN count_mode TEXT`,
  `ALTER TABLE tasks ADD COLUMN piece_program TEXT`,
  `UPDATE tasks SET count_mode = CASE
     WHEN program_exe IS NOT NULL AND program_exe <> '' THEN 'program' ELSE 'all' END
   WHERE count_mode IS NULL`,
  `CREATE TABLE IF NOT EXISTS timer_events (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    task_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    detail TEXT,
    at INTEGER NOT NULL)`,
  `CREATE INDEX IF NOT EXISTS idx_timer_events_task ON timer_events(task_id, at)`,
];

const STEP_6 = [
  `ALTER TABLE attachments ADD COLUMN stored INTEGER NOT NULL DEFAULT 0`,
  `ALTER TABLE attachments ADD COLUMN size INTEGER`,
  `CREATE TABLE IF NOT EXISTS link_titles (
    url TEXT PRIMARY KEY,
    title TEXT,
    fetched_at INTEGER NOT NULL)`,
];

const STEP_7 = [
  `CREATE TABLE IF NOT EXISTS nb_folders (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    external_id TEXT)`,
  `CREATE TABLE IF NOT EXISTS nb_notes (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT '',
    html TEXT NOT NULL DEFAULT '',
    folder_id TEXT,
    pinned INTEGER NOT NULL DEFAULT 0,
    fav INTEGER NOT NULL DEFAULT 0,
    position REAL NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    source TEXT,
    external_id TEXT)`,
  `CREATE TABLE IF NOT EXISTS nb_note_tasks (
    note_id TEXT NOT NULL,
    task_id TEXT NOT NULL,
    PRIMARY KEY (note_id, task_id))`,
  `CREATE INDEX IF NOT EXISTS idx_nb_note_tasks_task ON nb_note_tasks(task_id)`,
  `CREATE INDEX IF NOT EXISTS idx_nb_notes_external ON nb_notes(source, external_id)`,
];

const STEP_8 = [
  `CREATE TABLE IF NOT EXISTS nb_recordings (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL,
    audio_rel TEXT,
    duration_ms INTEGER NOT NULL DEFAULT 0,
    size INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'recorded',
    model TEXT,
    device TEXT,
    lang TEXT,
    segments TEXT,
    error TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL)`,
  `CREATE INDEX IF NOT EXISTS idx_nb_recordings_note ON nb_recordings(note_id, created_at)`,
];

const STEP_9 = [
  `ALTER TABLE time_sessions ADD COLUMN source TEXT`,
  `ALTER TABLE time_sessions ADD COLUMN has_clock INTEGER NOT NULL DEFAULT 1`,
  `ALTER TABLE time_sessions ADD COLUMN program TEXT`,
  `ALTER TABLE time_sessions ADD COLUMN note TEXT`,
  `ALTER TABLE time_sessions ADD COLUMN edited_at INTEGER`,
];

const STEP_10 = [
  `CREATE TABLE IF NOT EXISTS todos (
    id TEXT PRIMARY KEY,
    text TEXT NOT NULL DEFAULT '',
    due TEXT,
    position REAL NOT NULL DEFAULT 0,
    done_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL)`,
];

const STEP_11 = [
  `ALTER TABLE tasks ADD COLUMN due_time TEXT`,
  `ALTER TABLE todos ADD COLUMN due_time TEXT`,
  `CREATE TABLE IF NOT EXISTS reminder_log (
    key TEXT PRIMARY KEY,
    shown_at INTEGER NOT NULL)`,
];

const STEP_12 = [
  `CREATE TABLE IF NOT EXISTS events (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT '',
    date TEXT NOT NULL,
    all_day INTEGER NOT NULL DEFAULT 0,
    start_time TEXT,
    end_time TEXT,
    location TEXT,
    description TEXT,
    color TEXT,
    reminders TEXT,
    task_id TEXT,
    note_id TEXT,
    repeat TEXT,
    series_id TEXT,
    occ_date TEXT,
    cancelled INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL)`,
  `CREATE INDEX IF NOT EXISTS idx_events_date ON events(date)`,
  `CREATE TABLE IF NOT EXISTS day_notes (
    date TEXT PRIMARY KEY,
    html TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL)`,
];

export const MIGRATIONS: readonly (readonly string[])[] = [
  STEP_1,
  STEP_2,
  STEP_3,
  STEP_4,
  STEP_5,
  STEP_6,
  STEP_7,
  STEP_8,
  STEP_9,
  STEP_10,
  STEP_11,
  STEP_12,
];

/** The schema version this build writes; the backup check refuses anything newer. */
export const SCHEMA_VERSION = MIGRATIONS.length;

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// A step with its version, as one transaction: the back end runs every statement of a text
// and rolls back a transaction the text leaves open when one of them fails.
function stepText(statements: readonly string[], version: number): string {
  return ['BEGIN IMMEDIATE', ...statements, `PRAGMA user_version = ${version}`, 'COMMIT'].join(';\n');
}

const ADD_COLUMN = /^\s*ALTER\s+TABLE\s+(\w+)\s+ADD\s+COLUMN\s+(\w+)/i;

/**
 * The step without the columns the table already has. Earlier versions ran a step statement
 * by statement and recorded it at its end, so a run cut off there left some of its columns
 * added under the old version number; adding one again fails.
 */
async function withoutAddedColumns(db: DataSource, statements: readonly string[]): Promise<string[]> {
  const existing = new Map<string, Set<string>>();
  const kept: string[] = [];
  for (const sql of statements) {
    const match = ADD_COLUMN.exec(sql);
    if (match) {
      const table = match[1]!.toLowerCase();
      let names = existing.get(table);
      if (!names) {
        const rows = await db.select<{ name: string }>('SELECT name FROM pragma_table_info($1)', [table]);
        names = new Set(rows.map((r) => r.name.toLowerCase()));
        existing.set(table, names);
      }
      if (names.has(match[2]!.toLowerCase())) continue;
    }
    kept.push(sql);
  }
  return kept;
}

/**
 * Brings the database from its recorded version to SCHEMA_VERSION, step by step. A step that
 * fails is undone whole and throws, naming the step; the steps before it stay recorded.
 */
export async function runMigrations(db: DataSource, steps: readonly (readonly string[])[] = MIGRATIONS): Promise<void> {
  const rows = await db.select<{ user_version?: unknown }>('PRAGMA user_version');
  const applied = Number(rows[0]?.user_version ?? 0) || 0;
  for (let t = applied; t < steps.length; t++) {
    const version = t + 1;
    try {
      try {
        await db.execute(stepText(steps[t]!, version));
      } catch (e) {
        if (!/duplicate column/i.test(errorText(e))) throw e;
        await db.execute(stepText(await withoutAddedColumns(db, steps[t]!), version));
      }
    } catch (e) {
      throw new Error(`A atualização ${version} do banco de dados falhou e foi desfeita: ${errorText(e)}`);
    }
  }
}
