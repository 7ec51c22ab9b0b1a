// Reading stored window-flow rows, with the task of each row's session.

import type { FlowRow, FocusDb } from './types';

const COLUMNS =
  "w.label, w.exe, w.category, w.app_id, w.session_id, COALESCE(s.task_id, '') AS task_id, w.started_at, w.ended_at";

/** Rows with a label that end at or after `since` (still open rows by their start). */
export function flowRowsSince(db: Pick<FocusDb, 'query'>, since: number): Promise<FlowRow[]> {
  return db.query<FlowRow>(
    `SELECT ${COLUMNS} FROM window_events w LEFT JOIN time_sessions s ON s.id = w.session_id ` +
      `WHERE COALESCE(w.ended_at, w.started_at) >= $1 AND w.label IS NOT NULL AND w.label <> '' ` +
      `ORDER BY w.started_at`,
    [since],
  );
}

/** Every row of the task's sessions, oldest first. */
export function flowRowsOfTask(db: Pick<FocusDb, 'query'>, taskId: string): Promise<FlowRow[]> {
  return db.query<FlowRow>(
    `SELECT ${COLUMNS} FROM window_events w JOIN time_sessions s ON s.id = w.session_id ` +
      `WHERE s.task_id = $1 ORDER BY w.started_at`,
    [taskId],
  );
}
