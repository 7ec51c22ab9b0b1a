import { afterAll, describe, expect, it } from 'vitest';

import type { Session } from '../store/types';
import {
  checkEntry,
  findOverlaps,
  largestFreeGap,
  manualTexts as T,
  newEntryForm,
  programChoices,
  readAdjust,
  type EntryForm,
} from './manual';
import type { TimerState } from './types';

const zoneBefore = process.env.TZ;
afterAll(() => {
  process.env.TZ = zoneBefore;
});

const at = (d: number, h: number, m = 0, month = 2, year = 2025) => new Date(year, month, d, h, m).getTime();
const MIN = 60_000;

function form(fields: Partial<EntryForm>): EntryForm {
  return { mode: 'range', date: '2025-03-10', start: '', end: '', duration: '', ...fields };
}

function session(fields: Partial<Session> & Pick<Session, 'id' | 'startedAt' | 'endedAt'>): Session {
  return {
    taskId: 't1',
    activeMs: fields.endedAt - fields.startedAt,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: 'paused',
    source: null,
    hasClock: true,
    program: null,
    note: null,
    editedAt: null,
    ...fields,
  };
}

describe('checkEntry', () => {
  const now = at(10, 18, 0);
  it.each([
    ['no date', form({ date: '', start: '10:00', end: '11:00' }), T.noDate],
    ['impossible date', form({ date: '2025-02-30', start: '10:00', end: '11:00' }), T.noDate],
    ['empty duration', form({ mode: 'duration', duration: '  ' }), T.noDuration],
    ['unreadable duration', form({ mode: 'duration', duration: 'muito' }), T.badDuration],
    ['zero duration', form({ mode: 'duration', duration: '0min' }), T.badDuration],
    ['over a day', form({ mode: 'duration', duration: '24h01' }), T.durationOverDay],
    ['future day by duration', form({ mode: 'duration', date: '2025-03-11', duration: '1h' }), T.futureDate],
    ['missing end', form({ start: '10:00', end: '' }), T.missingTime],
    ['not a time', form({ start: '25:00', end: '11:00' }), T.missingTime],
    ['end later today', form({ start: '17:00', end: '18:02' }), T.futureEnd],
    ['future day by range', form({ date: '2025-03-11', start: '09:00', end: '10:00' }), T.futureEnd],
  ])('%s → its message', (_, f, error) => {
    expect(checkEntry(f, now)).toEqual({ ok: false, error });
  });

  it.each([
    ['a plain range', form({ start: '14:00', end: '15:30' }), at(10, 14), at(10, 15, 30), true],
    ['an end a minute from now', form({ start: '17:00', end: '18:01' }), at(10, 17), at(10, 18, 1), true],
    ['exactly 24 hours', form({ mode: 'duration', duration: '24h' }), at(10, 12), at(11, 12), false],
    ['1h30 by duration, from noon', form({ mode: 'duration', duration: '1h30' }), at(10, 12), at(10, 13, 30), false],
    [
      'a range crossing midnight',
      form({ date: '2025-03-09', start: '23:30', end: '00:30' }),
      at(9, 23, 30),
      at(10, 0, 30),
      true,
    ],
    [
      'the same time as start and end',
      form({ date: '2025-03-08', start: '10:00', end: '10:00' }),
      at(8, 10),
      at(9, 10),
      true,
    ],
  ])('%s', (_, f, start, end, hasClock) => {
    expect(checkEntry(f, now)).toEqual({ ok: true, start, end, hasClock });
  });

  it.each([
    ['Europe/Berlin', 'spring', '2025-03-29', '23:30', '03:30', 3 * 60],
    ['Europe/Berlin', 'fall', '2025-10-25', '23:30', '03:30', 5 * 60],
    ['America/New_York', 'spring', '2025-03-08', '23:00', '04:00', 4 * 60],
    ['UTC', 'none', '2025-03-29', '23:30', '03:30', 4 * 60],
  ])('across midnight on a clock-change night (%s, %s)', (zone, _, date, start, end, minutes) => {
    process.env.TZ = zone;
    try {
      const r = checkEntry(form({ date, start, end }), Date.UTC(2026, 0, 1));
      if (!r.ok) throw new Error(r.error);
      expect((r.end - r.start) / MIN).toBe(minutes);
      expect(new Date(r.end).getHours()).toBe(Number(end.slice(0, 2)));
      expect(new Date(r.end).getDate()).toBe(new Date(r.start).getDate() + 1);
    } finally {
      process.env.TZ = zoneBefore;
    }
  });

  it('starts a new entry on the hour before now, rounded down to five minutes', () => {
    expect(newEntryForm(at(10, 9, 7))).toEqual({
      mode: 'range',
      date: '2025-03-10',
      start: '08:05',
      end: '09:05',
      duration: '',
    });
    expect(newEntryForm(at(10, 0, 20)).date).toBe('2025-03-09');
  });
});

