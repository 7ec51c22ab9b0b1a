// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setClock } from '../../../shared/clock';
import { click, press, render, settle, type, type Rendered } from '../../../test/dom-testing';
import { closeMenu, useMenu } from '../../menu';
import { bindDetailsToPanel, createDetailsStore } from '../../store/details';
import { pinClock, storeOnDb, type TestStore } from '../../../test/store-for-tests';
import { openTaskIn, UNKNOWN_TASK_TEXT } from './link';
import { useLastTab } from './tabs';
import { TITLE_SAVE_DELAY_MS } from './TaskDetails';
import { TaskPanel } from './TaskPanel';

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let details: ReturnType<typeof createDetailsStore>;
let unbind: () => void;
let view: Rendered;

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  details = createDetailsStore(t.data, t.store);
  unbind = bindDetailsToPanel(t.store, details);
  useLastTab.setState({ tab: 'details' });
  view = render(<TaskPanel store={t.store} details={details} />);
});
afterEach(() => {
  view.unmount();
  unbind();
  vi.useRealTimers();
  setClock();
});

const panel = () => view.query('.task-panel');
const field = <T extends HTMLElement = HTMLInputElement>(label: string) => view.get<T>(`[aria-label="${label}"]`);
const button = (text: string) => view.byText<HTMLButtonElement>('.task-panel button', text);
const task = (id: string) => t.s.tasks.find((x) => x.id === id)!;

