// Closing the sessions a previous run left open (a crash, a kill, a power cut): their time
// is what their segments say, up to the last heartbeat that reached the database.

import { rowsCreatedElsewhere, type DataSource } from '../../shared/db';
import { SEG_KINDS, zeroTotals } from './totals';
import type { SegKind } from './types';

interface OpenSession {
  id: string;
  started_at: number;
}

interface SegmentRow {
  kind: string;
  started_at: number;
  ended_at: number | null;
}

/** Closes this computer's open sessions with `app_closed`; returns how many. */
export async function recoverInterrupted(db: Pick<DataSource, 'select' | 'execute'>): Promise<number> {
  const open = await db.select<OpenSession>('SELECT id, started_at FROM time_sessions WHERE ended_at IS NULL');
  if (!open.length) return 0;
  // Another computer's running timer arrived by replication: it is not ours to end.
  const elsewhere = new Set(await rowsCreatedElsewhere(db as DataSource, 'time_sessions'));
  let closed = 0;
  for (const session of open) {
    if (elsewhere.has(session.id)) continue;
    const segments = await db.select<SegmentRow>(
      'SELECT kind, started_at, ended_at FROM time_segments WHERE session_id = $1',
      [session.id],
    );
    const totals = zeroTotals();
    let end = Number(session.started_at);
    for (const seg of segments) {
      const start = Number(seg.started_at);
      const segEnd = seg.ended_at == null ? start : Number(seg.ended_at);
      if (SEG_KINDS.includes(seg.kind as SegKind)) totals[seg.kind as SegKind] += Math.max(0, segEnd - start);
      end = Math.max(end, segEnd);
    }
    await db.execute(
      "UPDATE time_sessions SET ended_at = $2, active_ms = $3, support_ms = $4, away_ms = $5, idle_ms = $6, end_reason = 'app_closed' WHERE id = $1",
      [session.id, end, totals.active, totals.support, totals.away, totals.idle],
    );
    closed++;
  }
  return closed;
}
