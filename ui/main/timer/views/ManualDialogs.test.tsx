// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../../shared/clock';
import { click, render, settle, type, type Rendered } from '../../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../../test/store-for-tests';
import type { Session } from '../../store/types';
import { createTimerEngine } from '../engine';
import { createLiveClock } from '../live';
import { NO_SAMPLE } from '../engine';
import { createTimerViews, type TimerViews } from '.';

const at = (h: number, m = 0) => new Date(2025, 2, 10, h, m).getTime();

let t: TestStore;
let views: TimerViews;
let view: Rendered | null;
let taskId: string;

function timerSession(id: string, start: number, end: number): Session {
  return {
    id,
    taskId,
    startedAt: start,
    endedAt: end,
    activeMs: end - start,
    supportMs: 0,
    awayMs: 0,
    idleMs: 0,
    endReason: 'paused',
    source: null,
    hasClock: true,
    program: null,
    note: null,
    editedAt: null,
  };
}

beforeEach(async () => {
  const clock = pinClock(at(18));
  t = await storeOnDb();
  taskId = t.s.createTask({ title: 'Logo' });
  const engine = createTimerEngine({ store: t.store, data: t.data, sampleNow: async () => NO_SAMPLE });
  views = createTimerViews({
    store: t.store,
    engine,
    data: t.data,
    clock: createLiveClock(t.store),
    now: () => clock.now,
  });
  t.store.setState({ sessions: [timerSession('a', at(14, 30), at(15)), timerSession('b', at(15, 10), at(15, 20))] });
  view = null;
});
afterEach(() => {
  view?.unmount();
  for (const close of document.querySelectorAll<HTMLElement>('.mt-dialog .dialog-close')) click(close);
  setClock();
});

const dialog = () => document.querySelector<HTMLElement>('.mt-dialog');
const inDialog = <T extends Element = HTMLElement>(selector: string) => {
  const found = dialog()?.querySelector<T>(selector);
  if (!found) throw new Error(`nada corresponde a ${selector}`);
  return found;
};
const buttonNamed = (name: string) => {
  const found = [...document.querySelectorAll<HTMLButtonElement>('.overlay button')].find(
    (b) => b.textContent === name,
  );
  if (!found) throw new Error(`nenhum botão ${name}`);
  return found;
};
const timeFields = () => [...dialog()!.querySelectorAll<HTMLInputElement>('input[type="time"]')];
const summary = () => inDialog('.mt-summary').textContent;
const toast = () => t.s.toast?.text;

function openAdd(start: string, end: string) {
  view = render(<views.TimerBlock taskId={taskId} />);
  click(view.get('.tm-add-time'));
  const [from, to] = timeFields();
  type(from!, start);
  type(to!, end);
}

describe('"Adicionar tempo" over recorded time', () => {
  it('lists the overlaps and cuts the entry to the longest free stretch', async () => {
    openAdd('14:00', '16:00');
    expect(summary()).toBe('2h');
    click(buttonNamed('Salvar'));
    expect(inDialog('.mt-overlaps-title').textContent).toBe('Este horário já tem tempo registrado');
    expect([...dialog()!.querySelectorAll('.mt-overlaps li')].map((li) => li.textContent)).toEqual([
      'Logo14:30–15:00',
      'Logo15:10–15:20',
    ]);
    const cut = buttonNamed('Cortar a parte sobreposta');
    expect(cut.title).toBe('Fica 15:20–16:00');
    click(cut);
    await settle();
    expect(dialog()).toBeNull();
    expect(toast()).toBe('Lançamento cortado para 15:20–16:00');
    expect(t.s.sessions.map((s) => [s.id.length > 1 ? 'new' : s.id, s.startedAt, s.endedAt])).toEqual([
      ['a', at(14, 30), at(15)],
      ['b', at(15, 10), at(15, 20)],
      ['new', at(15, 20), at(16)],
    ]);
    await t.settle();
    expect(await t.rows('SELECT started_at, ended_at, support_ms, source FROM time_sessions')).toEqual([
      { started_at: at(15, 20), ended_at: at(16), support_ms: 40 * 60_000, source: 'manual' },
    ]);
  });

  it('inside recorded time the cut is refused, "Voltar e editar" closes the panel, and the entry can still be saved', async () => {
    openAdd('14:35', '14:55');
    click(buttonNamed('Salvar'));
    const cut = buttonNamed('Cortar a parte sobreposta');
    expect(cut.disabled).toBe(true);
    expect(cut.title).toBe('O intervalo inteiro já tem tempo registrado');
    click(buttonNamed('Voltar e editar'));
    expect(dialog()!.querySelector('.mt-overlaps')).toBeNull();
    click(buttonNamed('Salvar'));
    click(buttonNamed('Salvar assim mesmo'));
    await settle();
    expect(toast()).toBe('20min adicionados à tarefa');
    expect(t.s.sessions.map((s) => s.startedAt)).toEqual([at(14, 30), at(14, 35), at(15, 10)]);
  });

  it('shows the first problem in place of the duration and keeps "Salvar" off', () => {
    openAdd('17:00', '18:30');
    expect(summary()).toBe('O fim está no futuro.');
    expect(buttonNamed('Salvar').disabled).toBe(true);
    type(timeFields()[1]!, '');
    expect(summary()).toBe('Preencha início e fim.');
  });
});

