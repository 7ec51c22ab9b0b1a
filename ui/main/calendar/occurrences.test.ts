import { afterAll, describe, expect, it } from 'vitest';

import {
  eventFromRow,
  eventRow,
  EVENT_COLUMNS,
  isEmptyDayNote,
  MAX_STEPS,
  occurrencesIn,
  resolveOccurrence,
} from './occurrences';
import type { CalEvent } from './types';
import { testEvent } from '../../test/test-events';

const zoneBefore = process.env.TZ;
afterAll(() => {
  process.env.TZ = zoneBefore;
});

const ev = testEvent;

const days = (events: CalEvent[], from: string, to: string) => occurrencesIn(events, from, to).map((o) => o.date);

describe('the days a series shows on', () => {
  const cases: Array<{
    name: string;
    event: Partial<CalEvent>;
    from: string;
    to: string;
    want: string[];
    zone?: string;
  }> = [
    {
      name: 'monthly on the 31st: last day of February (not leap), April, then the 31st again',
      event: { date: '2023-01-31', repeat: 'monthly' },
      from: '2023-01-01',
      to: '2023-05-31',
      want: ['2023-01-31', '2023-02-28', '2023-03-31', '2023-04-30', '2023-05-31'],
    },
    {
      name: 'monthly on the 31st in a leap year',
      event: { date: '2024-01-31', repeat: 'monthly' },
      from: '2024-02-01',
      to: '2024-03-31',
      want: ['2024-02-29', '2024-03-31'],
    },
    {
      name: 'monthly from a leap day: the 29th where it exists, else the month’s last day',
      event: { date: '2024-02-29', repeat: 'monthly' },
      from: '2025-01-01',
      to: '2025-03-31',
      want: ['2025-01-29', '2025-02-28', '2025-03-29'],
    },
    {
      name: 'monthly from a leap day, read one year and again at the next leap year',
      event: { date: '2024-02-29', repeat: 'monthly' },
      from: '2028-02-01',
      to: '2028-02-29',
      want: ['2028-02-29'],
    },
    {
      name: 'weekly across São Paulo’s 2018 change (midnight skipped on 4 November)',
      event: { date: '2018-10-21', repeat: 'weekly' },
      from: '2018-10-25',
      to: '2018-11-18',
      want: ['2018-10-28', '2018-11-04', '2018-11-11', '2018-11-18'],
      zone: 'America/Sao_Paulo',
    },
    {
      name: 'weekly across Lisbon’s 2018 change (25 March)',
      event: { date: '2018-03-11', repeat: 'weekly' },
      from: '2018-03-18',
      to: '2018-04-01',
      want: ['2018-03-18', '2018-03-25', '2018-04-01'],
      zone: 'Europe/Lisbon',
    },
    {
      name: 'daily across a change, jumping to the range start',
      event: { date: '2010-01-01', repeat: 'daily' },
      from: '2018-11-03',
      to: '2018-11-05',
      want: ['2018-11-03', '2018-11-04', '2018-11-05'],
      zone: 'America/Sao_Paulo',
    },
    {
      name: 'weekly from decades ago keeps its weekday (Wednesday)',
      event: { date: '1990-01-03', repeat: 'weekly' },
      from: '2025-03-10',
      to: '2025-03-23',
      want: ['2025-03-12', '2025-03-19'],
    },
    {
      name: 'a series starting inside the range starts on its own day',
      event: { date: '2025-03-12', repeat: 'daily' },
      from: '2025-03-10',
      to: '2025-03-14',
      want: ['2025-03-12', '2025-03-13', '2025-03-14'],
    },
    {
      name: 'a series starting after the range shows nothing',
      event: { date: '2025-04-01', repeat: 'weekly' },
      from: '2025-03-01',
      to: '2025-03-31',
      want: [],
    },
    {
      name: 'a single event only on its day',
      event: { date: '2025-03-12' },
      from: '2025-03-12',
      to: '2025-03-12',
      want: ['2025-03-12'],
    },
    {
      name: 'a cancelled single event never shows',
      event: { date: '2025-03-12', cancelled: true },
      from: '2025-03-01',
      to: '2025-03-31',
      want: [],
    },
  ];
  for (const c of cases)
    it(c.name, () => {
      if (c.zone) process.env.TZ = c.zone;
      try {
        expect(days([ev({ id: 's', ...c.event } as CalEvent)], c.from, c.to)).toEqual(c.want);
      } finally {
        process.env.TZ = zoneBefore;
      }
    });

  it('steps through at most 5,000 days per series', () => {
    const daily = ev({ id: 'd', date: '2000-01-01', repeat: 'daily' });
    const list = days([daily], '2000-01-01', '2099-12-31');
    expect(list).toHaveLength(MAX_STEPS);
    expect(list[MAX_STEPS - 1]).toBe('2013-09-08');
    // A monthly series walks from its first day: 5,000 months end long before this range.
    expect(days([ev({ id: 'm', date: '1500-01-15', repeat: 'monthly' })], '2000-01-01', '2000-12-31')).toEqual([]);
  });
});

