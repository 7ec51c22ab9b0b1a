// Windows the user keeps going to that are not focus apps yet: worth offering to add.

import { now } from '../../shared/clock';
import { buildConfig, findApp, nameKey, resolveEntry } from './classify';
import { flowRowsSince } from './flow-rows';
import type { FocusHost } from './types';

export const SUGGESTION_PERIOD_MS = 2_592_000_000; // 30 days
export const SUGGESTION_MIN_SESSIONS = 3;
export const SUGGESTION_MIN_MS = 900_000; // 15 minutes

export interface Suggestion {
  /** The name key the entries were grouped by. */
  key: string;
  label: string;
  /** The first executable seen, or empty. */
  exe: string;
  ms: number;
  sessions: number;
}

const NOT_SUGGESTED = new Set(['Nuvra', 'Desconhecido']);

/**
 * Labels of the last 30 days without a category, seen in at least 3 sessions for at least
 * 15 minutes, most time first. Reads `window_events` through `host.db` after the queued
 * writes have landed; a failed read gives no suggestions.
 */
export async function suggestions(host: FocusHost): Promise<Suggestion[]> {
  try {
    await host.db.whenWritesDone();
    const since = now() - SUGGESTION_PERIOD_MS;
    const rows = await flowRowsSince(host.db, since);
    const config = buildConfig(host.settings(), host.programs());
    const programOf = new Map(host.tasks().map((t) => [t.id, t.programExe]));
    const groups = new Map<string, Suggestion & { seen: Set<string> }>();
    for (const row of rows) {
      const entry = resolveEntry(row, since, programOf.get(row.task_id) ?? null, config);
      if (!entry || entry.category !== '' || NOT_SUGGESTED.has(entry.label)) continue;
      // Rows keep the category they were recorded with: an app added since would
      // otherwise be offered again until its old rows are 30 days old.
      if (findApp(config.apps, entry.exe === '?' ? null : entry.exe, null, entry.label, config)) continue;
      const key = nameKey(entry.label);
      let group = groups.get(key);
      if (!group) {
        group = { key, label: entry.label, exe: '', ms: 0, sessions: 0, seen: new Set() };
        groups.set(key, group);
      }
      group.ms += entry.ms;
      group.seen.add(entry.sessionId);
      if (!group.exe && entry.exe !== '?') group.exe = entry.exe;
    }
    return [...groups.values()]
      .map(({ seen, ...group }) => ({ ...group, sessions: seen.size }))
      .filter((g) => g.sessions >= SUGGESTION_MIN_SESSIONS && g.ms >= SUGGESTION_MIN_MS)
      .sort((a, b) => b.ms - a.ms);
  } catch {
    return [];
  }
}
