import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { timerFeaturesFor } from './actions';
import { createTimerEngine, type TimerEngine } from './engine';
import { createTraySender, trayStateFor, type TrayState } from './tray';

const PS = { exe: 'Photoshop.exe', title: 'logo.psd', isSelf: false, isIsland: false, idleMs: 0 };

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let engine: TimerEngine;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => PS });
  engine.startTicking(() => () => undefined);
});
afterEach(() => setClock());

const tray = () => trayStateFor(t.s, engine.lastTask());

function stay(seconds: number) {
  for (let i = 0; i < seconds; i++) {
    engine.tick(PS);
    clock.advance(1000);
  }
}

describe('the tray state', () => {
  it('before anything ran: not running, mode all, the island shown and not pinned', () => {
    expect(tray()).toEqual({
      running: false,
      title: '',
      time: '',
      mode: 'all',
      programName: null,
      lastTask: null,
      islandShown: true,
      islandPinned: false,
    } satisfies TrayState);
  });

  it('while running: title, session time in minutes, effective mode and program; then the task to resume', async () => {
    const id = t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe' });
    t.s.setSetting('island.pinned', true);
    await engine.start(id);
    stay(25 * 60 + 1);
    expect(tray()).toMatchObject({
      running: true,
      title: 'Logo',
      time: '25min',
      mode: 'program',
      programName: 'Photoshop',
      islandPinned: true,
    });
    engine.stop();
    expect(tray()).toMatchObject({ running: false, lastTask: 'Logo', mode: 'all', programName: null });
  });

  it('is sent only when its JSON differs: once a minute while a timer runs', async () => {
    const sent: TrayState[] = [];
    const send = createTraySender(async (name, args) => {
      expect(name).toBe('tray_update');
      sent.push((args as { state: TrayState }).state);
    });
    t.store.subscribe(() => send(tray()));
    send(tray());
    await engine.start(t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe' }));
    stay(150);
    expect(sent.map((s) => [s.running, s.time])).toEqual([
      [false, ''],
      [true, '0min'],
      [true, '1min'],
      [true, '2min'],
    ]);
  });
});

describe('the tray items', () => {
  it('pause, resume the last task, change the mode and finish the task', async () => {
    const features = timerFeaturesFor(engine, t.store);
    const id = t.s.createTask({ title: 'Logo', programExe: 'Photoshop.exe' });
    const other = t.s.createTask({ title: 'Texto', countMode: 'focus' });
    await engine.start(id);
    stay(5);
    features.toggle();
    expect(t.s.timer).toBeNull();
    features.toggle();
    await t.settle();
    expect(t.s.timer?.taskId).toBe(id);

    features.setMode('focus');
    expect(t.s.tasks.find((x) => x.id === id)!.countMode).toBe('focus');
    features.setMode('program');
    expect(t.s.tasks.find((x) => x.id === id)!.countMode).toBe('program');

    await engine.start(other);
    features.setMode('program');
    expect(t.s.tasks.find((x) => x.id === other)!.countMode).toBe('focus');

    features.done();
    expect(t.s.tasks.find((x) => x.id === other)!.statusId).toBe('st-done');
    expect(t.s.toast?.text).toBe('“Texto” foi para Concluído');
    expect(t.s.timer).toBeNull();
    await t.settle();
    const rows = await t.rows<{ end_reason: string }>(
      'SELECT end_reason FROM time_sessions ORDER BY started_at, rowid',
    );
    expect(rows.map((r) => r.end_reason)).toEqual(['manual', 'other_task', 'status']);
  });
});
