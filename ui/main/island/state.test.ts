import { describe, expect, it } from 'vitest';

import { session as testSession, STATUSES, task } from '../../test/test-tasks';
import type { TimerState } from '../timer/types';
import { createIslandState, type IslandInputs } from './state';

const MIN = 60_000;

const session = (taskId: string, ms: number, manual = false) =>
  testSession({ taskId, endedAt: ms, activeMs: ms, manual });

const logo = { id: 'ty-logo', name: 'Logo', position: 1 };
const post = { id: 'ty-post', name: 'Post', position: 0 };
const running = task({ id: 'run', title: 'Logo da padaria', typeId: 'ty-logo', clientId: 'c-b', statusId: 'st-doing' });

function inputs(over: Partial<IslandInputs> = {}): IslandInputs {
  return {
    timer: null,
    tasks: [
      running,
      task({ id: 'd1', typeId: 'ty-logo', statusId: 'st-done' }),
      task({ id: 'd2', typeId: 'ty-logo', statusId: 'st-done' }),
    ],
    statuses: STATUSES,
    sessions: [
      session('d1', 10 * MIN),
      session('d2', 20 * MIN),
      session('d2', 40 * MIN, true),
      session('run', 5 * MIN, true),
    ],
    types: [logo, post],
    clients: [
      { id: 'c-b', name: 'Padaria Sol', color: '#f5b83d', archived: false, createdAt: 0 },
      { id: 'c-a', name: 'Ateliê', color: '#3b9eff', archived: false, createdAt: 0 },
      { id: 'c-x', name: 'Antigo', color: '#000000', archived: true, createdAt: 0 },
    ],
    programs: [{ id: 'p1', name: 'Photoshop', exe: 'Photoshop.exe', position: 0 }],
    settings: {},
    ...over,
  };
}

const timer = {
  sessionId: 's',
  taskId: 'run',
  startedAt: 0,
  segKind: 'active',
  segStart: 9 * MIN,
  closed: { active: 6 * MIN, support: 1 * MIN, away: 2 * MIN, idle: 0 },
  trail: [
    { kind: 'active', ms: 6 * MIN },
    { kind: 'away', ms: 2 * MIN },
  ],
  lastTick: 12 * MIN,
  notice: null,
} as unknown as TimerState;

describe('the island state', () => {
  it('offers the last task and the form lists while nothing runs', () => {
    const state = createIslandState()(
      inputs({ settings: { 'island.extra': 'nonsense', 'island.pinned': true } }),
      running,
    );
    expect(state).toMatchObject({
      running: false,
      segKind: 'idle',
      taskMs: 0,
      typicalMs: null,
      typicalCount: 0,
      lastTask: { id: 'run', title: 'Logo da padaria', typeName: 'Logo' },
      extra: 'sla',
      pinned: true,
    });
    expect(state.lists).toEqual({
      clients: [
        { id: 'c-a', name: 'Ateliê', color: '#3b9eff' },
        { id: 'c-b', name: 'Padaria Sol', color: '#f5b83d' },
      ],
      types: [
        { id: 'ty-post', name: 'Post' },
        { id: 'ty-logo', name: 'Logo' },
      ],
      programs: [{ exe: 'Photoshop.exe', name: 'Photoshop' }],
    });
  });

  it('shows the running task with its live time, what its type usually takes and the open segment', () => {
    const make = createIslandState();
    const state = make(inputs({ timer, settings: { 'island.extra': 'client' } }), running);
    expect(state).toMatchObject({
      running: true,
      taskId: 'run',
      typeName: 'Logo',
      clientName: 'Padaria Sol',
      clientColor: '#f5b83d',
      segKind: 'active',
      sessionMs: 10 * MIN, // 6 + 1 closed, 3 open
      taskMs: 15 * MIN, // plus its manual 5 minutes
      // Done logos: 10 and 60 minutes (manual time counts by default).
      typicalMs: 35 * MIN,
      typicalP80Ms: 50 * MIN,
      typicalCount: 2,
      lastTask: null,
      extra: 'client',
    });
    expect(state.trail).toEqual([
      { kind: 'active', ms: 6 * MIN },
      { kind: 'away', ms: 2 * MIN },
      { kind: 'active', ms: 3 * MIN },
    ]);
    // Without manual time in the statistics: 10 and 20 minutes.
    const off = make(inputs({ timer, settings: { 'sla.manual': false } }), null);
    expect([off.typicalMs, off.typicalP80Ms, off.typicalCount]).toEqual([15 * MIN, 18 * MIN, 2]);
    expect(off.taskMs).toBe(15 * MIN);
  });

  it('follows new history', () => {
    const make = createIslandState();
    const before = make(inputs({ timer }), null);
    const more = inputs({ timer });
    const after = make({ ...more, sessions: [...more.sessions, session('run', 20 * MIN)] }, null);
    expect(after.taskMs - before.taskMs).toBe(20 * MIN);
  });
});
