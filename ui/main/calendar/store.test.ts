import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../shared/clock';
import type { Row } from '../../shared/db';
import { linkHandler, reminderSources } from '../reminders/registry';
import type { ToastAction } from '../store/types';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { occurrencesIn, resolveOccurrence } from './occurrences';
import { startCalendarReminders } from './reminders';
import { createCalendarStore, DAY_NOTE_SAVE_DELAY_MS, type CalendarStoreApi } from './store';
import type { CalEvent, EventFields } from './types';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let calendar: CalendarStoreApi;
let calls: string[];
let toasts: Array<{ text: string; tone?: string; action?: ToastAction }>;

const deps = () => ({
  showToast: (text: string, tone?: 'info' | 'error', action?: ToastAction) => toasts.push({ text, tone, action }),
  showCalendarPage: () => calls.push('página'),
});

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  calls = [];
  toasts = [];
  calendar = createCalendarStore(t.data, deps());
  await cal().load();
});
afterEach(() => {
  vi.useRealTimers();
  setClock();
});

const cal = () => calendar.getState();
const eventRows = () => t.rows('SELECT * FROM events ORDER BY id');
const noteRows = () => t.rows('SELECT * FROM day_notes ORDER BY date');
const byId = (a: CalEvent, b: CalEvent) => (a.id < b.id ? -1 : 1);
const occ = (occId: string) => {
  const o = resolveOccurrence(cal().events, occId);
  if (!o) throw new Error(`sem ocorrência ${occId}`);
  return o;
};
const showing = (from: string, to: string) =>
  occurrencesIn(cal().events, from, to).map((o) => `${o.date} ${o.title} ${o.start ?? 'dia'}`);

/** Memory and the database agree: a fresh store reads back exactly what this one holds. */
async function expectStored() {
  await t.settle();
  const other = createCalendarStore(t.data, deps());
  await other.getState().load();
  expect([...other.getState().events].sort(byId)).toEqual([...cal().events].sort(byId));
}

/** Runs `change`, checks it did something, undoes it and checks every row is back as it was. */
async function expectUndoRestores(change: () => () => void) {
  await t.settle();
  const before = await eventRows();
  const memory = [...cal().events].sort(byId);
  clock.advance(60_000);
  const undo = change();
  await t.settle();
  expect(await eventRows()).not.toEqual(before);
  clock.advance(60_000);
  undo();
  await t.settle();
  expect(await eventRows()).toEqual(before);
  expect([...cal().events].sort(byId)).toEqual(memory);
}

function weeklySeries(fields: EventFields = {}) {
  // Mondays from 3 March 2025, 10:00–11:00.
  return cal().create({
    title: 'Reunião',
    date: '2025-03-03',
    start: '10:00',
    end: '11:00',
    repeat: 'weekly',
    ...fields,
  });
}

describe('create', () => {
  it('fills the defaults and writes the row in column order', async () => {
    const id = cal().create({ title: '  Dentista ', date: '2025-03-12' });
    const allDay = cal().create({ date: '2025-03-13', allDay: true, start: '08:00' });
    const late = cal().create({ date: '2025-03-13', start: '23:30' });
    await t.settle();
    const rows = await t.rows<Row>('SELECT * FROM events WHERE id = $1', [id]);
    expect(rows).toEqual([
      {
        id,
        title: 'Dentista',
        date: '2025-03-12',
        all_day: 0,
        start_time: '09:00',
        end_time: '10:00',
        location: null,
        description: null,
        color: '#3b9eff',
        reminders: null,
        task_id: null,
        note_id: null,
        repeat: null,
        series_id: null,
        occ_date: null,
        cancelled: 0,
        created_at: clock.now,
        updated_at: clock.now,
      },
    ]);
    expect(cal().events.find((e) => e.id === allDay)).toMatchObject({ allDay: true, start: null, end: null });
    expect(cal().events.find((e) => e.id === late)).toMatchObject({ start: '23:30', end: '23:59' });
    await expectStored();
  });

  it('refuses bad fields with a Portuguese error and changes nothing', async () => {
    expect(cal().create({ date: '2025-02-30' })).toBe('');
    expect(cal().create({ date: '2025-03-01', start: '25:00' })).toBe('');
    expect(cal().create({ date: '2025-03-01', color: 'red' })).toBe('');
    const id = cal().create({ date: '2025-03-01' });
    const undo = cal().saveOccurrence(occ(id), { repeat: 'yearly' as never }, 'all');
    undo();
    expect(toasts.map((x) => [x.text, x.tone])).toEqual([
      ['Data inválida.', 'error'],
      ['Horário inválido: use HH:MM, de 00:00 a 23:59.', 'error'],
      ['Cor fora da paleta do calendário.', 'error'],
      ['Repetição inválida.', 'error'],
    ]);
    await t.settle();
    expect(await eventRows()).toHaveLength(1);
    expect(cal().events[0]!.repeat).toBeNull();
  });
});

