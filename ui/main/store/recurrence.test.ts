import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { today } from '../../shared/format';
import { addDays } from './days';
import { nextDeadline, nextOccurrenceText, recurrenceLabel, ruleLabel } from './recurrence';
import { openTestDb, pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { Recurrence, RecurrenceRule } from './types';

let clock: ReturnType<typeof pinClock>;
beforeEach(() => {
  clock = pinClock(); // Monday 10 March 2025, 09:00
});
afterEach(() => setClock());

const DAY = 86_400_000;
const weekly = (days: number[], every: 1 | 2 = 1, anchor = '2025-03-03'): RecurrenceRule => ({
  kind: 'weekly',
  days,
  every,
  anchor,
});

describe('next deadline', () => {
  it.each<[string, RecurrenceRule, string, string[]]>([
    [
      'Mon+Thu every 2 weeks from the anchor Monday',
      weekly([1, 4], 2),
      '2025-03-03',
      ['2025-03-06', '2025-03-17', '2025-03-20', '2025-03-31'],
    ],
    [
      'Sunday every 2 weeks: the week runs Monday to Sunday',
      weekly([0], 2),
      '2025-03-03',
      ['2025-03-09', '2025-03-23'],
    ],
    [
      'every 2 weeks counting back from a later anchor',
      weekly([1], 2, '2025-03-17'),
      '2025-03-01',
      ['2025-03-03', '2025-03-17'],
    ],
    ['weekly with no days: the same weekday', weekly([]), '2025-03-12', ['2025-03-19', '2025-03-26']],
    [
      'monthly on the 31st in a leap year',
      { kind: 'monthly', day: 31 },
      '2024-01-30',
      ['2024-01-31', '2024-02-29', '2024-03-31', '2024-04-30'],
    ],
    [
      'monthly on the 31st in a common year',
      { kind: 'monthly', day: 31 },
      '2025-01-30',
      ['2025-01-31', '2025-02-28', '2025-03-31'],
    ],
    ['monthly across the year', { kind: 'monthly', day: 15 }, '2025-12-15', ['2026-01-15']],
    ['every day', { kind: 'interval', every: 1 }, '2025-02-28', ['2025-03-01', '2025-03-02']],
    ['every 0 days is every day', { kind: 'interval', every: 0 }, '2025-03-10', ['2025-03-11']],
    ['every 10 days over a daylight-saving change', { kind: 'interval', every: 10 }, '2025-10-30', ['2025-11-09']],
  ])('%s', (_, rule, from, expected) => {
    const seen: string[] = [];
    let day = from;
    for (const _step of expected) seen.push((day = nextDeadline(rule, day)));
    expect(seen).toEqual(expected);
  });
});

describe('rule texts', () => {
  it.each<[RecurrenceRule, string]>([
    [{ kind: 'interval', every: 1 }, 'Todo dia'],
    [{ kind: 'interval', every: 3 }, 'A cada 3 dias'],
    [{ kind: 'monthly', day: 5 }, 'Todo mês, no dia 5'],
    [weekly([0, 4, 1]), 'Toda semana: segunda, quinta e domingo'],
    [weekly([2, 1]), 'Toda semana: segunda e terça'],
    [weekly([3], 2), 'A cada 2 semanas: quarta'],
    [weekly([6, 5]), 'Toda semana: sexta e sábado'],
  ])('%j reads %j', (rule, label) => expect(ruleLabel(rule)).toBe(label));

  const rec = (over: Partial<Recurrence>): Recurrence => ({
    id: 'r',
    rule: { kind: 'interval', every: 1 },
    template: {} as Recurrence['template'],
    nextDue: '2025-03-11',
    leadDays: 3,
    paused: false,
    createdAt: 0,
    ...over,
  });

  it.each([
    [rec({}), 'Todo dia', 'Próxima: Amanhã (criada 3 dias antes)'],
    [rec({ leadDays: 1, nextDue: '2025-03-10' }), 'Todo dia', 'Próxima: Hoje (criada 1 dia antes)'],
    [rec({ leadDays: 0, nextDue: '2025-04-02' }), 'Todo dia', 'Próxima: 02 abr (criada no dia)'],
    [rec({ paused: true }), 'Todo dia (pausada)', 'Pausada'],
  ])('panel: %#', (r, label, next) => {
    expect(recurrenceLabel(r)).toBe(label);
    expect(nextOccurrenceText(r)).toBe(next);
  });

  it('no recurrence reads "Não repete"', () => expect(recurrenceLabel(null)).toBe('Não repete'));
});

/** A recurrence row made directly in the database, as another computer would leave it. */
async function seedRecurrence(
  t: TestStore,
  id: string,
  rule: RecurrenceRule,
  nextDue: string,
  leadDays: number,
  template = {},
) {
  await t.db.execute(
    'INSERT INTO recurrences (id, rule, template, next_due, lead_days, paused, created_at) VALUES ($1, $2, $3, $4, $5, 0, 1)',
    [
      id,
      JSON.stringify(rule),
      JSON.stringify({
        title: 'Relatório',
        typeId: 'ty-copy',
        clientId: 'cl-brisa',
        projectId: null,
        programExe: null,
        countMode: 'all',
        priority: 2,
        estimateMin: 30,
        tagIds: ['tg-limbo'],
        dueTime: '16:00',
        checklist: [
          { text: 'Levantar números', group: 'Dados' },
          { text: 'Enviar', group: null },
        ],
        ...template,
      }),
      nextDue,
      leadDays,
    ],
  );
  await t.s.load();
}

const dump = async (t: TestStore) => ({
  tasks: await t.rows('SELECT * FROM tasks ORDER BY id'),
  changes: await t.rows('SELECT * FROM status_changes ORDER BY id'),
  tags: await t.rows('SELECT * FROM task_tags ORDER BY task_id, tag_id'),
  checklist: await t.rows('SELECT * FROM checklist_items ORDER BY id'),
  recurrences: await t.rows('SELECT * FROM recurrences ORDER BY id'),
});

describe('generation', () => {
  it('creates an occurrence only from its lead days before the deadline, with derived ids and its checklist', async () => {
    const t = await storeOnDb();
    const due = addDays(today(), 5);
    await seedRecurrence(t, 'r1', { kind: 'interval', every: 7 }, due, 3);
    expect(t.s.generateRecurring()).toBe(0);

    clock.advance(2 * DAY);
    expect(t.s.generateRecurring()).toBe(1);
    const id = `rec-r1-${due}`;
    expect(t.s.toast?.text).toBe('1 tarefa recorrente criada');
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({
      title: 'Relatório',
      statusId: 'st-todo',
      dueDate: due,
      dueTime: '16:00',
      recurrenceId: 'r1',
      typeId: 'ty-copy',
      clientId: 'cl-brisa',
      priority: 2,
      tagIds: ['tg-limbo'],
    });
    expect(t.s.recurrences[0]!.nextDue).toBe(addDays(due, 7));
    expect(t.s.generateRecurring()).toBe(0);
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    expect(t.s.checklistStats[id]).toEqual({ done: 0, total: 2 });
    const db = await dump(t);
    expect(db.changes).toEqual([expect.objectContaining({ id: `${id}-c0`, task_id: id, from_status_id: null })]);
    expect(db.checklist.map((r) => Object.values(r as object).slice(0, 5))).toEqual([
      [`${id}-k0`, id, 'Levantar números', 0, 1],
      [`${id}-k1`, id, 'Enviar', 0, 2],
    ]);
    expect(db.checklist.map((r) => (r as { group_name: unknown }).group_name)).toEqual(['Dados', null]);
    expect(db.recurrences).toEqual([expect.objectContaining({ next_due: addDays(due, 7) })]);
  });

  it('catches up missed deadlines, at most 30 per run, and never twice the same deadline', async () => {
    const t = await storeOnDb();
    await seedRecurrence(t, 'r1', { kind: 'interval', every: 1 }, addDays(today(), -40), 0);
    t.s.createTask({ title: 'já existe', dueDate: addDays(today(), -5) }, { recurrenceId: 'r1' });
    expect(t.s.generateRecurring()).toBe(30);
    expect(t.s.toast?.text).toBe('30 tarefas recorrentes criadas');
    expect(t.s.recurrences[0]!.nextDue).toBe(addDays(today(), -10));
    expect(t.s.generateRecurring()).toBe(10); // -10 … today, less the one that exists
    expect(t.s.recurrences[0]!.nextDue).toBe(addDays(today(), 1));
    await t.settle();
    expect(await t.rows("SELECT COUNT(*) AS n FROM tasks WHERE recurrence_id = 'r1'")).toEqual([{ n: 41 }]);
    expect(t.writeErrors).toEqual([]);
  });

  it('skips paused recurrences, and needs a column to put tasks in', async () => {
    const t = await storeOnDb();
    await seedRecurrence(t, 'r1', { kind: 'interval', every: 1 }, today(), 0);
    t.s.setRecurrencePaused('r1', true);
    expect(t.s.tasks).toEqual([]);
    t.store.setState({ statuses: [] });
    t.s.setRecurrencePaused('r1', false);
    expect(t.s.generateRecurring()).toBe(0);
  });

  it('on two computers produces the same rows for the same occurrence', async () => {
    const a = await storeOnDb(await openTestDb(), 'dev-a');
    const b = await storeOnDb(await openTestDb(), 'dev-b');
    for (const t of [a, b]) {
      await seedRecurrence(t, 'shared', weekly([1, 4], 2, '2025-03-03'), '2025-03-03', 3);
      t.s.generateRecurring();
      await t.settle();
    }
    const [rowsA, rowsB] = [await dump(a), await dump(b)];
    expect(rowsA.tasks.map((r) => (r as { id: string }).id)).toEqual([
      'rec-shared-2025-03-03',
      'rec-shared-2025-03-06',
    ]);
    expect(rowsA).toEqual(rowsB);
  });

  it('leaves out references to catalogue entries deleted since the template was made', async () => {
    const t = await storeOnDb();
    t.s.deleteClient('cl-brisa');
    t.s.deleteType('ty-copy');
    t.s.deleteTag('tg-limbo');
    await t.settle();
    await seedRecurrence(t, 'r1', { kind: 'interval', every: 7 }, today(), 0);
    t.s.generateRecurring();
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    expect(await t.rows('SELECT title, client_id, type_id FROM tasks')).toEqual([
      { title: 'Relatório', client_id: null, type_id: null },
    ]);
  });
});

describe('recurrence operations', () => {
  async function withChecklist(t: TestStore, fields: Parameters<TestStore['s']['createTask']>[0]) {
    const id = t.s.createTask(fields);
    await t.settle();
    await t.db.execute(
      `INSERT INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES
         ('b', $1, 'segundo', 1, 2, 1, 'G'), ('a', $1, 'primeiro', 0, 1, 1, NULL)`,
      [id],
    );
    return id;
  }

  it('"Repetir" takes the template from the task and its checklist, and the task gets the first deadline', async () => {
    const t = await storeOnDb();
    const id = await withChecklist(t, {
      title: 'Post',
      clientId: 'cl-alvor',
      dueTime: '09:00',
      tagIds: ['tg-material'],
    });
    const recId = t.s.createRecurrence(id, { kind: 'monthly', day: 10 }, 99)!;
    expect(t.s.toast?.text).toBe('A tarefa agora se repete');
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({ dueDate: '2025-03-10', recurrenceId: recId });
    const rec = t.s.recurrences.find((r) => r.id === recId)!;
    // Next after the first deadline is 10 April, which sixty days ahead already reaches.
    expect(rec).toMatchObject({ nextDue: '2025-05-10', leadDays: 60, paused: false });
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    const template = {
      title: 'Post',
      clientId: 'cl-alvor',
      tagIds: ['tg-material'],
      dueTime: null, // no date when it was taken: the time went with it
      checklist: [
        { text: 'primeiro', group: null },
        { text: 'segundo', group: 'G' },
      ],
    };
    expect(t.s.recurrences[0]!.template).toMatchObject(template);
    const [row] = await t.rows<{ template: string; next_due: string }>('SELECT * FROM recurrences');
    expect(JSON.parse(row!.template)).toMatchObject(template);
    expect(await t.rows('SELECT due_date, recurrence_id FROM tasks WHERE id = $1', [id])).toEqual([
      { due_date: '2025-03-10', recurrence_id: recId },
    ]);
    // Created at once, with the checklist read above.
    const next = `rec-${recId}-2025-04-10`;
    expect(t.s.tasks.some((x) => x.id === next)).toBe(true);
    expect(t.s.checklistStats[next]).toEqual({ done: 0, total: 2 });
  });

  it('a new rule counts from the latest deadline made; resuming skips what passed while paused', async () => {
    const t = await storeOnDb();
    const id = t.s.createTask({ title: 'x', dueDate: '2025-03-12' });
    const recId = t.s.createRecurrence(id, { kind: 'interval', every: 7 }, 0)!;
    expect(t.s.recurrences[0]!.nextDue).toBe('2025-03-19');
    t.s.updateRecurrence(recId, { rule: { kind: 'interval', every: 3 } });
    expect(t.s.recurrences[0]!.nextDue).toBe('2025-03-15');
    t.s.updateRecurrence(recId, { leadDays: 5 });
    expect(t.s.recurrences[0]).toMatchObject({ nextDue: '2025-03-18', leadDays: 5 }); // 15 March was created

    t.s.setRecurrencePaused(recId, true);
    clock.advance(20 * DAY); // 30 March
    expect(t.s.generateRecurring()).toBe(0);
    t.s.setRecurrencePaused(recId, false);
    // 18 → 21 → 24 → 27 → 30 March, then created up to five days ahead
    expect(
      t.s.tasks
        .filter((x) => x.recurrenceId === recId)
        .map((x) => x.dueDate)
        .sort(),
    ).toEqual(['2025-03-12', '2025-03-15', '2025-03-30', '2025-04-02']);
    await t.settle();
    expect(await t.rows('SELECT rule, lead_days, paused, next_due FROM recurrences')).toEqual([
      { rule: '{"kind":"interval","every":3}', lead_days: 5, paused: 0, next_due: '2025-04-05' },
    ]);
  });

  it('"Usar esta tarefa como modelo" rebuilds the template; "Parar de repetir" frees the tasks', async () => {
    const t = await storeOnDb();
    const id = t.s.createTask({ title: 'Antigo', dueDate: '2025-03-20' });
    const recId = t.s.createRecurrence(id, { kind: 'interval', every: 30 }, 0)!;
    await t.settle();
    t.s.patchTask(id, { title: 'Novo', priority: 3 });
    await t.db.execute(
      "INSERT INTO checklist_items (id, task_id, text, position, created_at) VALUES ('k', $1, 'item', 1, 1)",
      [id],
    );
    t.s.setTemplateFromTask(id);
    expect(t.s.toast?.text).toBe('Modelo atualizado com esta tarefa');
    await t.settle();
    const expected = { title: 'Novo', priority: 3, checklist: [{ text: 'item', group: null }] };
    expect(t.s.recurrences[0]!.template).toMatchObject(expected);
    expect(
      JSON.parse((await t.rows<{ template: string }>('SELECT template FROM recurrences'))[0]!.template),
    ).toMatchObject(expected);

    t.s.stopRecurrence(recId);
    expect(t.s.recurrences).toEqual([]);
    expect(t.s.tasks[0]!.recurrenceId).toBeNull();
    await t.settle();
    expect(await t.rows('SELECT recurrence_id FROM tasks')).toEqual([{ recurrence_id: null }]);
    expect(await t.rows('SELECT * FROM recurrences')).toEqual([]);
  });
});
