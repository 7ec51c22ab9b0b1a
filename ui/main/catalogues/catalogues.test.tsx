// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { PALETTE } from '../../shared/palette';
import { click, render, settle, type, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { ClientsPage } from './ClientsPage';
import { ProjectsPage } from './ProjectsPage';
import { colorAfter } from './rules';

let t: TestStore;
let view: Rendered | null = null;

beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
});
afterEach(() => {
  view?.unmount();
  view = null;
  setClock();
});

const addColor = () => view!.get('.add-line .color-choice-button').getAttribute('data-color');
const rowOf = (name: string) => {
  const row = [...view!.container.querySelectorAll('.catalogue-row')].find(
    (r) => r.querySelector('.inline-name')?.textContent === name,
  );
  if (!row) throw new Error(`nenhuma linha ${name}`);
  return row as HTMLElement;
};

async function add(placeholder: string, name: string) {
  type(view!.get<HTMLInputElement>(`input[placeholder="${placeholder}"]`), name);
  click(view!.byText('.add-line button', 'Adicionar'));
  await settle();
}

describe('the proposed colour of an add line', () => {
  it.each([
    { from: '#3b9eff', to: '#d6409f' },
    { from: '#d6409f', to: '#f2684a', why: 'wraps past the end' },
    { from: '#8b8d98', to: '#f5b83d', why: 'from the last colour' },
    { from: '#12A594', to: '#a374e0', why: 'upper-case input' },
  ])('$from → $to', ({ from, to }) => {
    expect(colorAfter(from)).toBe(to);
  });

  it('moves three places after each client and each project added, and the added ones keep theirs', async () => {
    view = render(<ClientsPage store={t.store} />);
    expect(addColor()).toBe('#3b9eff');
    for (const name of ['Delta', 'Eco', 'Faro']) await add('Nome do cliente', name);
    expect(addColor()).toBe(PALETTE[(5 + 9) % 10]);
    expect(['Delta', 'Eco', 'Faro'].map((n) => t.s.clients.find((c) => c.name === n)!.color)).toEqual([
      '#3b9eff',
      '#d6409f',
      '#f2684a',
    ]);
    view.unmount();

    view = render(<ProjectsPage store={t.store} />);
    expect(addColor()).toBe('#12a594');
    await add('Nome do projeto', 'Site');
    expect(addColor()).toBe('#a374e0');
    expect(t.s.projects[0]).toMatchObject({ name: 'Site', color: '#12a594', clientId: null, status: 'open' });
  });

  it('continues from a colour the user picked', async () => {
    view = render(<ClientsPage store={t.store} />);
    click(view.get('.add-line .color-choice-button'));
    click(view.get('.color-choice-swatch[data-color="#4cb877"]'));
    await add('Nome do cliente', 'Delta');
    expect(t.s.clients.find((c) => c.name === 'Delta')!.color).toBe('#4cb877');
    expect(addColor()).toBe('#6e6ade');
  });
});

describe('Clientes', () => {
  it('refuses a name an existing client has, ignoring case, with an error toast', async () => {
    view = render(<ClientsPage store={t.store} />);
    await add('Nome do cliente', '  bRiSa ');
    expect(t.s.toast).toMatchObject({ text: 'Já existe um cliente chamado “bRiSa”', tone: 'error' });
    expect(t.s.clients.map((c) => c.name)).toEqual(['Alvor', 'Brisa', 'Corvo']);
    expect(view.get<HTMLInputElement>('input[placeholder="Nome do cliente"]').value).toBe('  bRiSa ');
    expect(addColor()).toBe('#3b9eff');

    await add('Nome do cliente', 'Brisa Filmes');
    expect(t.s.clients.map((c) => c.name)).toEqual(['Alvor', 'Brisa', 'Brisa Filmes', 'Corvo']);
  });

  it('counts tasks that are not archived and projects, singular for one', async () => {
    const site = t.s.addProject({ name: 'Site', clientId: 'cl-alvor', color: '#12a594' });
    t.s.createTask({ title: 'a', clientId: 'cl-alvor', projectId: site });
    const archived = t.s.createTask({ title: 'b', clientId: 'cl-alvor' });
    t.s.patchTask(archived, { archivedAt: 1 });
    t.s.createTask({ title: 'c', clientId: 'cl-brisa' });
    t.s.createTask({ title: 'd', clientId: 'cl-brisa', statusId: 'st-done' });
    view = render(<ClientsPage store={t.store} />);
    const meta = (name: string) => rowOf(name).querySelector('.catalogue-meta')!.textContent;
    expect(meta('Alvor')).toBe('1 tarefa · 1 projeto');
    expect(meta('Brisa')).toBe('2 tarefas · 0 projetos');
    expect(meta('Corvo')).toBe('0 tarefas · 0 projetos');
  });

  it('renames in place: Enter keeps the new name, Escape and an empty name change nothing', async () => {
    view = render(<ClientsPage store={t.store} />);
    const rename = async (name: string, text: string, key: string) => {
      click(rowOf(name).querySelector('.inline-name')!);
      const field = view!.get<HTMLInputElement>('.inline-name-field');
      type(field, text);
      field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      await settle();
    };
    await rename('Corvo', 'Abacate', 'Escape');
    await rename('Corvo', '   ', 'Enter');
    expect(t.s.clients.map((c) => c.name)).toEqual(['Alvor', 'Brisa', 'Corvo']);
    await rename('Corvo', ' Abacate ', 'Enter');
    expect(view.texts('.catalogue-row .inline-name')).toEqual(['Abacate', 'Alvor', 'Brisa']);
    await t.settle();
    expect(await t.rows('SELECT name FROM clients WHERE id = $1', ['cl-corvo'])).toEqual([{ name: 'Abacate' }]);
  });

  it('deletes only after the confirmation; the tasks and projects stay without the client', async () => {
    const site = t.s.addProject({ name: 'Site', clientId: 'cl-brisa', color: '#12a594' });
    const task = t.s.createTask({ title: 'a', clientId: 'cl-brisa' });
    view = render(<ClientsPage store={t.store} />);
    click(rowOf('Brisa').querySelector('[aria-label="Excluir Brisa"]')!);
    expect(view.get('[role="alertdialog"] p').textContent).toBe(
      'Excluir Brisa? As tarefas e projetos dele continuam existindo, só ficam sem cliente.',
    );
    click(view.byText('[role="alertdialog"] button', 'Cancelar'));
    expect(view.query('[role="alertdialog"]')).toBeNull();
    expect(t.s.clients).toHaveLength(3);

    click(rowOf('Brisa').querySelector('[aria-label="Excluir Brisa"]')!);
    click(view.byText('[role="alertdialog"] button', 'Excluir'));
    expect(view.texts('.catalogue-row .inline-name')).toEqual(['Alvor', 'Corvo']);
    expect(t.s.projects.find((p) => p.id === site)!.clientId).toBeNull();
    expect(t.s.tasks.find((x) => x.id === task)!.clientId).toBeNull();
    await t.settle();
    expect(t.writeErrors).toEqual([]);
  });

  it('says so when there are none', async () => {
    for (const id of ['cl-alvor', 'cl-brisa', 'cl-corvo']) t.s.deleteClient(id);
    view = render(<ClientsPage store={t.store} />);
    expect(view.get('.catalogue-empty').textContent).toBe('Nenhum cliente ainda.');
  });
});

