// The program of the piece: where most of a completed task's work was done. It is stored
// on the task (`piece_program`) when the task is completed and grouped by in reports.

import { MAIN, DESIGN } from './builtins';
import { buildConfig, effectiveMode, nameKey, programDisplayName, resolveEntry } from './classify';
import { flowRowsOfTask } from './flow-rows';
import type { FocusHost, FocusTask } from './types';

/**
 * The task's program when it counts in one; otherwise the label with the most time in the
 * Design category or the task's own program, manual entries included; empty when there is
 * none. Rejects when the database cannot be read.
 */
export async function pieceProgram(host: FocusHost, task: FocusTask): Promise<string> {
  if (effectiveMode(task) === 'program' && task.programExe) return programDisplayName(task.programExe, host.programs());

  const config = buildConfig(host.settings(), host.programs());
  const [rows, manual] = await Promise.all([
    flowRowsOfTask(host.db, task.id),
    host.db.query<{ program: string | null; active_ms: number | null; support_ms: number | null }>(
      "SELECT program, active_ms, support_ms FROM time_sessions WHERE task_id = $1 AND source = 'manual' ORDER BY started_at",
      [task.id],
    ),
  ]);

  const byLabel = new Map<string, { label: string; ms: number }>();
  for (const row of rows) {
    const entry = resolveEntry(row, 0, task.programExe, config);
    if (!entry || (entry.category !== MAIN && entry.category !== DESIGN)) continue;
    const key = nameKey(entry.label);
    const total = byLabel.get(key);
    if (total) total.ms += entry.ms;
    else byLabel.set(key, { label: entry.label, ms: entry.ms });
  }
  const totals = [...byLabel.values()];
  for (const session of manual) {
    const program = session.program?.trim();
    if (!program) continue;
    const ms = Number(session.active_ms ?? 0) + Number(session.support_ms ?? 0);
    const lower = program.toLowerCase();
    const total = totals.find((t) => t.label.toLowerCase() === lower);
    if (total) total.ms += ms;
    else totals.push({ label: program, ms });
  }
  totals.sort((a, b) => b.ms - a.ms);
  return totals.find((t) => t.ms > 0)?.label ?? '';
}

/** Subscribes to changes of the task list; answers the unsubscribe function. */
export type TasksSubscription = (
  listener: (tasks: readonly FocusTask[], previous: readonly FocusTask[]) => void,
) => () => void;

/**
 * Keeps `piece_program` in step with completion: computed when a task is completed (once
 * the queued writes of that moment, such as the timer's last ones, have landed, and only
 * if the task is still completed by then), cleared when it is reopened, and computed at
 * start for completed tasks that have none. Computations run one after another. Answers a
 * function that stops the watcher.
 */
export function startPieceProgramWatcher(host: FocusHost, subscribe: TasksSubscription): () => void {
  let stopped = false;
  let chain: Promise<void> = Promise.resolve();
  const waiting = new Set<string>();
  const isCompleted = (id: string) => host.tasks().find((t) => t.id === id && t.completedAt !== null);

  const compute = (id: string) => {
    if (waiting.has(id)) return;
    waiting.add(id);
    chain = chain.then(async () => {
      waiting.delete(id);
      if (stopped) return;
      await host.db.whenWritesDone();
      const task = isCompleted(id);
      if (!task) return;
      let value: string;
      try {
        value = await pieceProgram(host, task);
      } catch {
        return; // left unset; the next start tries again
      }
      if (!stopped && isCompleted(id)) host.setPieceProgram(id, value);
    });
  };

  const clear = (id: string) => {
    // Not from inside the store's notification: the store would notify again mid-round.
    queueMicrotask(() => {
      const task = host.tasks().find((t) => t.id === id);
      if (!stopped && task && task.completedAt === null && task.pieceProgram !== null) host.setPieceProgram(id, null);
    });
  };

  const unsubscribe = subscribe((tasks, previous) => {
    const before = new Map(previous.map((t) => [t.id, t]));
    for (const task of tasks) {
      const old = before.get(task.id);
      const done = task.completedAt !== null;
      if (!old) {
        if (done && task.pieceProgram === null) compute(task.id);
      } else if (done && old.completedAt === null) {
        compute(task.id);
      } else if (!done && old.completedAt !== null && task.pieceProgram !== null) {
        clear(task.id);
      }
    }
  });

  for (const task of host.tasks()) if (task.completedAt !== null && task.pieceProgram === null) compute(task.id);

  return () => {
    stopped = true;
    unsubscribe();
  };
}