describe('findOverlaps', () => {
  const tasks = [
    { id: 't1', title: 'Logo' },
    { id: 't2', title: 'Site' },
  ];
  const sessions = [
    session({ id: 'a', startedAt: at(10, 9), endedAt: at(10, 10) }),
    session({ id: 'b', taskId: 't2', startedAt: at(10, 11), endedAt: at(10, 12) }),
    session({ id: 'gone', taskId: 'tX', startedAt: at(10, 13), endedAt: at(10, 14) }),
    session({ id: 'noclock', startedAt: at(10, 12), endedAt: at(10, 13, 30), hasClock: false, source: 'manual' }),
  ];
  const timer = { sessionId: 'run', taskId: 't2', startedAt: at(10, 15) } as TimerState;
  const now = at(10, 16);
  const state = { sessions, tasks, timer };
  it.each([
    ['touching before and after', at(10, 10), at(10, 11), null, []],
    ['inside one session', at(10, 9, 15), at(10, 9, 45), null, ['a']],
    ['spanning two, sorted by start', at(10, 9, 30), at(10, 11, 30), null, ['a', 'b']],
    ['the excepted session is skipped', at(10, 9, 30), at(10, 11, 30), 'a', ['b']],
    ['a deleted task, no clockless entry', at(10, 12), at(10, 14), null, ['gone']],
    ['the running timer up to now', at(10, 15, 30), at(10, 17), null, ['run']],
    ['touching the timer start', at(10, 14), at(10, 15), null, []],
    ['the running timer excepted', at(10, 15, 30), at(10, 17), 'run', []],
  ])('%s', (_, start, end, except, ids) => {
    const found = findOverlaps(state, start, end, except, now);
    const idOf = (o: (typeof found)[number]) =>
      o.start === timer.startedAt ? 'run' : sessions.find((s) => s.startedAt === o.start)!.id;
    expect(found.map(idOf)).toEqual(ids);
  });

  it('names the task, or "Tarefa excluída"', () => {
    const found = findOverlaps(state, at(10, 11), at(10, 16), null, now);
    expect(found.map((o) => o.title)).toEqual(['Site', T.deletedTask, 'Site']);
    expect(found[2]).toMatchObject({ start: at(10, 15), end: now });
  });
});

describe('largestFreeGap', () => {
  const iv = (h1: number, m1: number, h2: number, m2: number) => ({ start: at(10, h1, m1), end: at(10, h2, m2) });
  it.each([
    ['keeps the longest stretch', iv(14, 0, 16, 0), [iv(15, 10, 15, 20), iv(14, 30, 15, 0)], iv(15, 20, 16, 0)],
    ['fully covered', iv(14, 0, 16, 0), [iv(13, 0, 15, 0), iv(14, 50, 16, 30)], null],
    ['earlier wins a tie', iv(14, 0, 16, 0), [iv(14, 30, 15, 30)], iv(14, 0, 14, 30)],
    ['overlaps inside each other', iv(14, 0, 16, 0), [iv(14, 10, 15, 40), iv(14, 20, 14, 30)], iv(15, 40, 16, 0)],
    ['under a minute does not count', iv(14, 0, 15, 0), [{ start: at(10, 14), end: at(10, 14, 59) + 1 }], null],
    ['a whole minute counts', iv(14, 0, 15, 0), [iv(14, 0, 14, 59)], iv(14, 59, 15, 0)],
    ['no overlaps at all', iv(14, 0, 15, 0), [], iv(14, 0, 15, 0)],
  ])('%s', (_, entry, overlaps, gap) => {
    expect(largestFreeGap(entry.start, entry.end, overlaps)).toEqual(gap);
  });
});

describe('programChoices', () => {
  const settings = {
    'focus.apps': [
      { id: 'a', name: 'Figma', categoryId: 'design', icon: '', exe: 'figma.exe', title: '' },
      { id: 'b', name: 'Slack', categoryId: 'support', icon: '', exe: 'slack.exe', title: '' },
      { id: 'c', name: ' ', categoryId: 'design', icon: '', exe: 'x.exe', title: '' },
      { id: 'd', name: 'photoshop', categoryId: 'design', icon: '', exe: 'ps.exe', title: '' },
    ],
  };
  const programs = [{ name: 'Photoshop' }, { name: 'Illustrator' }, { name: '' }, { name: 'FIGMA' }];
  it('design apps first, then programs, without blanks and repeats', () => {
    expect(programChoices(settings, programs)).toEqual(['Figma', 'photoshop', 'Illustrator']);
  });
  it('an edited entry keeps its program even when no longer offered', () => {
    expect(programChoices(settings, programs, 'Corel')).toEqual(['Figma', 'photoshop', 'Illustrator', 'Corel']);
    expect(programChoices(settings, programs, 'illustrator')).toEqual(['Figma', 'photoshop', 'Illustrator']);
  });
});

describe('readAdjust', () => {
  const s = { startedAt: at(10, 14, 0) + 12_345, endedAt: at(10, 16, 0) + 6_789 };
  const fields = (start: string | null, end: string | null) => ({
    start: start ?? '14:00',
    end: end ?? '16:00',
    startTouched: start !== null,
    endTouched: end !== null,
  });
  it('untouched fields keep the recorded milliseconds: no change', () => {
    expect(readAdjust(s, fields(null, null))).toMatchObject({
      kept: { start: s.startedAt, end: s.endedAt },
      changed: false,
    });
  });
  it('shortening to the first hour keeps the recorded start', () => {
    expect(readAdjust(s, fields(null, '15:00'))).toMatchObject({
      kept: { start: s.startedAt, end: at(10, 15) },
      outside: [],
      changed: true,
    });
  });
  it('lengthening offers the stretches outside and keeps the session', () => {
    const r = readAdjust(s, fields('13:00', '17:00'));
    expect(r.outside).toEqual([
      { start: at(10, 13), end: s.startedAt },
      { start: s.endedAt, end: at(10, 17) },
    ]);
    expect(r.kept).toEqual({ start: s.startedAt, end: s.endedAt });
    expect(r.changed).toBe(false);
  });
  it('an end typed before the start goes to the next day; nothing left is an empty interval', () => {
    expect(readAdjust(s, fields('15:00', '13:00')).kept).toEqual({ start: at(10, 15), end: s.endedAt });
    expect(readAdjust(s, fields('16:30', null)).kept).toBeNull();
  });
});