describe('Projetos', () => {
  it.each([
    { open: 0, subtitle: '0 projetos abertos' },
    { open: 1, subtitle: '1 projeto aberto' },
    { open: 2, subtitle: '2 projetos abertos' },
  ])('with $open open: "$subtitle"', ({ open, subtitle }) => {
    for (let i = 0; i < open; i++) t.s.addProject({ name: `P${i}`, clientId: null, color: '#12a594' });
    const shelved = t.s.addProject({ name: 'Velho', clientId: null, color: '#12a594' });
    t.s.updateProject(shelved, { status: 'archived' });
    view = render(<ProjectsPage store={t.store} />);
    expect(view.get('.page-subtitle').textContent).toBe(subtitle);
  });

  it('adds with the chosen client, and lists each open project with its task count', async () => {
    view = render(<ProjectsPage store={t.store} />);
    const select = view.get<HTMLSelectElement>('select[aria-label="Cliente do projeto"]');
    expect([...select.options].map((o) => o.textContent)).toEqual(['Sem cliente', 'Alvor', 'Brisa', 'Corvo']);
    await settle(() => {
      select.value = 'cl-corvo';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await add('Nome do projeto', 'Catálogo');
    const id = t.s.projects[0]!.id;
    expect(t.s.projects[0]).toMatchObject({ name: 'Catálogo', clientId: 'cl-corvo' });
    await settle(() => {
      t.s.createTask({ title: 'a', projectId: id });
    });
    expect(rowOf('Catálogo').querySelector('.catalogue-meta')!.textContent).toBe('1 tarefa');
    expect(rowOf('Catálogo').querySelector<HTMLSelectElement>('select')!.value).toBe('cl-corvo');
  });

  it('keeps archived projects apart behind "Mostrar" / "Esconder", and "Reabrir" brings one back', async () => {
    const site = t.s.addProject({ name: 'Site', clientId: null, color: '#12a594' });
    view = render(<ProjectsPage store={t.store} />);
    expect(view.query('.catalogue-archived')).toBeNull();

    click(view.byText(`[data-id="${site}"] button`, 'Arquivar'));
    expect(t.s.projects[0]!.status).toBe('archived');
    expect(view.get('.catalogue-empty').textContent).toBe('Nenhum projeto aberto.');
    expect(view.query(`[data-id="${site}"]`)).toBeNull();

    const toggle = view.byText('.catalogue-archived button', 'Mostrar');
    click(toggle);
    expect(toggle.textContent).toBe('Esconder');
    click(view.byText(`.is-archived [data-id="${site}"] button`, 'Reabrir'));
    expect(t.s.projects[0]!.status).toBe('open');
    expect(view.query('.catalogue-archived')).toBeNull();
    expect(view.query(`.catalogue-list [data-id="${site}"]`)).not.toBeNull();
    await t.settle();
    expect(await t.rows('SELECT status FROM projects WHERE id = $1', [site])).toEqual([{ status: 'open' }]);
  });

  it('deletes after the confirmation that suggests archiving', async () => {
    const site = t.s.addProject({ name: 'Site', clientId: null, color: '#12a594' });
    const task = t.s.createTask({ title: 'a', projectId: site });
    view = render(<ProjectsPage store={t.store} />);
    click(view.get('[aria-label="Excluir Site"]'));
    expect(view.get('[role="alertdialog"] p').textContent).toBe(
      'Excluir Site? As tarefas continuam, só ficam sem projeto. Se quiser só tirar da frente, use Arquivar.',
    );
    click(view.byText('[role="alertdialog"] button', 'Excluir'));
    expect(t.s.projects).toEqual([]);
    expect(t.s.tasks.find((x) => x.id === task)!.projectId).toBeNull();
  });
});
