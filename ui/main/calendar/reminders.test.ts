// Reminder items of events in zones with daylight saving: São Paulo's 2018 rules (midnight of
// Sunday 4 November skipped) and Lisbon's (01:00 of Sunday 25 March 2018 skipped).
const zoneBefore = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, afterEach, describe, expect, it } from 'vitest';

import { eventReminderItems } from './reminders';
import type { CalEvent } from './types';
import { testEvent } from '../../test/test-events';

afterAll(() => {
  process.env.TZ = zoneBefore;
});
afterEach(() => {
  process.env.TZ = 'America/Sao_Paulo';
});

const MIN = 60_000;

const ev = (fields: Partial<CalEvent> & Pick<CalEvent, 'id' | 'date'>): CalEvent =>
  testEvent({ title: 'Aula', ...fields });

const wall = (ms: number) => {
  const d = new Date(ms);
  return `${d.getMonth() + 1}/${d.getDate()} ${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

describe('a weekly 10:00 event across a daylight-saving change', () => {
  it.each([
    ['America/Sao_Paulo', '2018-10-21', [2018, 9, 30], ['10/28 10:00', '11/4 10:00', '11/11 10:00']],
    ['Europe/Lisbon', '2018-03-04', [2018, 2, 20], ['3/18 10:00', '3/25 10:00', '4/1 10:00']],
  ] as const)('%s: starts at 10:00 by the wall clock on both sides', (zone, first, [y, m, d], want) => {
    process.env.TZ = zone;
    const now = new Date(y, m, d, 12).getTime();
    const items = eventReminderItems([ev({ id: 'w', date: first, repeat: 'weekly' })], now, 10 * 1440);
    expect(items.map((i) => wall(i.dueAt))).toEqual(want);
    // The week holding the change is an hour short; the next one is whole again.
    expect(items[1]!.dueAt - items[0]!.dueAt).toBe((7 * 1440 - 60) * MIN);
    expect(items[2]!.dueAt - items[1]!.dueAt).toBe(7 * 1440 * MIN);
  });
});

it('a whole-day event with offsets of a day and three hours fires at 09:00 the day before and 06:00', () => {
  const now = new Date(2025, 2, 10, 12).getTime();
  const [item] = eventReminderItems(
    [ev({ id: 'd', date: '2025-03-12', allDay: true, start: null, end: null, reminders: [1440, 180] })],
    now,
    1440,
  );
  expect(item).toMatchObject({ allDay: true, offsets: [1440, 180], kind: 'event' });
  expect(item!.offsets!.map((o) => wall(item!.dueAt - o * MIN))).toEqual(['3/11 09:00', '3/12 06:00']);
});

it('builds each item from its occurrence, in the window around now', () => {
  const now = new Date(2025, 2, 10, 12).getTime();
  const events = [
    ev({ id: 'daily', date: '2025-01-01', repeat: 'daily', title: '  ', location: 'Estúdio' }),
    ev({ id: 'daily:2025-03-09', date: '2025-03-09', seriesId: 'daily', occDate: '2025-03-09', cancelled: true }),
    ev({ id: 'one', date: '2025-03-10', start: '15:30', reminders: [] }),
  ];
  const items = eventReminderItems(events, now, 0);
  // Two days before now to two days after now plus the largest offset (none here).
  expect(items.map((i) => i.key)).toEqual([
    'event:daily:2025-03-08',
    'event:daily:2025-03-10',
    'event:one',
    'event:daily:2025-03-11',
    'event:daily:2025-03-12',
  ]);
  expect(items[0]).toEqual({
    key: 'event:daily:2025-03-08',
    title: 'Evento sem título',
    detail: 'Estúdio',
    dueAt: new Date(2025, 2, 8, 10).getTime(),
    allDay: false,
    kind: 'event',
    link: 'abrir/evento/daily:2025-03-08',
  });
  expect(items[2]).toMatchObject({ title: 'Aula', offsets: [], link: 'abrir/evento/one' });
  expect(items[2]).not.toHaveProperty('detail');
  // A week's largest offset reaches nine days ahead.
  expect(eventReminderItems(events, now, 7 * 1440).at(-1)!.key).toBe('event:daily:2025-03-19');
});
