// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../../shared/clock';
import { click, press, render, settle, type, type Rendered } from '../../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../../test/store-for-tests';
import { ColumnsSection } from './ColumnsSection';
import { EndOfDaySection } from './EndOfDaySection';
import { ProgramsSection } from './ProgramsSection';
import { TagsSection } from './TagsSection';
import { parseTimeOfDay } from './time';
import { TypesSection } from './TypesSection';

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

const blur = (el: HTMLElement) => act(() => el.blur());
const names = (list: readonly { name: string }[]) => list.map((x) => x.name);

describe('Fim do dia', () => {
  it.each([
    { typed: '9:30', time: '09:30' },
    { typed: ' 17:05 ', time: '17:05' },
    { typed: '0:00', time: '00:00' },
    { typed: '23:59', time: '23:59' },
    { typed: '24:00', time: null },
    { typed: '18:60', time: null },
    { typed: '18h', time: null },
    { typed: '1800', time: null },
    { typed: '18:5', time: null },
    { typed: '', time: null },
  ])('"$typed" → $time', ({ typed, time }) => {
    expect(parseTimeOfDay(typed)).toBe(time);
  });

  it('stores a valid time normalised when the field is left', async () => {
    view = render(<EndOfDaySection store={t.store} />);
    const field = view.get<HTMLInputElement>('input');
    expect(field.value).toBe('18:00');
    field.focus();
    type(field, '7:45');
    blur(field);
    expect(t.s.settings['tasks.endOfDay']).toBe('07:45');
    expect(field.value).toBe('07:45');
    await t.settle();
    expect(await t.rows("SELECT value FROM settings WHERE key = 'tasks.endOfDay'")).toEqual([{ value: '"07:45"' }]);
  });

  it('refuses anything else with a message, restores the stored time and changes nothing', async () => {
    t.s.setSetting('tasks.endOfDay', '17:30');
    view = render(<EndOfDaySection store={t.store} />);
    const field = view.get<HTMLInputElement>('input');
    field.focus();
    type(field, '25:00');
    press({ key: 'Enter' }, field);
    expect(view.get('[role="alert"]').textContent).toBe(
      '“25:00” não é um horário. Use HH:MM, de 00:00 a 23:59; o fim do dia continua o mesmo.',
    );
    expect(field.value).toBe('17:30');
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(t.s.settings['tasks.endOfDay']).toBe('17:30');

    field.focus();
    type(field, '17:3');
    expect(view.query('[role="alert"]')).toBeNull();
    type(field, '');
    blur(field);
    expect(view.get('[role="alert"]').textContent).toMatch(/^Falta o horário\./);
    expect(t.s.settings['tasks.endOfDay']).toBe('17:30');
  });

  it('shows the default when the stored value is not a time', () => {
    t.s.setSetting('tasks.endOfDay', 'tarde');
    view = render(<EndOfDaySection store={t.store} />);
    expect(view.get<HTMLInputElement>('input').value).toBe('18:00');
  });
});