describe('exceptions of a series', () => {
  const series = ev({ id: 'w', date: '2025-03-03', repeat: 'weekly', title: 'Reunião' });
  const moved = ev({
    id: 'w:2025-03-10',
    date: '2025-03-12',
    seriesId: 'w',
    occDate: '2025-03-10',
    title: 'Reunião adiada',
    start: '15:00',
    end: '16:00',
  });
  const cancelled = ev({
    id: 'w:2025-03-17',
    date: '2025-03-17',
    seriesId: 'w',
    occDate: '2025-03-17',
    cancelled: true,
  });

  it('shows a moved occurrence on its new day only, and leaves cancelled ones out', () => {
    const list = occurrencesIn([series, moved, cancelled], '2025-03-03', '2025-03-23');
    expect(list.map((o) => [o.date, o.occId, o.origDate, o.series, o.repeat, o.title])).toEqual([
      ['2025-03-03', 'w:2025-03-03', '2025-03-03', 'w', 'weekly', 'Reunião'],
      ['2025-03-12', 'w:2025-03-10', '2025-03-10', 'w', 'weekly', 'Reunião adiada'],
    ]);
    // Moved out of the range: neither the new day nor the planned one shows it.
    expect(occurrencesIn([series, moved], '2025-03-10', '2025-03-11')).toEqual([]);
  });

  it('keeps exceptions of a series whose rule changed, and drops those of a deleted series', () => {
    const daily = { ...series, repeat: 'daily' as const, title: 'Diária' };
    const list = occurrencesIn([daily, moved], '2025-03-10', '2025-03-12');
    expect(list.map((o) => [o.date, o.occId, o.title])).toEqual([
      ['2025-03-11', 'w:2025-03-11', 'Diária'],
      ['2025-03-12', 'w:2025-03-12', 'Diária'],
      ['2025-03-12', 'w:2025-03-10', 'Reunião adiada'],
    ]);
    expect(occurrencesIn([moved], '2025-03-01', '2025-03-31')).toEqual([]);
  });

  it('resolves occurrence ids', () => {
    const events = [series, moved, cancelled, ev({ id: 'one', date: '2025-03-05' })];
    const resolved = (id: string) => {
      const o = resolveOccurrence(events, id);
      return o && [o.occId, o.date, o.origDate, o.series];
    };
    expect(resolved('one')).toEqual(['one', '2025-03-05', '2025-03-05', null]);
    expect(resolved('w')).toEqual(['w:2025-03-03', '2025-03-03', '2025-03-03', 'w']);
    expect(resolved('w:2025-03-24')).toEqual(['w:2025-03-24', '2025-03-24', '2025-03-24', 'w']);
    expect(resolved('w:2025-03-10')).toEqual(['w:2025-03-10', '2025-03-12', '2025-03-10', 'w']);
    for (const gone of ['w:2025-03-17', 'w:2025-03-25', 'w:2025-02-24', 'w:2025-13-01', 'x:2025-03-03', 'nada'])
      expect(resolved(gone), gone).toBeNull();
  });
});

