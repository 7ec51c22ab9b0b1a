import { describe, expect, it, vi } from 'vitest';

import type { SyncState } from '../../shared/bridge-names';
import { createSyncClient, OFF_STATE, runningElsewhere, storesFor, type SyncPort } from './engine';

const idle: SyncState = { ...OFF_STATE, configured: true, status: 'idle' };

function harness(initial: SyncState = idle) {
  const calls: string[] = [];
  const handlers: { state?: (s: SyncState) => void; changed?: (p: { tables: string[] }) => void; flush?: () => void } =
    {};
  const port: SyncPort = {
    init: vi.fn(async (device: string) => {
      calls.push(`init ${device}`);
      return initial;
    }),
    accountChanged: vi.fn(async () => initial),
    syncNow: vi.fn(async () => void calls.push('now')),
    choose: vi.fn(async (mode) => void calls.push(`choose ${mode}`)),
    deviceName: vi.fn(async () => 'Este PC'),
    setDeviceName: vi.fn(async () => undefined),
    quitPass: vi.fn(async () => (calls.push('quit'), true)),
    flushDone: vi.fn(async () => void calls.push('flush-done')),
    onState: (h) => ((handlers.state = h), () => (handlers.state = undefined)),
    onChanged: (h) => ((handlers.changed = h), () => (handlers.changed = undefined)),
    onFlush: (h) => ((handlers.flush = h), () => (handlers.flush = undefined)),
  };
  const reload = {
    main: vi.fn(async () => void calls.push('reload main')),
    notebook: vi.fn(async () => void calls.push('reload notebook')),
    recordings: vi.fn(async () => void calls.push('reload recordings')),
    todos: vi.fn(async () => void calls.push('reload todos')),
    calendar: vi.fn(async () => void calls.push('reload calendar')),
  };
  const client = createSyncClient({
    port,
    deviceId: async () => 'dev-aaaaaaaa',
    flushEditors: () => void calls.push('flush editors'),
    reload,
    log: (m) => void calls.push(`log ${m}`),
  });
  return { client, calls, handlers, port };
}

describe('storesFor', () => {
  it.each([
    { tables: ['tasks'], stores: ['main'] },
    { tables: ['settings', 'checklist_items'], stores: ['main'] },
    { tables: ['nb_notes'], stores: ['notebook', 'recordings'] },
    { tables: ['nb_recordings'], stores: ['recordings'] },
    { tables: ['todos', 'events'], stores: ['todos', 'calendar'] },
    { tables: ['day_notes', 'time_sessions', 'nb_folders'], stores: ['main', 'notebook', 'recordings', 'calendar'] },
    { tables: ['sync_files', 'comments'], stores: [] },
  ])('$tables → $stores', ({ tables, stores }) => {
    expect(storesFor(tables)).toEqual(stores);
  });
});

describe('the sync client', () => {
  it('starts the engine with this device, shows its state and answers its requests in order', async () => {
    const t = harness();
    await t.client.start();
    expect(t.calls).toEqual(['init dev-aaaaaaaa']);
    expect(t.client.store.getState().state.status).toBe('idle');
    t.handlers.state!({ ...idle, status: 'syncing', progress: 'Recebendo alterações' });
    expect(t.client.store.getState().state.progress).toBe('Recebendo alterações');
    // The editors' saves are written before the engine is told it may read the log.
    t.handlers.flush!();
    t.handlers.changed!({ tables: ['todos', 'nb_notes'] });
    await vi.waitFor(() => expect(t.calls).toContain('reload todos'));
    expect(t.calls.slice(1)).toEqual([
      'flush editors',
      'flush-done',
      'reload notebook',
      'reload recordings',
      'reload todos',
    ]);
  });

  it('collapses a burst of triggers into one pass after the last one, and runs none while off', async () => {
    vi.useFakeTimers();
    try {
      const t = harness();
      await t.client.start();
      t.client.trigger('timer');
      vi.advanceTimersByTime(9000);
      t.client.trigger('completion'); // restarts the single timer: 4 s from now
      vi.advanceTimersByTime(3900);
      expect(t.port.syncNow).not.toHaveBeenCalled();
      vi.advanceTimersByTime(200);
      expect(t.port.syncNow).toHaveBeenCalledTimes(1);

      t.handlers.state!(OFF_STATE);
      t.client.trigger('timer');
      vi.advanceTimersByTime(20000);
      await t.client.quitPass();
      expect(t.port.syncNow).toHaveBeenCalledTimes(1);
      expect(t.port.quitPass).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it('quitting cancels a waiting pass and runs the last one instead', async () => {
    vi.useFakeTimers();
    try {
      const t = harness();
      await t.client.start();
      t.client.trigger('deviceName');
      await t.client.quitPass();
      vi.advanceTimersByTime(5000);
      expect(t.calls).toEqual(['init dev-aaaaaaaa', 'quit']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('runningElsewhere', () => {
  const device = (id: string, runningTaskId: string | null, lastSync: number, self = false) => ({
    id,
    name: `PC ${id}`,
    lastSync,
    version: '1',
    runningTaskId,
    self,
  });
  const now = 1_000_000_000;
  const state: SyncState = {
    ...idle,
    devices: [
      device('eu', 't1', now, true),
      device('a', 't1', now - 60_000),
      device('b', 't1', now - 11 * 60_000), // its manifest is too old
      device('c', 't2', now),
    ],
  };

  it('names each other computer running the same task once per session', () => {
    const told = new Set<string>();
    const running = { taskId: 't1', sessionId: 's1' };
    expect(runningElsewhere(state, running, now, told)).toEqual(['PC a']);
    expect(runningElsewhere(state, running, now, told)).toEqual([]);
    expect(runningElsewhere(state, { taskId: 't1', sessionId: 's2' }, now, told)).toEqual(['PC a']);
    expect(runningElsewhere(state, null, now, told)).toEqual([]);
  });
});
