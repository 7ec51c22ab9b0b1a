// What the island shows: the state the main window sends it as "island-state", made from the
// main store and the engine. Sent only when its JSON changes, so it is cheap to make every
// second: the type statistics and the task totals are recomputed only when the history is.

import { effectiveMode } from '../focus';
import { compareNames } from '../store/names';
import { slaCountsManual, taskTimes, timeOf, typeSla, type SampleStats, type TaskTime } from '../reports/stats';
import type { CountMode, MainState, Task } from '../store/types';
import { label, programNameOf } from '../timer/texts';
import { sessionMs } from '../timer/totals';
import type { SegKind, TrailEntry } from '../timer/types';
import { NO_STATE } from './idle';

export type IslandExtra = 'sla' | 'client' | 'focus';

/** Where the user left the island: the monitor's name, the window's centre and top from the
 * monitor's left and top edges, in physical pixels (the setting `island.pos`). */
export interface IslandPosition {
  device: string;
  x: number;
  y: number;
}

export interface IslandState {
  running: boolean;
  taskId: string | null;
  title: string | null;
  typeName: string | null;
  clientName: string | null;
  clientColor: string | null;
  segKind: SegKind;
  label: string;
  countMode: CountMode;
  programName: string | null;
  sessionMs: number;
  taskMs: number;
  typicalMs: number | null;
  typicalP80Ms: number | null;
  typicalCount: number;
  idleNotice: { ms: number } | null;
  trail: TrailEntry[];
  lastTask: { id: string; title: string; typeName: string | null } | null;
  extra: IslandExtra;
  pinned: boolean;
  lists: {
    clients: Array<{ id: string; name: string; color: string }>;
    types: Array<{ id: string; name: string }>;
    programs: Array<{ exe: string; name: string }>;
  };
}

export type IslandInputs = Pick<
  MainState,
  'timer' | 'tasks' | 'statuses' | 'sessions' | 'types' | 'clients' | 'programs' | 'settings'
>;

const EXTRAS: readonly IslandExtra[] = ['sla', 'client', 'focus'];

/** A state maker that keeps the history's sums between calls while the history is the same. */
export function createIslandState() {
  let sums: {
    tasks: unknown;
    statuses: unknown;
    sessions: unknown;
    manual: boolean;
    times: Map<string, TaskTime>;
    sla: Map<string, SampleStats>;
  } | null = null;
  let lists: { clients: unknown; types: unknown; programs: unknown; value: IslandState['lists'] } | null = null;

  return (s: IslandInputs, lastTask: Pick<Task, 'id' | 'title' | 'typeId'> | null): IslandState => {
    const manual = slaCountsManual(s.settings);
    if (
      !sums ||
      sums.tasks !== s.tasks ||
      sums.statuses !== s.statuses ||
      sums.sessions !== s.sessions ||
      sums.manual !== manual
    ) {
      const times = taskTimes(s.sessions, manual);
      sums = {
        tasks: s.tasks,
        statuses: s.statuses,
        sessions: s.sessions,
        manual,
        times,
        sla: typeSla(s.tasks, s.statuses, times),
      };
    }
    if (!lists || lists.clients !== s.clients || lists.types !== s.types || lists.programs !== s.programs)
      lists = {
        clients: s.clients,
        types: s.types,
        programs: s.programs,
        value: {
          clients: s.clients
            .filter((c) => !c.archived)
            .sort((a, b) => compareNames(a.name, b.name))
            .map(({ id, name, color }) => ({ id, name, color })),
          types: [...s.types].sort((a, b) => a.position - b.position).map(({ id, name }) => ({ id, name })),
          programs: [...s.programs].sort((a, b) => a.position - b.position).map(({ exe, name }) => ({ exe, name })),
        },
      };

    const typeName = (id: string | null) => (id ? (s.types.find((t) => t.id === id)?.name ?? null) : null);
    const extraSetting = s.settings['island.extra'];
    const common = {
      extra: EXTRAS.includes(extraSetting as IslandExtra) ? (extraSetting as IslandExtra) : 'sla',
      pinned: s.settings['island.pinned'] === true,
      lists: lists.value,
    };
    const timer = s.timer;
    const task = timer ? s.tasks.find((t) => t.id === timer.taskId) : undefined;
    if (!timer || !task)
      return {
        ...NO_STATE,
        lastTask: lastTask ? { id: lastTask.id, title: lastTask.title, typeName: typeName(lastTask.typeId) } : null,
        ...common,
      };

    const client = task.clientId ? s.clients.find((c) => c.id === task.clientId) : undefined;
    const typical = task.typeId ? sums.sla.get(task.typeId) : undefined;
    const session = sessionMs(timer);
    return {
      running: true,
      taskId: task.id,
      title: task.title,
      typeName: typeName(task.typeId),
      clientName: client?.name ?? null,
      clientColor: client?.color ?? null,
      segKind: timer.segKind,
      label: label(timer, task, s.programs),
      countMode: effectiveMode(task),
      programName: programNameOf(task, s.programs),
      sessionMs: session,
      taskMs: timeOf(sums.times, task.id).totalMs + session,
      typicalMs: typical?.median ?? null,
      typicalP80Ms: typical?.p80 ?? null,
      typicalCount: typical?.n ?? 0,
      idleNotice: timer.notice ? { ms: timer.notice.ms } : null,
      trail: [...timer.trail, { kind: timer.segKind, ms: Math.max(0, timer.lastTick - timer.segStart) }],
      lastTask: null,
      ...common,
    };
  };
}
