// The reminder engine: every 30 s it looks at what falls due and raises each reminder once,
// even across restarts (the keys shown are kept in `reminder_log`).

import { now } from '../../shared/clock';
import type { DataLayer } from '../../shared/db';
import { readOffsets, type ReminderItem, type ReminderSource } from './registry';
import { localMinute, reminderBody, summaryNotice, type Notice } from './texts';

export const PASS_MS = 30_000;
export const FIRST_PASS_MS = 3_000;
export const WAKE_PASS_MS = 2_000;
/** A reminder later than this is dropped when its deadline is also long gone. */
const LATE_MS = 180_000;
const STALE_DEADLINE_MS = 86_400_000;
const LOG_KEPT_MS = 60 * 86_400_000;
/** More reminders than this in one pass make one summary. */
const SUMMARY_ABOVE = 3;

export interface ReminderEngineDeps {
  data: Pick<DataLayer, 'exec' | 'query' | 'queueWrite'>;
  sources(): readonly ReminderSource[];
  settings(): Record<string, unknown>;
  setSetting(key: string, value: unknown): void;
  /** The stores a pass reads have finished loading. */
  ready(): boolean;
  /** The time a task without a time of its own falls due, as "HH:MM". */
  endOfDay(): string;
  send(notice: Notice): Promise<void>;
}

export interface ReminderEngine {
  /** Loads the keys already shown and schedules the first pass. */
  start(): Promise<void>;
  /** Runs a pass when one is due; called often (every sample of the shell, a page timer). */
  tick(): void;
  /** The computer woke up: a pass soon. */
  wake(): void;
  /** One pass now (tests, and `tick`). */
  pass(): Promise<void>;
}

export function createReminderEngine(deps: ReminderEngineDeps): ReminderEngine {
  const shown = new Set<string>();
  const lastDue = new Map<string, number>();
  let firstPass = true;
  let running = false;
  let started = false;
  let nextPassAt = Infinity;

  function collect(at: number, maxOffset: number): ReminderItem[] {
    const items: ReminderItem[] = [];
    for (const source of deps.sources()) {
      try {
        items.push(...source(at, maxOffset));
      } catch (e) {
        console.error('Lembretes: uma fonte falhou:', e);
      }
    }
    return items;
  }

  async function pass(): Promise<void> {
    if (running || !started || !deps.ready()) return;
    running = true;
    try {
      const at = now();
      const settings = deps.settings();
      const enabled = settings['reminders.enabled'] !== false;
      const userOffsets = readOffsets(settings);
      const since = Number(settings['app.remindersSince']) || 0;
      const items = collect(at, Math.max(0, ...userOffsets));

      const silent: string[] = [];
      const queued: ReminderItem[] = [];
      const present = new Set<string>();
      for (const item of items) {
        present.add(item.key);
        const changed = !firstPass && lastDue.get(item.key) !== item.dueAt;
        lastDue.set(item.key, item.dueAt);
        const due = (item.offsets ?? userOffsets)
          .map((offset) => ({
            fireAt: item.dueAt - offset * 60_000,
            key: `${item.key}:${localMinute(item.dueAt)}:${offset}`,
          }))
          .filter((r) => r.fireAt <= at && !shown.has(r.key))
          .sort((a, b) => b.fireAt - a.fireAt);
        const [kept, ...earlier] = due;
        if (!kept) continue;
        silent.push(...earlier.map((r) => r.key));
        const tooLate = at - kept.fireAt > LATE_MS && at - item.dueAt > STALE_DEADLINE_MS;
        if (!enabled || changed || kept.fireAt < since || tooLate) silent.push(kept.key);
        else {
          queued.push(item);
          silent.push(kept.key);
        }
      }
      firstPass = false;
      for (const key of lastDue.keys()) if (!present.has(key)) lastDue.delete(key);

      const fresh = silent.filter((key) => !shown.has(key));
      for (const key of fresh) shown.add(key);
      if (fresh.length)
        void deps.data.queueWrite(async () => {
          for (const key of fresh)
            await deps.data.exec('INSERT OR IGNORE INTO reminder_log (key, shown_at) VALUES ($1, $2)', [key, at]);
        });

      queued.sort((a, b) => a.dueAt - b.dueAt);
      const notices =
        queued.length > SUMMARY_ABOVE
          ? [summaryNotice(queued)]
          : queued.map((item) => ({
              title: item.title,
              body: reminderBody(item, at, deps.endOfDay()),
              link: item.link,
            }));
      for (const notice of notices) {
        try {
          await deps.send(notice);
        } catch (e) {
          console.error('Lembretes: a notificação não saiu:', e);
        }
      }
    } finally {
      running = false;
    }
  }

  return {
    async start() {
      if (started) return;
      const at = now();
      if (deps.settings()['app.remindersSince'] === undefined) deps.setSetting('app.remindersSince', at);
      const cutoff = at - LOG_KEPT_MS;
      void deps.data.queueWrite(() => deps.data.exec('DELETE FROM reminder_log WHERE shown_at < $1', [cutoff]));
      try {
        const rows = await deps.data.query<{ key: string }>('SELECT key FROM reminder_log WHERE shown_at >= $1', [
          cutoff,
        ]);
        for (const row of rows) shown.add(row.key);
      } catch (e) {
        // Without the log every passed reminder would come again: better none this run.
        console.error('Lembretes: o registro não abriu:', e);
        return;
      }
      started = true;
      nextPassAt = now() + FIRST_PASS_MS;
    },
    tick() {
      const at = now();
      // A clock set back would otherwise hold the passes until it caught up again.
      if (at < nextPassAt && nextPassAt - at <= PASS_MS + FIRST_PASS_MS) return;
      if (!started) return;
      nextPassAt = at + PASS_MS;
      void pass();
    },
    wake() {
      nextPassAt = Math.min(nextPassAt, now() + WAKE_PASS_MS);
    },
    pass,
  };
}
