import { describe, expect, it } from 'vitest';

import { offsetUnit, readOffset } from '../reminders/OffsetRow';
import { stepCursor, viewRange } from './CalendarPage';
import { finalFields, nextOffset } from './EventDialog';
import { periodTitle, repeatLabel } from './texts';

describe('the period a view shows', () => {
  it.each([
    ['month', '2026-02-15', '2026-01-26', '2026-03-01', 'Fevereiro de 2026'],
    ['week', '2026-12-16', '2026-12-14', '2026-12-20', '14 de dez – 20 de dez de 2026'],
    ['week', '2026-12-31', '2026-12-28', '2027-01-03', '28 de dez de 2026 – 3 de jan de 2027'],
    ['day', '2026-12-16', '2026-12-16', '2026-12-16', 'Quarta-feira, 16 de dezembro de 2026'],
  ] as const)('%s around %s', (view, cursor, from, to, title) => {
    const range = viewRange(view, cursor);
    expect([range.from, range.to]).toEqual([from, to]);
    expect(periodTitle(view, range.from, range.to, cursor)).toBe(title);
  });

  it.each([
    ['month', '2026-01-31', 1, '2026-02-28'],
    ['month', '2026-03-31', -1, '2026-02-28'],
    ['month', '2024-01-31', 1, '2024-02-29'],
    ['week', '2026-12-28', 1, '2027-01-04'],
    ['day', '2026-03-01', -1, '2026-02-28'],
  ] as const)('%s from %s by %i', (view, cursor, delta, next) => expect(stepCursor(view, cursor, delta)).toBe(next));

  it.each([
    [null, 'Não repete'],
    ['daily', 'Todo dia'],
    ['weekly', 'Toda semana (quarta-feira)'],
    ['monthly', 'Todo mês (dia 16)'],
  ] as const)('repeat %s', (repeat, label) => expect(repeatLabel(repeat, '2026-12-16')).toBe(label));
});

describe('saving the event dialog', () => {
  const form = {
    title: '  Reunião  ',
    date: '2026-12-16',
    allDay: false,
    start: '10:00',
    end: '11:00',
    repeat: null,
    location: ' ',
    description: '',
    color: '#3b9eff',
    reminders: null,
    taskId: null,
    noteId: null,
  };
  it.each([
    ['trims the title and keeps the times', {}, { title: 'Reunião', start: '10:00', end: '11:00' }],
    ['an end before the start becomes half an hour', { end: '09:00' }, { start: '10:00', end: '10:30' }],
    ['an end equal to the start too', { end: '10:00' }, { end: '10:30' }],
    ['never past 23:59', { start: '23:45', end: '23:00' }, { start: '23:45', end: '23:59' }],
    ['a whole day clears the times', { allDay: true }, { start: null, end: null }],
    ['a missing end', { end: null }, { end: '10:30' }],
  ])('%s', (_, patch, expected) => expect(finalFields({ ...form, ...patch })).toMatchObject(expected));

  it.each([
    [[], 30],
    [[30], 60],
    [[60, 30], 15],
    [[1440, 60, 30, 15], 0],
    [[1440, 60, 30, 15, 0], 60],
  ])('after %o the next reminder is %i minutes', (list, next) => expect(nextOffset(list)).toBe(next));
});

describe('a reminder time typed', () => {
  it.each([
    [1440 * 2, 1440],
    [180, 60],
    [90, 1],
    [0, 1],
  ] as const)('%i minutes show in units of %i', (minutes, unit) => expect(offsetUnit(minutes)).toBe(unit));

  it.each([
    ['2', 60, 120],
    ['1,5', 60, 120],
    ['30', 1440, 43200],
    ['31', 1440, null],
    ['-1', 1, null],
    ['', 1, null],
    ['abc', 1, null],
  ] as const)('"%s" in units of %i → %s', (text, unit, minutes) => expect(readOffset(text, unit)).toBe(minutes));
});