describe('saving an occurrence', () => {
  it('merges the changes of a single event, and does nothing when nothing changed', async () => {
    const id = cal().create({ title: 'Dentista', date: '2025-03-12', reminders: [60] });
    await expectUndoRestores(() =>
      cal().saveOccurrence(occ(id), { title: 'Médico', location: 'Centro', reminders: [30, 1440, 30, -1] }, 'one'),
    );
    cal().saveOccurrence(occ(id), { allDay: true, reminders: [] }, 'one');
    expect(cal().events[0]).toMatchObject({
      allDay: true,
      start: null,
      end: null,
      reminders: [],
      updatedAt: clock.now,
    });
    clock.advance(1000);
    cal().saveOccurrence(occ(id), { allDay: true, title: 'Dentista' }, 'one');
    expect(cal().events[0]!.updatedAt).toBe(clock.now - 1000);
    await expectStored();
  });

  it('scope one writes the exception row of the planned day', async () => {
    const s = weeklySeries();
    await expectUndoRestores(() =>
      cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Reunião longa', end: '12:00' }, 'one'),
    );
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Reunião longa', end: '12:00', repeat: null }, 'one');
    // Editing the exception again updates the same row.
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { date: '2025-03-11' }, 'one');
    await t.settle();
    const rows = await t.rows<Row>(
      'SELECT id, title, date, end_time, repeat, series_id, occ_date, cancelled FROM events WHERE series_id = $1',
      [s],
    );
    expect(rows).toEqual([
      {
        id: `${s}:2025-03-10`,
        title: 'Reunião longa',
        date: '2025-03-11',
        end_time: '12:00',
        repeat: null,
        series_id: s,
        occ_date: '2025-03-10',
        cancelled: 0,
      },
    ]);
    expect(showing('2025-03-03', '2025-03-17')).toEqual([
      '2025-03-03 Reunião 10:00',
      '2025-03-11 Reunião longa 10:00',
      '2025-03-17 Reunião 10:00',
    ]);
    await expectStored();
  });

  it('scope all without a change of day or times gives the series and its live exceptions the new details', async () => {
    const s = weeklySeries();
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { start: '14:00', end: '15:00' }, 'one');
    cal().deleteOccurrence(occ(`${s}:2025-03-17`), 'one');
    await expectUndoRestores(() =>
      cal().saveOccurrence(occ(`${s}:2025-03-24`), { title: 'Comitê', color: '#a374e0', noteId: 'n1' }, 'all'),
    );
    cal().saveOccurrence(occ(`${s}:2025-03-24`), { title: 'Comitê', color: '#a374e0', noteId: 'n1' }, 'all');
    await t.settle();
    expect(await t.rows('SELECT id, title, color, note_id, start_time, cancelled FROM events ORDER BY id')).toEqual([
      { id: s, title: 'Comitê', color: '#a374e0', note_id: 'n1', start_time: '10:00', cancelled: 0 },
      { id: `${s}:2025-03-10`, title: 'Comitê', color: '#a374e0', note_id: 'n1', start_time: '14:00', cancelled: 0 },
      { id: `${s}:2025-03-17`, title: 'Reunião', color: '#3b9eff', note_id: null, start_time: '10:00', cancelled: 1 },
    ]);
    await expectStored();
  });

  it('scope all with new times rewrites the series and drops its exceptions', async () => {
    const s = weeklySeries();
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Especial' }, 'one');
    cal().deleteOccurrence(occ(`${s}:2025-03-17`), 'one');
    await expectUndoRestores(() =>
      cal().saveOccurrence(occ(`${s}:2025-03-24`), { start: '08:00', end: '08:30' }, 'all'),
    );
    cal().saveOccurrence(occ(`${s}:2025-03-24`), { start: '08:00', end: '08:30' }, 'all');
    expect(showing('2025-03-03', '2025-03-17')).toEqual([
      '2025-03-03 Reunião 08:00',
      '2025-03-10 Reunião 08:00',
      '2025-03-17 Reunião 08:00',
    ]);
    await expectStored();
  });

  it('scope all with a new start on an edited day gives the series the times that day shows', async () => {
    const s = weeklySeries();
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { start: '15:00', end: '16:00' }, 'one');
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { start: '15:30' }, 'all');
    expect(showing('2025-03-03', '2025-03-10')).toEqual(['2025-03-03 Reunião 15:30', '2025-03-10 Reunião 15:30']);
    expect(cal().events).toMatchObject([{ id: s, start: '15:30', end: '16:00' }]);
  });

  it('scope all switching the repetition off keeps the occurrence’s day', async () => {
    const s = weeklySeries();
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Especial' }, 'one');
    cal().saveOccurrence(occ(`${s}:2025-03-17`), { repeat: null }, 'all');
    await t.settle();
    expect(await t.rows('SELECT id, date, repeat FROM events')).toEqual([{ id: s, date: '2025-03-17', repeat: null }]);
    expect(showing('2025-03-01', '2025-03-31')).toEqual(['2025-03-17 Reunião 10:00']);
  });

  describe('a weekly event moved in its third week', () => {
    it('with “Só este evento” leaves the other weeks in place', async () => {
      const s = weeklySeries();
      await expectUndoRestores(() => cal().saveOccurrence(occ(`${s}:2025-03-17`), { date: '2025-03-19' }, 'one'));
      cal().saveOccurrence(occ(`${s}:2025-03-17`), { date: '2025-03-19' }, 'one');
      expect(showing('2025-03-01', '2025-03-31')).toEqual([
        '2025-03-03 Reunião 10:00',
        '2025-03-10 Reunião 10:00',
        '2025-03-19 Reunião 10:00',
        '2025-03-24 Reunião 10:00',
        '2025-03-31 Reunião 10:00',
      ]);
      await expectStored();
    });

    it('with “Todos os eventos da série” shifts the first day by the move and removes earlier exceptions', async () => {
      const s = weeklySeries();
      cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Especial', start: '15:00', end: '16:00' }, 'one');
      await expectUndoRestores(() => cal().saveOccurrence(occ(`${s}:2025-03-17`), { date: '2025-03-19' }, 'all'));
      cal().saveOccurrence(occ(`${s}:2025-03-17`), { date: '2025-03-19' }, 'all');
      await t.settle();
      expect(await t.rows('SELECT id, date, repeat FROM events')).toEqual([
        { id: s, date: '2025-03-05', repeat: 'weekly' },
      ]);
      expect(showing('2025-03-01', '2025-03-31')).toEqual([
        '2025-03-05 Reunião 10:00',
        '2025-03-12 Reunião 10:00',
        '2025-03-19 Reunião 10:00',
        '2025-03-26 Reunião 10:00',
      ]);
      await expectStored();
    });
  });
});

