import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createTimerEngine, type TimerEngine } from '../timer/engine';
import { runIslandAction, type IslandAction } from './actions';

const PS = { exe: 'Photoshop.exe', title: 'logo.psd', isSelf: false, isIsland: false, idleMs: 0 };

let t: TestStore;
let engine: TimerEngine;
let shown = 0;
let clock: ReturnType<typeof pinClock>;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => PS });
  shown = 0;
});
afterEach(() => setClock());

const run = (action: IslandAction) => runIslandAction(action, { store: t.store, engine, showMain: () => shown++ });
const statusKindOf = (id: string) =>
  t.s.statuses.find((s) => s.id === t.s.tasks.find((x) => x.id === id)!.statusId)!.kind;
const waitFor = async (cond: () => boolean) => {
  for (let i = 0; i < 100 && !cond(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(cond()).toBe(true);
};

describe('island actions', () => {
  it('creates a task in the first column, says so, and starts it when asked', async () => {
    const typeId = t.s.ensureType('Logo');
    run({ type: 'create', title: '  Cartaz  ', clientId: null, typeId, programExe: 'Photoshop.exe', start: true });
    const task = t.s.tasks.find((x) => x.title === 'Cartaz')!;
    expect(task).toMatchObject({ typeId, programExe: 'Photoshop.exe', priority: 1, projectId: null, dueDate: null });
    expect(statusKindOf(task.id)).toBe('todo');
    expect(t.s.toast?.text).toBe('“Cartaz” criada pela ilha');
    await waitFor(() => t.s.timer?.taskId === task.id);

    run({ type: 'create', title: '   ', clientId: null, typeId: null, programExe: null, start: false });
    expect(t.s.tasks).toHaveLength(1);
  });

  it('pauses, resumes the last task, sends to review and finishes the running one', async () => {
    const id = t.s.createTask({ title: 'Logo' });
    run({ type: 'start', taskId: id });
    await waitFor(() => t.s.timer?.taskId === id);
    clock.advance(60_000);
    engine.tick(PS);
    run({ type: 'toggle' });
    expect(t.s.timer).toBeNull();
    run({ type: 'toggle' }); // nothing runs: the last task again
    await waitFor(() => t.s.timer?.taskId === id);
    run({ type: 'review' });
    expect(statusKindOf(id)).toBe('review');
    expect(t.s.toast?.text).toMatch(/^“Logo” foi para /);
    run({ type: 'done' });
    expect(statusKindOf(id)).toBe('done');
  });

  it('changes the counting mode only where it can, pins, and opens the main window on a task', async () => {
    const id = t.s.createTask({ title: 'Logo', countMode: 'all' });
    run({ type: 'start', taskId: id });
    await waitFor(() => t.s.timer?.taskId === id);
    run({ type: 'mode', mode: 'program' }); // the task has no program
    expect(t.s.tasks[0]!.countMode).toBe('all');
    run({ type: 'mode', mode: 'focus' });
    expect(t.s.tasks[0]!.countMode).toBe('focus');

    run({ type: 'pin' });
    expect(t.s.settings['island.pinned']).toBe(true);
    run({ type: 'pin' });
    expect(t.s.settings['island.pinned']).toBe(false);

    run({ type: 'open' });
    expect([shown, t.s.openTaskId]).toEqual([1, null]);
    run({ type: 'open', taskId: id });
    expect([shown, t.s.openTaskId]).toEqual([2, id]);
  });
});
