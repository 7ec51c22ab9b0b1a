import { afterEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb } from '../../test/store-for-tests';
import { createReminderEngine } from './engine';
import type { ReminderItem } from './registry';
import type { Notice } from './texts';

const at = (d: number, h: number, m = 0) => new Date(2025, 2, d, h, m).getTime();
const MIN = 60_000;

function task(id: string, dueAt: number, extra: Partial<ReminderItem> = {}): ReminderItem {
  return { key: `task:${id}`, title: `Tarefa ${id}`, dueAt, allDay: false, link: `abrir/tarefa/${id}`, ...extra };
}

/** An engine on a real database, with a hand-moved clock and the items it is shown. */
async function rig(start: number, settings: Record<string, unknown> = {}) {
  const t = await storeOnDb();
  const clock = pinClock(start);
  const sent: Notice[] = [];
  const state = { items: [] as ReminderItem[], settings: { ...settings } };
  const make = () =>
    createReminderEngine({
      data: t.data,
      sources: () => [() => state.items],
      settings: () => state.settings,
      setSetting: (key, value) => (state.settings[key] = value),
      ready: () => true,
      endOfDay: () => '18:00',
      send: async (n) => void sent.push(n),
    });
  let engine = make();
  await engine.start();
  return {
    clock,
    sent,
    state,
    /** Moves the clock to `when` and runs a pass there. */
    async passAt(when: number) {
      clock.set(when);
      await engine.pass();
      await t.settle();
    },
    /** A new engine on the same database, as after quitting and opening the app. */
    async restart(when: number) {
      clock.set(when);
      engine = make();
      await engine.start();
    },
    logged: async () => (await t.rows<{ key: string }>('SELECT key FROM reminder_log ORDER BY key')).map((r) => r.key),
    get engine() {
      return engine;
    },
  };
}

afterEach(() => setClock());

