// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, press, render, settle, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { closeMenu, ContextMenuHost, useMenu, type MenuEntry } from '../menu';
import { createHomeTodosCard } from './HomeTodosCard';
import { createTodoStore, type TodoStoreApi } from './store';
import { createTodosPage } from './TodosPage';
import { todoMenu } from './todoMenu';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let todos: TodoStoreApi;
let view: Rendered | null = null;
let opened: string[];

beforeEach(async () => {
  // Monday 10 March 2025, 09:00.
  clock = pinClock();
  t = await storeOnDb();
  opened = [];
  todos = createTodoStore(t.data, {
    showToast: (text, tone, action) => t.s.showToast(text, tone, action),
    showTodosPage: () => t.s.setPage('todos'),
    newTask: (defaults, onCreated) => t.s.newTask(defaults, onCreated),
  });
  await todos.getState().load();
});
afterEach(() => {
  view?.unmount();
  view = null;
  closeMenu();
  setClock();
});

const s = () => todos.getState();
const frame = () => new Promise((r) => requestAnimationFrame(() => r(undefined)));

function mountPage() {
  const Page = createTodosPage(todos, t.store);
  view = render(
    <>
      <Page />
      <ContextMenuHost />
    </>,
  );
  return view;
}

/** Each shown group's label and its items' texts, with the label beside each item. */
const shown = () =>
  [...view!.container.querySelectorAll('.td-group')].map((g) => [
    g.querySelector('.td-group-label')!.textContent,
    [...g.querySelectorAll('.td-item')].map((i) =>
      [i.querySelector('.td-text')!.textContent, i.querySelector('.td-when')?.textContent].filter(Boolean).join(' · '),
    ),
  ]);
const item = (text: string) => view!.byText('.td-text', text).closest('.td-item') as HTMLElement;
const type = (input: HTMLInputElement, text: string) =>
  act(() => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });

describe('the to-dos page', () => {
  it('starts empty, adds from the input with the chosen day and time, and groups what it holds', async () => {
    mountPage();
    expect(view!.get('.td-count').textContent).toBe('Nada pendente');
    expect(view!.get('.td-empty').textContent).toContain('Nenhum to-do ainda');
    const input = view!.get<HTMLInputElement>('.td-input');
    expect(input.placeholder).toBe('Novo to-do… (Enter cria · Ctrl+T volta aqui)');

    type(input, 'Sem dia');
    press({ key: 'Enter' }, input);
    expect(input.value).toBe('');

    click(view!.get('[aria-label="Data do próximo to-do"]'));
    click(view!.byText('.td-picker-day', 'Hoje'));
    const time = view!.get<HTMLInputElement>('.td-picker input[type="time"]');
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(time, '08:30');
      time.dispatchEvent(new Event('input', { bubbles: true }));
    });
    press({ key: 'Escape' }, time);
    expect(view!.query('.td-picker')).toBeNull();
    expect(view!.get('.td-day-button').textContent).toBe('Hoje 08:30');
    type(input, 'Ligar para a gráfica');
    press({ key: 'Enter' }, input);
    // The chosen day stays for the next one.
    type(input, 'Enviar provas');
    press({ key: 'Enter' }, input);
    click(view!.get('[aria-label="Data do próximo to-do"]'));
    click(view!.byText('.td-picker-day', 'Próxima segunda'));
    expect(view!.query('.td-picker input[type="time"]')!.getAttribute('value') ?? '').toBe('08:30');
    press({ key: 'Escape' }, view!.get('.td-picker'));
    type(input, 'Reunião');
    press({ key: 'Enter' }, input);
    act(() => void s().add('Atrasado', '2025-03-07', null));

    expect(shown()).toEqual([
      ['Atrasados', ['Atrasado · 07 mar']],
      ['Hoje', ['Enviar provas · 08:30', 'Ligar para a gráfica · 08:30']],
      ['Próximos', ['Reunião · 17 mar 08:30']],
      ['Sem data', ['Sem dia']],
    ]);
    expect(view!.get('.td-count').textContent).toBe('5 pendentes');
    // Overdue: the late one, and today's 08:30 once it is 08:30 (it is 09:00).
    expect(view!.texts('.td-when.is-overdue')).toEqual(['07 mar', '08:30', '08:30']);
    await t.settle();
    expect(await t.rows('SELECT text, due, due_time FROM todos ORDER BY position')).toEqual([
      { text: 'Atrasado', due: '2025-03-07', due_time: null },
      { text: 'Reunião', due: '2025-03-17', due_time: '08:30' },
      { text: 'Enviar provas', due: '2025-03-10', due_time: '08:30' },
      { text: 'Ligar para a gráfica', due: '2025-03-10', due_time: '08:30' },
      { text: 'Sem dia', due: null, due_time: null },
    ]);
  });

  it('answers the list keys: Espaço, F2, Ctrl+↓, ↑/↓ and Del with the focus moving on', async () => {
    for (const text of ['C', 'B', 'A']) s().add(text, '2025-03-10');
    mountPage();
    const input = view!.get<HTMLInputElement>('.td-input');
    input.focus();
    press({ key: 'ArrowDown' }, input);
    await frame();
    expect(document.activeElement).toBe(item('A'));

    press({ key: ' ' });
    expect(item('A').classList.contains('is-done')).toBe(true);
    expect(view!.get('.td-count').textContent).toBe('2 pendentes');
    press({ key: ' ' });

    press({ key: 'ArrowDown', ctrl: true });
    await frame();
    expect(shown()).toEqual([['Hoje', ['B', 'A', 'C']]]);
    expect(document.activeElement).toBe(item('A'));

    press({ key: 'F2' });
    const edit = view!.get<HTMLInputElement>('.td-edit');
    expect(document.activeElement).toBe(edit);
    type(edit, 'A revisado');
    press({ key: 'Enter' }, edit);
    expect(shown()).toEqual([['Hoje', ['B', 'A revisado', 'C']]]);

    press({ key: 'Delete' }, item('A revisado'));
    await frame();
    expect(shown()).toEqual([['Hoje', ['B', 'C']]]);
    expect(document.activeElement).toBe(item('C'));
    expect(t.s.toast).toMatchObject({ text: 'To-do excluído', action: { label: 'Desfazer' } });
    press({ key: 'Delete' });
    await frame();
    expect(document.activeElement).toBe(item('B'));
    press({ key: 'ArrowUp' });
    expect(document.activeElement).toBe(input);
  });

  it('ignores the list keys while a menu is open, and builds the calendar menu without the page entries', async () => {
    const id = s().add('A', '2025-03-10')!;
    mountPage();
    act(() => item('A').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 5 })));
    expect(view!.query('.ctx-menu-layer')).not.toBeNull();
    press({ key: ' ' }, item('A'));
    expect(s().todos[0]!.doneAt).toBeNull();

    const labels = (entries: MenuEntry[]): unknown[] =>
      entries.map((e) => (e.kind === 'item' ? e.label : e.kind === 'submenu' ? [e.label, labels(e.entries)] : e.kind));
    const todo = s().todos[0]!;
    expect(labels(useMenu.getState().open!.entries as MenuEntry[])).toEqual(labels(todoMenu(todos, todo)));
    expect(labels(todoMenu(todos, todo))).toEqual([
      'Concluir',
      'Editar texto',
      ['Mudar data', ['Hoje', 'Amanhã', 'Próxima segunda', 'Sem data', 'separator', 'Escolher dia…']],
      'Transformar em tarefa',
      'separator',
      'Excluir',
    ]);
    expect(labels(todoMenu(todos, todo, { inCalendar: true }))).toEqual([
      'Concluir',
      ['Mudar data', ['Hoje', 'Amanhã', 'Próxima segunda', 'Sem data']],
      'Transformar em tarefa',
      'separator',
      'Excluir',
    ]);
    // "Transformar em tarefa": the new-task form with the to-do's day; the to-do goes with the task.
    const toTask = todoMenu(todos, todo).find((e) => e.kind === 'item' && e.label === 'Transformar em tarefa');
    act(() => (toTask as { run(): void }).run());
    expect(t.s.newTaskDefaults).toEqual({ title: 'A', dueDate: '2025-03-10' });
    act(() => t.s.newTaskOnCreated!('task'));
    expect(s().todos.find((x) => x.id === id)).toBeUndefined();
  });

  it('keeps "Concluídos" folded with its count, and the input answers a focus request', async () => {
    const a = s().add('Antigo')!;
    s().add('Aberto');
    s().toggle(a);
    await settle();
    const Page = createTodosPage(todos, t.store);
    view = render(<Page />);
    // Done today: still in its group, struck through.
    expect(shown()).toEqual([['Sem data', ['Aberto', 'Antigo · concluído hoje']]]);
    // The next day it is in the folded "Concluídos".
    clock.advance(86_400_000);
    await settle(() => todos.setState({ today: '2025-03-11' }));
    expect(shown()).toEqual([
      ['Sem data', ['Aberto']],
      ['Concluídos', []],
    ]);
    expect(view.get('.td-done-toggle').textContent).toBe('Concluídos1ficam aqui por 30 dias');
    click(view.get('.td-done-toggle'));
    expect(shown()[1]).toEqual(['Concluídos', ['Antigo · concluído ontem']]);

    await settle(() => s().focusInput());
    expect(document.activeElement).toBe(view.get('.td-input'));
    expect(t.s.page).toBe('todos');
  });
});

describe('the home card', () => {
  it('lists late and today, adds for today and says what is pending', async () => {
    s().add('Amanhã', '2025-03-11');
    const Card = createHomeTodosCard(todos, t.store, (id) => opened.push(id));
    view = render(<Card />);
    expect(view.get('.home-todos-head-button').textContent).toBe('Ver todos');
    expect(view.get('.home-empty').textContent).toBe('Nada para hoje. Anote abaixo o que não pode esquecer.');
    const input = view.get<HTMLInputElement>('[aria-label="Novo to-do para hoje"]');
    type(input, 'Pagar boleto');
    press({ key: 'Enter' }, input);
    let late = '';
    await settle(() => (late = s().add('Atrasado', '2025-03-07')!));
    expect(view.texts('.td-text')).toEqual(['Atrasado', 'Pagar boleto']);
    expect(view.get('.home-todos-head-button').textContent).toBe('2 pendentes · ver todos');
    await settle(() => {
      for (let i = 0; i < 7; i++) s().add(`Item ${i}`, '2025-03-10');
    });
    expect(view.texts('.td-text')).toHaveLength(7);
    expect(view.get('.home-more').textContent).toBe('+ 2 na página To-dos');
    click(view.byText('.td-text', 'Atrasado').closest('button')!);
    expect(opened).toEqual([late]);
  });
});