it('sorts by day, whole-day first, start time, then title', () => {
  const list = occurrencesIn(
    [
      ev({ id: 'b', date: '2025-03-11', start: '08:00', title: 'b' }),
      ev({ id: 'late', date: '2025-03-10', start: '14:00', title: 'a' }),
      ev({ id: 'z', date: '2025-03-10', start: '09:00', title: 'Zeta' }),
      ev({ id: 'a', date: '2025-03-10', start: '09:00', title: 'álamo' }),
      ev({ id: 'all', date: '2025-03-10', allDay: true, start: null, end: null, title: 'z' }),
    ],
    '2025-03-01',
    '2025-03-31',
  );
  expect(list.map((o) => o.id)).toEqual(['all', 'a', 'z', 'late', 'b']);
});

describe('rows', () => {
  const row = (fields: Record<string, unknown>) => ({
    id: 'e',
    title: null,
    date: '2025-03-10',
    all_day: 0,
    start_time: '9:05',
    end_time: '10:00',
    location: null,
    description: null,
    color: '',
    reminders: null,
    task_id: null,
    note_id: null,
    repeat: null,
    series_id: null,
    occ_date: null,
    cancelled: 0,
    created_at: 5,
    updated_at: 6,
    ...fields,
  });

  it('reads empty text as empty, colour and times with their defaults', () => {
    const e = eventFromRow(row({}));
    expect([e.title, e.location, e.description, e.color, e.start, e.end]).toEqual([
      '',
      '',
      '',
      '#3b9eff',
      '09:05',
      '10:00',
    ]);
    expect(eventFromRow(row({ all_day: 1 }))).toMatchObject({ allDay: true, start: null, end: null });
  });

  it.each([
    ['[60, "x", -5, 1440, null, 0]', [60, 1440, 0]],
    ['[]', []],
    ['not json', null],
    ['{"a": 1}', null],
    [null, null],
  ])('reads reminders %s as %j', (stored, want) => {
    expect(eventFromRow(row({ reminders: stored })).reminders).toEqual(want);
  });

  it.each([
    ['daily', 'daily'],
    ['weekly', 'weekly'],
    ['monthly', 'monthly'],
    ['yearly', null],
    ['', null],
  ])('reads repeat %s as %s', (stored, want) => {
    expect(eventFromRow(row({ repeat: stored })).repeat).toBe(want);
  });

  it('writes the values in column order and reads them back unchanged', () => {
    const e = ev({
      id: 'e',
      date: '2025-03-10',
      location: '',
      description: 'Pauta',
      reminders: [60, 0],
      taskId: 't',
      repeat: 'weekly',
    });
    const values = eventRow(e);
    expect(values).toHaveLength(EVENT_COLUMNS.length);
    expect(values.slice(6, 10)).toEqual([null, 'Pauta', '#3b9eff', '[60,0]']);
    const back = eventFromRow(Object.fromEntries(EVENT_COLUMNS.map((c, i) => [c, values[i]])));
    expect(back).toEqual(e);
  });
});

it.each([
  ['', true],
  ['<p></p>', true],
  ['<p><br></p>', true],
  ['<p>&nbsp; &NBSP;</p>\n<p> </p>', true],
  ['<p><img src="a.png"></p>', false],
  ['<p><a href="x"></a></p>', false],
  ['<p>oi</p>', false],
  ['<p><abbr></abbr></p>', true],
])('day note %j is empty: %s', (html, empty) => {
  expect(isEmptyDayNote(html)).toBe(empty);
});