describe('deleting', () => {
  it('one occurrence of a daily series comes back with “Desfazer”', async () => {
    const s = cal().create({ title: 'Academia', date: '2025-03-01', start: '07:00', repeat: 'daily' });
    await t.settle();
    const before = await eventRows();
    cal().deleteOccurrence(occ(`${s}:2025-03-05`), 'one');
    expect(showing('2025-03-04', '2025-03-06')).toEqual(['2025-03-04 Academia 07:00', '2025-03-06 Academia 07:00']);
    expect(toasts).toEqual([
      {
        text: '“Academia” foi excluído',
        tone: 'info',
        action: { label: 'Desfazer', run: expect.any(Function), undo: true },
      },
    ]);
    await t.settle();
    expect(await t.rows('SELECT id, cancelled, series_id, occ_date, repeat FROM events WHERE id <> $1', [s])).toEqual([
      { id: `${s}:2025-03-05`, cancelled: 1, series_id: s, occ_date: '2025-03-05', repeat: null },
    ]);
    toasts[0]!.action!.run();
    expect(showing('2025-03-04', '2025-03-06')).toHaveLength(3);
    await t.settle();
    expect(await eventRows()).toEqual(before);
    await expectStored();
  });

  it('a whole series with its exceptions, and a single event', async () => {
    const s = weeklySeries({ title: '' });
    cal().saveOccurrence(occ(`${s}:2025-03-10`), { title: 'Especial' }, 'one');
    const single = cal().create({ title: 'Almoço', date: '2025-03-12' });
    await t.settle();
    const before = await eventRows();
    cal().deleteOccurrence(occ(`${s}:2025-03-10`), 'all');
    cal().deleteOccurrence(occ(single), 'one');
    expect(toasts.map((x) => x.text)).toEqual([
      '“Evento sem título” e as repetições foram excluídos',
      '“Almoço” foi excluído',
    ]);
    expect(cal().events).toEqual([]);
    await t.settle();
    expect(await eventRows()).toEqual([]);
    for (const x of [...toasts].reverse()) x.action!.run();
    await t.settle();
    expect(await eventRows()).toEqual(before);
    await expectStored();
  });
});

it('duplicates an occurrence as a single event and opens the copy', async () => {
  const s = weeklySeries({ location: 'Sala 2', reminders: [15], taskId: 'tk' });
  const copy = cal().duplicate(occ(`${s}:2025-03-10`));
  expect(cal().editor).toEqual({ occId: copy });
  expect(cal().events.find((e) => e.id === copy)).toMatchObject({
    title: 'Reunião',
    date: '2025-03-10',
    start: '10:00',
    end: '11:00',
    location: 'Sala 2',
    reminders: [15],
    taskId: 'tk',
    repeat: null,
    seriesId: null,
  });
  await expectStored();
});