describe('reminder passes', () => {
  it('shows the day-before and the 3-hour reminders of a deadline each once, at their times', async () => {
    const r = await rig(at(10, 9));
    r.state.items = [task('a', at(11, 10), { detail: 'Acme' })];
    await r.passAt(at(10, 9, 59));
    expect(r.sent).toEqual([]);
    await r.passAt(at(10, 10));
    await r.passAt(at(10, 10, 1));
    await r.passAt(at(11, 7));
    expect(r.sent).toEqual([
      { title: 'Tarefa a', body: 'Vence em 1 dia · amanhã às 10:00 — Acme', link: 'abrir/tarefa/a' },
      { title: 'Tarefa a', body: 'Vence em 3 horas · hoje às 10:00 — Acme', link: 'abrir/tarefa/a' },
    ]);
    expect(await r.logged()).toEqual(['task:a:2025-03-11T10:00:1440', 'task:a:2025-03-11T10:00:180']);
    // Closed and opened again: nothing comes back.
    await r.restart(at(11, 8));
    await r.passAt(at(11, 8));
    expect(r.sent).toHaveLength(2);
  });

  it('after the app was closed at both moments, only the latest reminder shows; the earlier one is logged silently', async () => {
    const r = await rig(at(10, 8));
    r.state.items = [task('a', at(11, 10), { detail: 'Acme' })];
    await r.passAt(at(10, 8));
    await r.restart(at(11, 9));
    await r.passAt(at(11, 9));
    expect(r.sent).toEqual([
      { title: 'Tarefa a', body: 'Vence em 1 hora · hoje às 10:00 — Acme', link: 'abrir/tarefa/a' },
    ]);
    expect(await r.logged()).toHaveLength(2);
  });

  it('a deadline moved while running never fires times already passed at the new deadline; times still ahead do', async () => {
    const r = await rig(at(10, 8));
    r.state.items = [task('a', at(12, 10))];
    await r.passAt(at(10, 8));
    // Moved to today 10:00: its 1-day and 3-hour times are both in the past now.
    r.state.items = [task('a', at(10, 10))];
    await r.passAt(at(10, 8, 30));
    expect(r.sent).toEqual([]);
    // A 1-hour time added by the user is still ahead and comes at 09:00.
    r.state.settings['reminders.offsets'] = [1440, 180, 60];
    await r.passAt(at(10, 9));
    expect(r.sent.map((n) => n.body)).toEqual(['Vence em 1 hora · hoje às 10:00']);
  });

  it('disabled reminders are marked shown, so switching them on again releases no backlog', async () => {
    const r = await rig(at(10, 6), { 'reminders.enabled': false });
    r.state.items = [task('a', at(10, 10)), task('b', at(10, 11))];
    await r.passAt(at(10, 8, 30));
    expect(r.sent).toEqual([]);
    r.state.settings['reminders.enabled'] = true;
    await r.passAt(at(10, 8, 31));
    expect(r.sent).toEqual([]);
    // Both times of both tasks: the day before and 3 hours before.
    expect(await r.logged()).toHaveLength(4);
  });

  it.each([
    ['3 tasks', ['t', 't', 't'], null],
    [
      '4 tasks',
      ['t', 't', 't', 't'],
      ['4 prazos próximos', 'Tarefa 0 · Tarefa 1 · Tarefa 2 e mais 1', 'abrir/tarefas'],
    ],
    [
      '5 events',
      ['e', 'e', 'e', 'e', 'e'],
      ['5 eventos próximos', 'Tarefa 0 · Tarefa 1 · Tarefa 2 e mais 2', 'abrir/calendario'],
    ],
    [
      'events and tasks',
      ['e', 't', 'e', 't'],
      ['4 lembretes', 'Tarefa 0 · Tarefa 1 · Tarefa 2 e mais 1', 'abrir/tarefas'],
    ],
  ] as const)('%s due in one pass', async (_name, kinds, summary) => {
    const r = await rig(at(10, 6));
    // Listed out of order: the notices go by deadline.
    r.state.items = kinds.map((k, i) => task(String(i), at(10, 10, i), k === 'e' ? { kind: 'event' } : {})).reverse();
    await r.passAt(at(10, 8, 30));
    await r.passAt(at(10, 8, 31));
    if (summary === null) {
      expect(r.sent.map((n) => n.title)).toEqual(['Tarefa 0', 'Tarefa 1', 'Tarefa 2']);
    } else {
      expect(r.sent).toEqual([{ title: summary[0], body: summary[1], link: summary[2] }]);
    }
  });

  it.each([
    // [what, deadline, pass, shown]
    ['an hour late', at(10, 7), at(10, 8), true],
    ['23 hours late', at(9, 9), at(10, 8), true],
    ['a day and a minute late', at(9, 7, 59), at(10, 8), false],
  ] as const)('lateness: %s', async (_what, due, pass, shown) => {
    const r = await rig(at(1, 8));
    r.state.items = [task('a', due, { offsets: [0] })];
    await r.passAt(pass);
    expect(r.sent.length > 0).toBe(shown);
  });

  it('an item first seen after the first pass counts as changed: a time already passed is logged silently', async () => {
    const r = await rig(at(10, 8));
    await r.passAt(at(10, 8));
    r.state.items = [task('new', at(10, 8, 30), { offsets: [60, 15] })];
    await r.passAt(at(10, 8, 20));
    expect(r.sent).toEqual([]);
    await r.passAt(at(10, 8, 30));
    expect(r.sent.map((n) => n.body)).toEqual([]);
    r.state.items = [task('new', at(10, 8, 30), { offsets: [60, 15, 0] })];
    await r.passAt(at(10, 8, 31));
    expect(r.sent.map((n) => n.body)).toEqual(['Venceu · hoje às 08:30']);
  });

  it('never shows what fell due before the engine first ran', async () => {
    const r = await rig(at(10, 9));
    expect(r.state.settings['app.remindersSince']).toBe(at(10, 9));
    r.state.items = [task('old', at(10, 10), { offsets: [120] }), task('new', at(10, 12), { offsets: [120] })];
    await r.passAt(at(10, 10));
    expect(r.sent.map((n) => n.title)).toEqual(['Tarefa new']);
  });

  it('a source that throws contributes nothing; a failed send does not stop the others', async () => {
    const t = await storeOnDb();
    const clock = pinClock(at(10, 8));
    const sent: string[] = [];
    const engine = createReminderEngine({
      data: t.data,
      sources: () => [
        () => {
          throw new Error('quebrou');
        },
        () => [task('a', at(10, 9), { offsets: [60] }), task('b', at(10, 9, 1), { offsets: [61] })],
      ],
      settings: () => ({}),
      setSetting: () => undefined,
      ready: () => true,
      endOfDay: () => '18:00',
      send: async (n) => {
        if (n.title === 'Tarefa a') throw new Error('sem servidor');
        sent.push(n.title);
      },
    });
    await engine.start();
    clock.set(at(10, 8, 1));
    await engine.pass();
    expect(sent).toEqual(['Tarefa b']);
  });

  it('keys use the local time of the deadline across a change to summer time', async () => {
    const tz = process.env.TZ;
    process.env.TZ = 'Europe/Berlin';
    try {
      // Clocks go forward at 02:00 on 30 March 2025: the day before the deadline is 23 hours long.
      const r = await rig(at(29, 12));
      r.state.items = [task('a', new Date(2025, 2, 31, 10, 0).getTime(), { offsets: [1440] })];
      await r.passAt(new Date(2025, 2, 30, 9, 59).getTime());
      expect(r.sent).toEqual([]);
      await r.passAt(new Date(2025, 2, 30, 10, 0).getTime());
      expect(r.sent.map((n) => n.body)).toEqual(['Vence em 1 dia · amanhã às 10:00']);
      expect(await r.logged()).toEqual(['task:a:2025-03-31T10:00:1440']);
    } finally {
      process.env.TZ = tz;
    }
  });
});

describe('heartbeat', () => {
  it('runs the first pass 3 s after start, then every 30 s, 2 s after a wake-up, and after the clock was set back', async () => {
    const t = await storeOnDb();
    const start = at(10, 8);
    const clock = pinClock(start);
    let passes = 0;
    const engine = createReminderEngine({
      data: t.data,
      sources: () => {
        passes++;
        return [];
      },
      settings: () => ({}),
      setSetting: () => undefined,
      ready: () => true,
      endOfDay: () => '18:00',
      send: async () => undefined,
    });
    engine.tick();
    await engine.start();
    const counted = (ms: number) => {
      clock.set(start + ms);
      engine.tick();
      return passes;
    };
    expect([counted(2_999), counted(3_000), counted(32_999), counted(33_000)]).toEqual([0, 1, 1, 2]);
    clock.set(start + 40_000);
    engine.wake();
    expect([counted(41_999), counted(42_000), counted(60_000)]).toEqual([2, 3, 3]);
    expect(counted(-3_600_000)).toBe(4);
  });
});
