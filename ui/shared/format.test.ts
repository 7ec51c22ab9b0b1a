import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from './clock';
import * as f from './format';

// Monday 10 March 2025, 14:30 local time.
const NOW = new Date(2025, 2, 10, 14, 30, 0).getTime();
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const MIN = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

beforeEach(() => setClock(() => NOW));
afterEach(() => setClock());

describe('formatting helpers (pt-BR, local time)', () => {
  it.each<[string, () => unknown, unknown]>([
    ['dayKey pads month and day', () => f.dayKey(new Date(2025, 0, 5, 23, 59)), '2025-01-05'],
    ['today', () => f.today(), '2025-03-10'],
    ['parseDay is local midnight', () => f.parseDay('2025-03-11').getTime(), at(2025, 3, 11)],
    ['daysFromToday ahead', () => f.daysFromToday('2025-03-15'), 5],
    ['daysFromToday behind', () => f.daysFromToday('2025-02-28'), -10],
    ['dueLabel today', () => f.dueLabel('2025-03-10'), 'Hoje'],
    ['dueLabel tomorrow', () => f.dueLabel('2025-03-11'), 'Amanhã'],
    ['dueLabel yesterday', () => f.dueLabel('2025-03-09'), 'Ontem'],
    ['dueLabel three days ahead: weekday', () => f.dueLabel('2025-03-13'), 'qui'],
    ['dueLabel six days ahead: weekday', () => f.dueLabel('2025-03-16'), 'dom'],
    ['dueLabel saturday keeps its accent', () => f.dueLabel('2025-03-15'), 'sáb'],
    ['dueLabel a week ahead: day and month', () => f.dueLabel('2025-03-17'), '17 mar'],
    ['dueLabel two days ago: day and month', () => f.dueLabel('2025-03-08'), '08 mar'],
    ['dueLabel another year', () => f.dueLabel('2026-01-02'), '02 jan 2026'],
    ['minutesLabel hours and minutes', () => f.minutesLabel(150), '2h 30min'],
    ['minutesLabel whole hours', () => f.minutesLabel(120), '2h'],
    ['minutesLabel minutes only', () => f.minutesLabel(45), '45min'],
    ['minutesLabel rounds', () => f.minutesLabel(59.6), '1h'],
    ['minutesLabel zero', () => f.minutesLabel(0), '0min'],
    ['minutesLabel absent', () => f.minutesLabel(null), ''],
    ['clock under an hour', () => f.clock(65_000), '1:05'],
    ['clock with hours', () => f.clock(3 * HOUR + 7 * MIN + 9_999), '3:07:09'],
    ['clock negative is zero', () => f.clock(-5), '0:00'],
    ['hoursClock under an hour keeps the hours', () => f.hoursClock(5 * MIN + 12_999), '0:05:12'],
    ['hoursClock past a day', () => f.hoursClock(DAY + 61_000), '24:01:01'],
    ['hoursClock negative is zero', () => f.hoursClock(-1), '0:00:00'],
    ['durationLong zero', () => f.durationLong(0), '0min'],
    ['durationLong seconds', () => f.durationLong(45_900), '45s'],
    ['durationLong minutes', () => f.durationLong(2 * HOUR + 5 * MIN + 30_000), '2h 5min'],
    ['durationLong days and hours', () => f.durationLong(3 * DAY + 4 * HOUR + 59 * MIN), '3d 4h'],
    ['durationLong whole days', () => f.durationLong(2 * DAY + 30 * MIN), '2d'],
    ['durationShort has no days', () => f.durationShort(DAY + 2 * HOUR + 5 * MIN), '26h 5min'],
    ['durationShort seconds', () => f.durationShort(1_000), '1s'],
    ['dayOrToday today', () => f.dayOrToday(at(2025, 3, 10, 0, 1)), 'Hoje'],
    ['dayOrToday another day', () => f.dayOrToday(at(2025, 3, 9, 23, 59)), '09 mar'],
    ['timeLabel', () => f.timeLabel(at(2025, 3, 10, 7, 5)), '07:05'],
    ['dateTimeLabel', () => f.dateTimeLabel(at(2025, 12, 1, 9, 0)), '01 dez 09:00'],
    ['relativeTime seconds ago', () => f.relativeTime(NOW - 59_000), 'agora'],
    ['relativeTime minutes ago', () => f.relativeTime(NOW - 5 * MIN), 'há 5 min'],
    ['relativeTime hours ago', () => f.relativeTime(NOW - 3 * HOUR - 5 * MIN), 'há 3 h'],
    ['relativeTime one day', () => f.relativeTime(NOW - DAY - HOUR), 'ontem'],
    ['relativeTime days', () => f.relativeTime(NOW - 4 * DAY), 'há 4 dias'],
    ['relativeTime older', () => f.relativeTime(at(2025, 2, 20, 10)), '20 fev'],
    ['dayOrToday last year carries the year', () => f.dayOrToday(at(2024, 12, 20, 13, 48)), '20 dez 2024'],
    ['dateTimeLabel last year carries the year', () => f.dateTimeLabel(at(2024, 12, 20, 13, 48)), '20 dez 2024 13:48'],
    ['relativeTime last year carries the year', () => f.relativeTime(at(2024, 12, 20, 10)), '20 dez 2024'],
    ['dateTimeLabel next year carries the year', () => f.dateTimeLabel(at(2026, 1, 2, 8, 0)), '02 jan 2026 08:00'],
    ['parseMinutes 1h30', () => f.parseMinutes('1h30'), 90],
    ['parseMinutes 1,5h', () => f.parseMinutes(' 1,5H '), 90],
    ['parseMinutes plain number', () => f.parseMinutes('90'), 90],
    ['parseMinutes decimal number', () => f.parseMinutes('2,4'), 2],
    ['parseMinutes 45min', () => f.parseMinutes('45min'), 45],
    ['parseMinutes 45m', () => f.parseMinutes('45m'), 45],
    ['parseMinutes hours and minutes', () => f.parseMinutes('2h 15min'), 135],
    ['parseMinutes hours only', () => f.parseMinutes('3h'), 180],
    ['parseMinutes empty', () => f.parseMinutes('   '), null],
    ['parseMinutes no digits', () => f.parseMinutes('uma hora'), null],
    ['fileSize bytes', () => f.fileSize(1023), '1023 B'],
    ['fileSize one decimal below 10', () => f.fileSize(1536), '1,5 KB'],
    ['fileSize whole from 10 up', () => f.fileSize(10.6 * 1024), '11 KB'],
    ['fileSize megabytes', () => f.fileSize(5 * 1024 * 1024), '5 MB'],
    ['fileSize gigabytes', () => f.fileSize(3.25 * 1024 ** 3), '3,3 GB'],
    ['fileSize thousands grouped', () => f.fileSize(1000 * 1024), '1.000 KB'],
  ])('%s', (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });

  it('reads "current year" from the injected clock when the year turns', () => {
    const lateDecember = at(2024, 12, 20, 13, 48);
    setClock(() => at(2024, 12, 31, 23, 59));
    expect([f.dayOrToday(lateDecember), f.dateTimeLabel(lateDecember), f.dueLabel('2024-12-20')]).toEqual([
      '20 dez',
      '20 dez 13:48',
      '20 dez',
    ]);
    setClock(() => at(2025, 1, 1, 0, 1));
    expect([f.dayOrToday(lateDecember), f.dateTimeLabel(lateDecember), f.dueLabel('2024-12-20')]).toEqual([
      '20 dez 2024',
      '20 dez 2024 13:48',
      '20 dez 2024',
    ]);
  });

  it.each([
    [4, 'Boa noite'],
    [5, 'Bom dia'],
    [11, 'Bom dia'],
    [12, 'Boa tarde'],
    [17, 'Boa tarde'],
    [18, 'Boa noite'],
  ])('greeting at %i h', (hour, expected) => {
    setClock(() => at(2025, 3, 10, hour, 59));
    expect(f.greeting()).toBe(expected);
  });
});