function typeText(element: HTMLTextAreaElement | HTMLInputElement, value: string) {
  const proto = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function choose(element: HTMLSelectElement | HTMLInputElement, value: string) {
  if (element instanceof HTMLInputElement) return typeText(element, value);
  act(() => {
    element.value = value;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

/** React hears leaving a field as focusout. */
function leave(element: Element) {
  act(() => void element.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
}

async function openTask(id: string) {
  await settle(() => t.s.openTask(id));
  await vi.waitFor(() => expect(details.getState().loading).toBe(false));
  await settle();
}

function pointerDown(target: Element) {
  act(() => {
    target.dispatchEvent(new Event('pointerdown', { bubbles: true }));
  });
}

describe('the creation panel', () => {
  it('starts from the caller’s defaults and creates the task with the chosen fields', async () => {
    const client = t.s.addClient('Acme', '#fff');
    const created: string[] = [];
    await settle(() => t.s.newTask({ statusId: 'st-doing', clientId: client }, (id) => created.push(id)));

    expect(view.get('.tp-heading').textContent).toBe('Nova tarefa');
    expect(field<HTMLSelectElement>('Status').value).toBe('st-doing');
    expect(field<HTMLSelectElement>('Cliente').value).toBe(client);
    expect(view.get('[aria-pressed="true"]').textContent).toBe('Média');
    expect(view.get('.tp-hint').textContent).toBe('Enter para criar');
    expect(button('Criar tarefa').disabled).toBe(true);

    typeText(field('Nome da tarefa'), '  ');
    expect(button('Criar tarefa').disabled, 'a blank title creates nothing').toBe(true);
    typeText(field('Nome da tarefa'), '  Capa do livro ');
    click(button('Urgente'));
    typeText(field('Estimado'), '1h30');
    leave(field('Estimado'));
    click(button('Criar tarefa'));
    await settle();

    expect(created).toHaveLength(1);
    expect(task(created[0]!)).toMatchObject({
      title: 'Capa do livro',
      statusId: 'st-doing',
      clientId: client,
      priority: 3,
      estimateMin: 90,
      countMode: 'all',
    });
    expect(panel()).toBeNull();
    expect(t.s.openTaskId).toBeNull();
    expect(t.s.toast?.text).toBe('Tarefa criada');
    await t.settle();
    expect(await t.rows('SELECT title, priority, estimate_min FROM tasks')).toEqual([
      { title: 'Capa do livro', priority: 3, estimate_min: 90 },
    ]);
  });

  it.each([
    ['Enter in the title', () => press({ key: 'Enter' }, field('Nome da tarefa'))],
    ['Ctrl+Enter in another field', () => press({ key: 'Enter', ctrl: true }, field('Buscar ou criar etiqueta'))],
  ])('%s creates the task', async (_, key) => {
    await settle(() => t.s.newTask());
    typeText(field('Nome da tarefa'), 'Logo');
    key();
    await settle();
    expect(t.s.tasks.map((x) => x.title)).toEqual(['Logo']);
    expect(panel()).toBeNull();
  });

  it('choosing a project with a client brings the client; another client drops the project', async () => {
    const acme = t.s.addClient('Acme', '#fff');
    const beta = t.s.addClient('Beta', '#fff');
    const site = t.s.addProject({ name: 'Site', clientId: acme, color: '#fff' });
    await settle(() => t.s.newTask());
    choose(field('Projeto'), site);
    expect(field<HTMLSelectElement>('Cliente').value).toBe(acme);
    choose(field('Cliente'), beta);
    expect(field<HTMLSelectElement>('Projeto').value).toBe('');
    expect(view.texts('[aria-label="Projeto"] option')).toEqual(['Sem projeto']);
  });

  it('a tag typed in the search is created and chosen with Enter; Escape empties the search first', async () => {
    await settle(() => t.s.newTask());
    const search = field('Buscar ou criar etiqueta');
    typeText(search, 'urgente cliente');
    expect(press({ key: 'Escape' }, search)).toBe(false);
    expect(search.value).toBe('');
    expect(panel(), 'the panel stays while the search had text').not.toBeNull();

    typeText(search, '  Impressão ');
    press({ key: 'Enter' }, search);
    const tag = t.s.tags.find((x) => x.name === 'Impressão')!;
    expect(view.byText('.tp-tag', 'Impressão').getAttribute('aria-pressed')).toBe('true');
    typeText(search, 'impressao');
    press({ key: 'Enter' }, search);
    expect(
      t.s.tags.filter((x) => x.name === 'Impressão'),
      'the same name, folded, is the same tag',
    ).toHaveLength(1);
    typeText(search, 'IMPRE');
    expect(view.texts('.tp-tag'), 'the search ignores case and accents').toEqual(['Impressão']);
    typeText(field('Nome da tarefa'), 'Folder');
    click(button('Criar tarefa'));
    expect(t.s.tasks[0]!.tagIds).toEqual([tag.id]);
  });
});

describe('the open task', () => {
  let id: string;
  beforeEach(async () => {
    id = t.s.createTask({ title: 'Logo' });
    clock.advance(5 * 60_000);
    await openTask(id);
  });

  it('shows its column, creation and edit times and the tabs', () => {
    expect(view.get('.tp-status').textContent).toBe('Iniciar');
    expect(view.get('.tp-meta').textContent).toBe('Criada há 5 min · editada há 5 min');
    expect(view.texts('[role="tab"] .tp-tab-label')).toEqual([
      'Detalhes',
      'Notas',
      'Checklist',
      'Comentários',
      'Anexos',
      'Relatório',
      'Histórico',
    ]);
  });

  it('saves the title a moment after the last keystroke, on leaving the field and on Enter, never empty', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const title = field<HTMLTextAreaElement>('Nome da tarefa');
    typeText(title, 'Logo n');
    act(() => void vi.advanceTimersByTime(TITLE_SAVE_DELAY_MS - 1));
    typeText(title, 'Logo novo');
    act(() => void vi.advanceTimersByTime(TITLE_SAVE_DELAY_MS - 1));
    expect(task(id).title).toBe('Logo');
    act(() => void vi.advanceTimersByTime(1));
    expect(task(id).title).toBe('Logo novo');

    typeText(title, 'Logo final');
    press({ key: 'Enter' }, title);
    expect(task(id).title).toBe('Logo final');

    typeText(title, 'Logo azul');
    leave(title);
    expect(task(id).title).toBe('Logo azul');

    const edited = task(id).updatedAt;
    clock.advance(1000);
    typeText(title, '   ');
    act(() => void vi.advanceTimersByTime(TITLE_SAVE_DELAY_MS));
    press({ key: 'Enter' }, title);
    leave(title);
    expect(task(id)).toMatchObject({ title: 'Logo azul', updatedAt: edited });
    expect(title.value, 'leaving an emptied field shows the title again').toBe('Logo azul');
  });

  it('a title typed and not yet saved is written when the panel closes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    typeText(field<HTMLTextAreaElement>('Nome da tarefa'), 'Logo às pressas');
    await settle(() => t.s.closeTask());
    expect(task(id).title).toBe('Logo às pressas');
  });

  it('edits fields through the store: column with history, deadline and its removal', async () => {
    choose(field('Status'), 'st-doing');
    expect(task(id).statusId).toBe('st-doing');
    expect(t.s.statusChanges.filter((c) => c.taskId === id)).toHaveLength(2);

    choose(field('Data do prazo'), '2025-03-12');
    choose(field('Horário do prazo'), '15:30');
    expect(task(id)).toMatchObject({ dueDate: '2025-03-12', dueTime: '15:30' });
    expect(field('Horário do prazo').title).toBe('Sem horário: vence no fim do dia (18:00)');
    click(button('Tirar prazo'));
    expect(task(id)).toMatchObject({ dueDate: null, dueTime: null });
    expect(field<HTMLInputElement>('Horário do prazo').disabled).toBe(true);
  });

  it('refuses an estimate that reads as no time, says what is accepted and keeps the saved one', async () => {
    const estimate = field('Estimado');
    typeText(estimate, '2h30');
    leave(estimate);
    expect(task(id).estimateMin).toBe(150);
    const edited = task(id).updatedAt;
    clock.advance(1000);

    typeText(estimate, 'abc');
    expect(press({ key: 'Enter' }, estimate), 'Enter stays in the field').toBe(false);
    leave(estimate);
    expect(task(id)).toMatchObject({ estimateMin: 150, updatedAt: edited });
    expect(estimate.value, 'the typed text stays to be corrected').toBe('abc');
    expect(estimate.getAttribute('aria-invalid')).toBe('true');
    expect(view.get('.tp-field-error').textContent).toBe(
      '“abc” não é um tempo. Use minutos ou horas, como 90, 45min, 1h30 ou 1,5h.',
    );

    // The first Escape gives the saved value back and leaves the panel open.
    expect(press({ key: 'Escape' }, estimate)).toBe(false);
    expect(estimate.value).toBe('2h 30min');
    expect(view.query('.tp-field-error')).toBeNull();
    expect(panel()).not.toBeNull();

    typeText(estimate, '45min');
    leave(estimate);
    expect(task(id).estimateMin).toBe(45);
    typeText(estimate, '  ');
    leave(estimate);
    expect(task(id).estimateMin, 'an emptied field clears the estimate').toBeNull();
    await t.settle();
    expect((await t.rows('SELECT estimate_min FROM tasks WHERE id = $1', [id]))[0]).toEqual({ estimate_min: null });
  });

  it('chooses the counting mode from the menu of "Programa", the current one ticked', () => {
    const program = t.s.programs[0]!;
    click(field<HTMLButtonElement>('Programa'));
    const entries = useMenu.getState().open!.entries as Array<{ label: string; checked?: boolean; run(): void }>;
    expect(entries.map((e) => [e.label, !!e.checked]).slice(0, 3)).toEqual([
      ['Todo o tempo', true],
      ['Apps de foco', false],
      [program.name, false],
    ]);
    act(() => entries[2]!.run());
    expect(task(id)).toMatchObject({ countMode: 'program', programExe: program.exe });
    expect(field('Programa').textContent).toBe(program.name);
    closeMenu();
  });

  it('reopens on the tab chosen last', async () => {
    click(view.byText('[role="tab"] .tp-tab-label', 'Comentários').parentElement!);
    const other = t.s.createTask({ title: 'Cartaz' });
    await openTask(other);
    expect(view.get('[role="tab"][aria-selected="true"]').dataset.tab).toBe('comments');
  });

  it('keeps checklist items and comments, with their counts on the tabs', async () => {
    click(view.get('[data-tab="checklist"]'));
    for (const text of ['Esboço', 'Arte final']) {
      typeText(field('Novo item'), text);
      press({ key: 'Enter' }, field('Novo item'));
    }
    click(view.get<HTMLInputElement>('.tp-item input[type="checkbox"]'));
    expect(view.get('[data-tab="checklist"] .tp-tab-count').textContent).toBe('1/2');

    click(view.get('[data-tab="comments"]'));
    const box = field<HTMLTextAreaElement>('Novo comentário');
    typeText(box, 'Cliente pediu azul');
    press({ key: 'Enter', ctrl: true }, box);
    expect(box.value).toBe('');
    expect(view.texts('.tp-comment-text')).toEqual(['Cliente pediu azul']);
    expect(view.get('[data-tab="comments"] .tp-tab-count').textContent).toBe('1');

    await t.settle();
    expect(await t.rows('SELECT text, done, position FROM checklist_items ORDER BY position')).toEqual([
      { text: 'Esboço', done: 1, position: 1 },
      { text: 'Arte final', done: 0, position: 2 },
    ]);
    expect(await t.rows('SELECT text, source FROM comments')).toEqual([{ text: 'Cliente pediu azul', source: 'app' }]);
  });

  it('lists files and links with what they are, renames and removes a link, and attaches only in the app', async () => {
    await t.db.execute(
      `INSERT INTO attachments (id, task_id, kind, name, target, created_at, stored, size) VALUES
         ('f', $1, 'file', 'capa.psd', 'tasks/x/capa.psd', $2, 1, 2048),
         ('l', $1, 'link', 'Arquivo do Figma', 'https://www.figma.com/file/abc', $2, 0, NULL)`,
      [id, clock.now - 60_000],
    );
    await settle(() => void details.getState().reload());
    click(view.get('[data-tab="attachments"]'));
    expect(view.get('[data-tab="attachments"] .tp-tab-count').textContent).toBe('2');
    expect(view.texts('.tp-attach-name')).toEqual(['capa.psd', 'Arquivo do Figma']);
    expect(view.texts('.tp-attach-detail')).toEqual(['2 KB · há 1 min', 'www.figma.com/file/abc']);
    expect(view.get('.tp-attach .file-icon').dataset.kind).toBe('design');

    const linkButton = (text: string) => view.byText('.tp-attach[data-kind="link"] button', text);
    click(linkButton('Renomear'));
    const name = field('Novo nome');
    typeText(name, 'Protótipo do app');
    press({ key: 'Enter' }, name);
    await settle();
    expect(view.texts('.tp-attach-name')).toEqual(['capa.psd', 'Protótipo do app']);
    expect(view.texts('.tp-attach-detail')[1]).toBe('Arquivo do Figma · www.figma.com/file/abc');
    click(linkButton('Remover'));
    click(linkButton('Remover? Clique de novo'));
    expect(view.texts('.tp-attach-name')).toEqual(['capa.psd']);
    await t.settle();
    expect(await t.rows('SELECT id, name FROM attachments')).toEqual([{ id: 'f', name: 'capa.psd' }]);

    click(button('Anexar arquivos'));
    await settle();
    expect(t.s.toast).toMatchObject({ text: 'Anexar arquivos só funciona no app.', tone: 'error' });
  });

  it('lists the column changes newest first with the rework badge', async () => {
    clock.advance(60_000);
    t.s.patchTask(id, { statusId: 'st-review' });
    clock.advance(60_000);
    t.s.patchTask(id, { statusId: 'st-doing' });
    click(view.get('[data-tab="history"]'));
    await settle();
    expect(view.texts('.tp-history-row .tp-history-text')).toEqual([
      'Em Revisão → Em Desenvolvimento',
      'Iniciar → Em Revisão',
      'Criada em Iniciar',
    ]);
    expect(view.texts('.tp-history-row .tp-badge')).toEqual(['refação']);
    expect(view.texts('.tp-badge.is-warn')).toContain('Fazer ajustes');
  });

  it('deletes after the question, with the notice', async () => {
    click(view.get('[aria-label="Excluir tarefa"]'));
    expect(view.get('[role="alertdialog"] p').textContent).toBe(
      'Excluir “Logo”? Isso apaga também o histórico dela e não dá para desfazer.',
    );
    click(view.byText('[role="alertdialog"] button', 'Cancelar'));
    expect(t.s.tasks).toHaveLength(1);
    click(view.get('[aria-label="Excluir tarefa"]'));
    click(view.byText('[role="alertdialog"] button', 'Excluir'));
    await settle();
    expect(t.s.tasks).toEqual([]);
    expect(panel()).toBeNull();
    expect(t.s.toast?.text).toBe('Tarefa excluída');
  });

  it('closes on Escape and on a click outside, not on a click on another task', async () => {
    const card = document.createElement('div');
    card.dataset.taskId = 'other';
    const page = document.createElement('main');
    document.body.append(card, page);
    pointerDown(card);
    expect(panel()).not.toBeNull();
    pointerDown(view.get('.tp-tabs'));
    expect(panel()).not.toBeNull();
    pointerDown(page);
    expect(t.s.openTaskId).toBeNull();

    await openTask(id);
    press({ key: 'Escape' }, view.get('.tp-tabs'));
    expect(t.s.openTaskId).toBeNull();
    card.remove();
    page.remove();
  });

  it('makes the task repeat, shows the next occurrence, pauses and stops', async () => {
    t.s.patchTask(id, { dueDate: '2025-03-13' });
    await settle();
    expect(view.get('.tp-repeat-rule').textContent).toBe('Não repete');
    click(button('Repetir esta tarefa'));
    click(view.get('[aria-label="segunda"]'));
    expect(view.get('.tp-rule-preview').textContent).toBe('Toda semana: segunda e quinta');
    typeText(field('Dias de antecedência'), '1');
    click(button('Salvar'));
    await settle();

    const rec = t.s.recurrences[0]!;
    expect(rec).toMatchObject({ rule: { kind: 'weekly', days: [1, 4], every: 1 }, leadDays: 1, nextDue: '2025-03-17' });
    expect(task(id).recurrenceId).toBe(rec.id);
    expect(view.get('.tp-repeat-rule').textContent).toBe('Toda semana: segunda e quinta');
    expect(view.get('.tp-repeat-next').textContent).toBe('Próxima: 17 mar (criada 1 dia antes)');

    click(button('Pausar'));
    expect(view.get('.tp-repeat-rule').textContent).toBe('Toda semana: segunda e quinta (pausada)');
    expect(view.get('.tp-repeat-next').textContent).toBe('Pausada');
    click(button('Parar de repetir'));
    expect(t.s.recurrences).toEqual([]);
    expect(view.get('.tp-repeat-rule').textContent).toBe('Não repete');
  });

  it('sums the finished sessions, reworks and time with the client in "Resumo"', async () => {
    t.store.setState((s) => ({
      sessions: [
        {
          id: 's1',
          taskId: id,
          startedAt: 0,
          endedAt: 1,
          activeMs: 90 * 60_000,
          supportMs: 30 * 60_000,
          awayMs: 0,
          idleMs: 0,
          endReason: null,
          source: null,
          hasClock: true,
          program: null,
          note: null,
          editedAt: null,
        },
      ],
      tasks: s.tasks.map((x) => (x.id === id ? { ...x, estimateMin: 150 } : x)),
    }));
    t.s.patchTask(id, { statusId: 'st-client' });
    clock.advance(2 * 3_600_000);
    t.s.patchTask(id, { statusId: 'st-doing' });
    await settle();
    const figures = Object.fromEntries(
      [...view.container.querySelectorAll('.tp-figure')].map((f) => [
        f.querySelector('dt')!.textContent,
        f.querySelector('dd')!.textContent,
      ]),
    );
    expect(figures).toEqual({
      'Tempo total': '2h',
      'No programa': '1h 30min',
      Estimado: '2h 30min',
      Refações: '1',
      'Com o cliente': '2h',
    });
  });
});

describe('opening a task from a link', () => {
  it.each([
    ['from another page it goes to "Tarefas"', 'clients', 'tasks'],
    ['the home page stays', 'home', 'home'],
    ['"Tarefas" stays', 'tasks', 'tasks'],
  ] as const)('%s', (_, from, to) => {
    const id = t.s.createTask({ title: 'Logo' });
    t.s.setPage(from);
    let shown = 0;
    expect(openTaskIn(t.store, id, { showWindow: () => shown++ })).toBe(true);
    expect(t.s).toMatchObject({ page: to, openTaskId: id });
    expect(shown).toBe(1);
  });

  it('an unknown task only says so', () => {
    t.s.setPage('clients');
    expect(openTaskIn(t.store, 'gone', { showWindow: () => undefined })).toBe(false);
    expect(t.s).toMatchObject({ page: 'clients', openTaskId: null, toast: { text: UNKNOWN_TASK_TEXT, tone: 'error' } });
  });
});