describe('Colunas', () => {
  const row = (id: string) => view!.get(`[data-id="${id}"]`);
  const button = (label: string) => view!.get(`[aria-label="${label}"]`);

  it('renames, moves within the ends and adds "Nova coluna" after one, already being renamed', async () => {
    view = render(<ColumnsSection store={t.store} />);
    expect((button('Mover Iniciar para a esquerda') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Mover Concluído para a direita') as HTMLButtonElement).disabled).toBe(true);

    click(row('st-todo').querySelector('.inline-name')!);
    const field = view.get<HTMLInputElement>('.inline-name-field');
    type(field, 'A fazer');
    press({ key: 'Enter' }, field);
    click(button('Mover A fazer para a direita'));
    expect(names(t.s.statuses)).toEqual(['Em Desenvolvimento', 'A fazer', 'Em Revisão', 'Cliente', 'Concluído']);

    click(button('Nova coluna à direita de Em Revisão'));
    expect(names(t.s.statuses)[3]).toBe('Nova coluna');
    const fresh = view.get<HTMLInputElement>('.inline-name-field');
    expect(fresh.value).toBe('Nova coluna');
    type(fresh, 'Aprovação interna');
    blur(fresh);
    const added = t.s.statuses[3]!;
    expect(added).toMatchObject({ name: 'Aprovação interna', kind: 'review', custom: true, position: 3 });
    await t.settle();
    expect(t.writeErrors).toEqual([]);
    expect(await t.rows('SELECT name, position FROM statuses ORDER BY position')).toEqual(
      t.s.statuses.map((s) => ({ name: s.name, position: s.position })),
    );
  });

  it('lets only custom columns choose their kind and be deleted', () => {
    const id = t.s.addStatus('st-review')!;
    view = render(<ColumnsSection store={t.store} />);
    expect(row('st-review').querySelector('select')).toBeNull();
    expect(row('st-review').querySelector('[aria-label^="Excluir"]')).toBeNull();
    const kind = row(id).querySelector('select')!;
    expect([...kind.options].map((o) => o.textContent)).toEqual([
      'Iniciar (a fazer)',
      'Em Desenvolvimento (em andamento: o play traz para cá)',
      'Em Revisão (voltar daqui conta refação)',
      'Cliente (pausa o cronômetro)',
      'Concluído (conta como concluída)',
    ]);
    act(() => {
      kind.value = 'done';
      kind.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(t.s.statuses.find((s) => s.id === id)!.kind).toBe('done');
  });

  it('deletes a custom column moving its tasks to the chosen column', async () => {
    const id = t.s.addStatus('st-review')!;
    const a = t.s.createTask({ title: 'a', statusId: id });
    const b = t.s.createTask({ title: 'b', statusId: id });
    view = render(<ColumnsSection store={t.store} />);
    click(button('Excluir Nova coluna'));
    expect(view.get('[role="alertdialog"] p').textContent).toBe(
      'Excluir a coluna “Nova coluna”? As 2 tarefas dela vão para a coluna escolhida.',
    );
    const target = view.get<HTMLSelectElement>('[role="alertdialog"] select');
    expect(target.value).toBe('st-review');
    act(() => {
      target.value = 'st-client';
      target.dispatchEvent(new Event('change', { bubbles: true }));
    });
    click(view.byText('[role="alertdialog"] button', 'Excluir'));
    expect(t.s.statuses.map((s) => s.id)).not.toContain(id);
    expect(t.s.tasks.filter((x) => x.id === a || x.id === b).map((x) => x.statusId)).toEqual([
      'st-client',
      'st-client',
    ]);
    expect(t.s.toast?.text).toBe('Coluna “Nova coluna” excluída');
    await t.settle();
    expect(t.writeErrors).toEqual([]);
  });
});

describe('Tipos de tarefa', () => {
  const order = () => names(t.s.types);

  it('reorders with the arrow keys on the handle, keeping the focus there, and stops at the ends', async () => {
    view = render(<TypesSection store={t.store} />);
    const handle = () => view!.get<HTMLButtonElement>('[aria-label="Mover Copy"]');
    handle().focus();
    press({ key: 'ArrowUp' }, handle());
    await settle();
    expect(order()).toEqual(['Copy', 'Artes', 'Apresentação', 'Carrossel', 'Edição de vídeo']);
    expect(document.activeElement).toBe(handle());
    press({ key: 'ArrowUp' }, handle());
    expect(order()[0]).toBe('Copy');
    press({ key: 'ArrowDown' }, handle());
    press({ key: 'ArrowDown' }, handle());
    expect(order()).toEqual(['Artes', 'Apresentação', 'Copy', 'Carrossel', 'Edição de vídeo']);
    await t.settle();
    expect(await t.rows('SELECT name FROM task_types ORDER BY position')).toEqual(order().map((name) => ({ name })));
  });

  it('reorders by dragging the handle past the middle of other rows', () => {
    view = render(<TypesSection store={t.store} />);
    // Rows 40 px tall, stacked from the top of the list.
    for (const li of view.container.querySelectorAll<HTMLElement>('li[data-id]')) {
      li.getBoundingClientRect = () => {
        const index = [...li.parentElement!.children].indexOf(li);
        return { top: index * 40, height: 40, bottom: index * 40 + 40 } as DOMRect;
      };
    }
    const handle = view.get('[aria-label="Mover Artes"]');
    const pointer = (name: string, clientY: number) =>
      act(() => {
        const e = new MouseEvent(name, { bubbles: true, clientY, button: 0 });
        Object.defineProperty(e, 'pointerId', { value: 1 });
        handle.dispatchEvent(e);
      });
    pointer('pointerdown', 20);
    pointer('pointermove', 150);
    expect(view.texts('li .inline-name')).toEqual(['Copy', 'Apresentação', 'Carrossel', 'Artes', 'Edição de vídeo']);
    expect(order()[0]).toBe('Artes');
    pointer('pointerup', 150);
    expect(order()).toEqual(['Copy', 'Apresentação', 'Carrossel', 'Artes', 'Edição de vídeo']);
  });

  it('adds at the end and renames in place', () => {
    view = render(<TypesSection store={t.store} />);
    type(view.get<HTMLInputElement>('input[placeholder="Novo tipo"]'), ' Logo ');
    click(view.byText('button', 'Adicionar'));
    expect(t.s.types.at(-1)).toMatchObject({ name: 'Logo', position: 5 });
    click(view.byText('.inline-name', 'Copy'));
    const field = view.get<HTMLInputElement>('.inline-name-field');
    type(field, 'Texto');
    press({ key: 'Enter' }, field);
    expect(order()[1]).toBe('Texto');
  });
});

describe('Etiquetas e Programas', () => {
  it('adds a tag with the first colour no tag uses, recolours and deletes one', async () => {
    view = render(<TagsSection store={t.store} />);
    expect(view.get('.add-line .color-choice-button').getAttribute('data-color')).toBe('#e5484d');
    type(view.get<HTMLInputElement>('input[placeholder="Nova etiqueta"]'), 'Urgente');
    click(view.byText('button', 'Adicionar'));
    expect(t.s.tags.find((x) => x.name === 'Urgente')!.color).toBe('#e5484d');
    expect(view.get('.add-line .color-choice-button').getAttribute('data-color')).toBe('#f2684a');

    const limbo = view.get('[data-id="tg-limbo"]');
    click(limbo.querySelector('.color-choice-button')!);
    click(limbo.querySelector('[data-color="#d6409f"]')!);
    expect(t.s.tags.find((x) => x.id === 'tg-limbo')!.color).toBe('#d6409f');

    click(view.get('[aria-label="Excluir Limbo"]'));
    click(view.byText('[role="alertdialog"] button', 'Excluir'));
    expect(names(t.s.tags)).toEqual(['Aguardando Material', 'Urgente']);
    await t.settle();
    expect(t.writeErrors).toEqual([]);
  });

  it('adds a program only with a name and an executable, and edits the executable in place', () => {
    view = render(<ProgramsSection store={t.store} />);
    const add = view.byText<HTMLButtonElement>('button', 'Adicionar');
    type(view.get<HTMLInputElement>('input[placeholder="Nome do programa"]'), 'Blender');
    expect(add.disabled).toBe(true);
    type(view.get<HTMLInputElement>('input[placeholder="Executável"]'), ' blender ');
    click(add);
    expect(t.s.programs.at(-1)).toMatchObject({ name: 'Blender', exe: 'blender', position: 8 });

    click(view.get('[data-id="pg-ps"] .workflow-exe'));
    const field = view.get<HTMLInputElement>('.inline-name-field');
    type(field, 'photoshop');
    press({ key: 'Enter' }, field);
    expect(t.s.programs[0]).toMatchObject({ name: 'Photoshop', exe: 'photoshop' });
  });
});