describe('durations drawn on one row', () => {
  // [name, ms on the row (the whole first), what the row shows]
  it.each<[string, number[], string[]]>([
    ['a whole past a minute puts its seconds-long part in minutes too', [61_000, 51_000], ['1min', '<1min']],
    ['less than a second is nothing, even beside minutes', [3 * MIN, 999], ['3min', '0min']],
    ['rounded down, a part never reads larger than its whole', [119_999, 100_000, 60_000], ['1min', '1min', '1min']],
    ['all under a minute: all in seconds', [45_900, 40_000, 0], ['45s', '40s', '0s']],
    ['the largest figure sets the precision, wherever it sits', [45_000, 40_000, 5 * MIN], ['<1min', '<1min', '5min']],
    ['hours and minutes as everywhere else', [2 * HOUR + 5 * MIN + 59_000, 59 * MIN + 59_000], ['2h 5min', '59min']],
    ['nothing counted reads as minutes', [0, 0], ['0min', '0min']],
    ['a negative figure counts as nothing', [-5_000, 30_000], ['0s', '30s']],
  ])('%s', (_name, values, expected) => {
    expect(f.durationsAlike(values)).toEqual(expected);
  });
});

describe('a minutes field as typed', () => {
  it.each<[string, string, ReturnType<typeof f.readMinutes>]>([
    ['hours and minutes', '1h30', { ok: true, minutes: 90 }],
    ['a comma decimal of hours', '1,5h', { ok: true, minutes: 90 }],
    ['a plain number is minutes', ' 45 ', { ok: true, minutes: 45 }],
    ['empty clears the value', '   ', { ok: true, minutes: null }],
    [
      'letters only are refused with what is accepted',
      'abc',
      { ok: false, error: `“abc” não é um tempo. ${f.MINUTES_HINT}` },
    ],
    [
      'words without a unit are refused',
      ' duas horas ',
      { ok: false, error: `“duas horas” não é um tempo. ${f.MINUTES_HINT}` },
    ],
  ])('%s', (_name, text, expected) => {
    expect(f.readMinutes(text)).toEqual(expected);
  });
});