describe('day notes', () => {
  const fakeTimers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });

  it('are written 700 ms after the last keystroke; an empty note’s row goes, an image stays', async () => {
    fakeTimers();
    cal().setDayNote('2025-03-10', '<p>o</p>');
    vi.advanceTimersByTime(DAY_NOTE_SAVE_DELAY_MS - 1);
    cal().setDayNote('2025-03-10', '<p>oi</p>');
    cal().setDayNote('2025-03-11', '<p><img src="x.png"></p>');
    expect(cal().dayNotes).toEqual({ '2025-03-10': '<p>oi</p>', '2025-03-11': '<p><img src="x.png"></p>' });
    vi.advanceTimersByTime(DAY_NOTE_SAVE_DELAY_MS - 1);
    await t.settle();
    expect(await noteRows()).toEqual([]);
    vi.advanceTimersByTime(1);
    await t.settle();
    expect(await noteRows()).toEqual([
      { date: '2025-03-10', html: '<p>oi</p>', updated_at: clock.now },
      { date: '2025-03-11', html: '<p><img src="x.png"></p>', updated_at: clock.now },
    ]);

    clock.advance(5000);
    cal().setDayNote('2025-03-10', '<p>oi, tudo bem</p>');
    cal().setDayNote('2025-03-11', '<p></p>');
    cal().flush();
    await t.settle();
    expect(await noteRows()).toEqual([{ date: '2025-03-10', html: '<p>oi, tudo bem</p>', updated_at: clock.now }]);
    cal().setDayNote('2025-03-10', '<p>&nbsp;</p>');
    vi.advanceTimersByTime(DAY_NOTE_SAVE_DELAY_MS);
    await t.settle();
    expect(await noteRows()).toEqual([]);
  });

  it('load keeps the text not written yet', async () => {
    fakeTimers();
    cal().setDayNote('2025-03-10', '<p>salva</p>');
    cal().flush();
    await t.settle();
    await t.data.exec('INSERT INTO day_notes (date, html, updated_at) VALUES ($1, $2, $3)', [
      '2025-03-09',
      '<p>de fora</p>',
      1,
    ]);
    cal().setDayNote('2025-03-10', '<p>salva e mais</p>');
    await cal().load();
    expect(cal().dayNotes).toEqual({ '2025-03-09': '<p>de fora</p>', '2025-03-10': '<p>salva e mais</p>' });
    vi.advanceTimersByTime(DAY_NOTE_SAVE_DELAY_MS);
    await t.settle();
    expect((await noteRows()).map((r) => r.html)).toEqual(['<p>de fora</p>', '<p>salva e mais</p>']);
  });
});

describe('editor, cursor and links', () => {
  it('keeps the view state', () => {
    expect(cal().cursor).toBe('2025-03-10');
    cal().setCursor('2025-04-31');
    cal().setCursor('2025-04-30');
    cal().selectDay('2025-04-02');
    cal().newEvent({ date: '2025-04-02', allDay: true });
    expect(cal()).toMatchObject({
      cursor: '2025-04-30',
      selectedDay: '2025-04-02',
      editor: { draft: { date: '2025-04-02', allDay: true } },
    });
    cal().closeEditor();
    cal().selectDay(null);
    expect(cal()).toMatchObject({ selectedDay: null, editor: null });
  });

  it('opens an event from a link, or says it is gone, and lists occurrences as reminders', () => {
    const before = reminderSources().length;
    const stop = startCalendarReminders(calendar, deps());
    const s = weeklySeries();
    linkHandler('evento')!(`${s}:2025-03-24`);
    expect(cal()).toMatchObject({ cursor: '2025-03-24', editor: { occId: `${s}:2025-03-24` } });
    linkHandler('evento')!(`${s}:2025-03-25`);
    expect(toasts.map((x) => x.text)).toEqual(['Esse evento não existe mais']);
    linkHandler('calendario')!('');
    expect(calls).toEqual(['página', 'página']);
    const items = reminderSources().at(-1)!(clock.now, 0);
    expect(items.map((i) => i.key)).toEqual([`event:${s}:2025-03-10`]);
    stop();
    expect(reminderSources()).toHaveLength(before);
  });
});

it('a load right after a change still sees it', async () => {
  const id = cal().create({ title: 'Nova', date: '2025-03-12' });
  const loading = cal().load();
  // The load's wait for the create is over; its reads may run beside the next write.
  await t.settle();
  cal().saveOccurrence(occ(id), { title: 'Renomeada' }, 'one');
  await loading;
  expect(cal().events.map((e) => e.title)).toEqual(['Renomeada']);
});
