// Task times for the task views: the finished sessions plus the running session, as a map
// that stays the same object until a shown figure changes (the views draw durations, so
// the live part moves the map once a minute, or once a second in the first minute).

import { durationShort } from '../../../shared/format';
import type { MainStore, Session } from '../../store/types';
import { trackedFromSessions } from '../../tasks/slots';
import { sessionMs } from '../totals';

export function liveTrackedSource(): (
  s: Pick<MainStore, 'sessions' | 'timer'>,
  at: number,
) => ReadonlyMap<string, number> {
  let sessions: readonly Session[] | null = null;
  let base: Map<string, number> = new Map();
  let shown = '';
  let result: ReadonlyMap<string, number> = base;
  return (s, at) => {
    if (s.sessions !== sessions) {
      sessions = s.sessions;
      base = trackedFromSessions(s.sessions);
      shown = '';
      result = base;
    }
    const timer = s.timer;
    if (!timer) {
      if (shown) {
        shown = '';
        result = base;
      }
      return result;
    }
    const total = (base.get(timer.taskId) ?? 0) + sessionMs(timer, Math.max(at, timer.segStart));
    const key = `${timer.taskId}|${durationShort(total)}`;
    if (key !== shown) {
      shown = key;
      const next = new Map(base);
      next.set(timer.taskId, total);
      result = next;
    }
    return result;
  };
}