describe('opening from outside the panel', () => {
  it('the task menu and the palette open "Adicionar tempo" on the hour before now', async () => {
    const entry = views.menuEntries(t.s.tasks[0]!).find((e) => e.kind === 'item' && e.label === 'Adicionar tempo…');
    if (entry?.kind !== 'item') throw new Error('sem o item do menu');
    await settle(() => entry.run());
    expect(inDialog('.dialog-title').textContent).toBe('Adicionar tempo');
    expect(timeFields().map((f) => f.value)).toEqual(['17:00', '18:00']);
    click(buttonNamed('Salvar'));
    await settle();
    expect(toast()).toBe('1h adicionados à tarefa');
    expect(t.s.sessions.at(-1)).toMatchObject({ taskId, startedAt: at(17), endedAt: at(18), source: 'manual' });
    await settle(() => views.openAddTime(taskId));
    expect(dialog()).not.toBeNull();
  });
});

describe('editing and adjusting from "Sessões"', () => {
  it('a manual entry opens for editing and can be deleted after the question', async () => {
    const id = views.manual.addManual({
      taskId,
      start: at(9),
      end: at(10),
      hasClock: false,
      kind: 'program',
      program: 'Corel',
      note: null,
    });
    view = render(<views.Sessions taskId={taskId} />);
    click(view.get(`[data-session-id="${id}"]`));
    expect(inDialog('.dialog-title').textContent).toBe('Editar tempo manual');
    expect(inDialog<HTMLInputElement>('input[placeholder="45min, 1h30…"]').value).toBe('1h');
    expect(inDialog('[aria-label="Tipo de tempo"] [aria-checked="true"]').textContent).toBe('Tempo no programa');
    expect(inDialog<HTMLSelectElement>('select').value).toBe('Corel');
    click(buttonNamed('Excluir'));
    expect(document.querySelector('.confirm-dialog-text')!.textContent).toBe(
      'Excluir este lançamento manual? O tempo sai da tarefa.',
    );
    click(document.querySelector('.confirm-dialog .is-danger')!);
    await settle();
    expect(toast()).toBe('Lançamento excluído');
    expect(t.s.sessions.map((s) => s.id)).toEqual(['a', 'b']);
  });

  it('a timer session offers only shortening, and time outside becomes a preset manual entry', async () => {
    view = render(<views.Sessions taskId={taskId} />);
    click(view.get('[data-session-id="a"] .tm-row-adjust'));
    expect(inDialog('.dialog-text').textContent).toMatch(
      /^Sessão do cronômetro de .+ · 14:30–15:00\. Dá para encurtar/,
    );
    expect(summary()).toBe('Sem mudança');
    const [from, to] = timeFields();
    type(to!, '15:20');
    expect(inDialog('.mt-outside p').textContent).toBe(
      'O trecho 15:00–15:20 (20min) fica fora da sessão. Sessões do cronômetro só podem ser encurtadas.',
    );
    expect(buttonNamed('Salvar').disabled).toBe(true);
    type(from!, '14:40');
    expect(summary()).toBe('Fica 14:40–15:00');
    click(buttonNamed('Adicionar como tempo manual'));
    await settle();
    expect(inDialog('.dialog-title').textContent).toBe('Adicionar tempo');
    expect(timeFields().map((f) => f.value)).toEqual(['15:00', '15:20']);
    expect(t.s.sessions.find((s) => s.id === 'a')).toMatchObject({ startedAt: at(14, 40), editedAt: at(18) });
  });
});
