import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import type { MenuEntry } from '../menu';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { columnMenuEntries, CONFIRM_COLUMN_DELETE } from './columnMenu';
import { taskMenuEntries } from './taskMenu';

type Item = Extract<MenuEntry, { kind: 'item' }>;
type Sub = Extract<MenuEntry, { kind: 'submenu' }>;

function find(entries: readonly MenuEntry[], label: string): MenuEntry {
  const found = entries.find((e) => (e.kind === 'item' || e.kind === 'submenu') && e.label === label);
  if (!found)
    throw new Error(`sem a entrada ${label}: ${entries.map((e) => ('label' in e ? e.label : e.kind)).join(', ')}`);
  return found;
}
const item = (entries: readonly MenuEntry[], label: string) => find(entries, label) as Item;
const sub = (entries: readonly MenuEntry[], label: string) => (find(entries, label) as Sub).entries;
const labels = (entries: readonly MenuEntry[]) =>
  entries.map((e) => (e.kind === 'item' || e.kind === 'submenu' ? e.label : e.kind));

let t: TestStore;
beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
});
afterEach(() => setClock());

describe('the column menu', () => {
  const host = (renamed: string[] = []) => ({ get: () => t.s, rename: (id: string) => void renamed.push(id) });

  it('offers kinds and deletion only on custom columns, and disables moves at the ends', () => {
    const renamed: string[] = [];
    const first = columnMenuEntries(host(renamed), t.s.statuses[0]!.id);
    expect(labels(first)).toEqual([
      'Nova tarefa nesta coluna',
      'Renomear',
      'separator',
      'Mover para a esquerda',
      'Mover para a direita',
      'Recolher',
      'Nova coluna à direita',
    ]);
    expect(item(first, 'Mover para a esquerda').disabled).toBe(true);

    item(first, 'Nova coluna à direita').run();
    const custom = t.s.statuses[1]!;
    expect(renamed).toEqual([custom.id]);
    const menu = columnMenuEntries(host(), custom.id);
    expect(labels(sub(menu, 'Funciona como'))).toEqual([
      'Iniciar (a fazer)',
      'Em Desenvolvimento (em andamento: o play traz para cá)',
      'Em Revisão (voltar daqui conta refação)',
      'Cliente (pausa o cronômetro)',
      'Concluído (conta como concluída)',
    ]);
    expect((sub(menu, 'Funciona como') as Item[]).map((e) => e.checked)).toEqual([true, false, false, false, false]);
  });

  it('deletes an empty column into its left neighbour, and a full one into the chosen column after confirming', async () => {
    const todo = t.s.statuses[0]!;
    const emptyId = t.s.addStatus(todo.id)!;
    const empty = item(columnMenuEntries(host(), emptyId), 'Excluir coluna');
    expect(empty.confirm).toBe('Excluir? Clique de novo');
    empty.run();
    expect(t.s.statuses.some((s) => s.id === emptyId)).toBe(false);
    expect(t.s.toast?.text).toBe('Coluna “Nova coluna” excluída');

    const fullId = t.s.addStatus(todo.id)!;
    t.s.updateStatus(fullId, { name: 'Aprovação' });
    const ids = ['A', 'B', 'C'].map((title) => t.s.createTask({ title, statusId: fullId }));
    const targets = sub(columnMenuEntries(host(), fullId), 'Excluir e mover 3 tarefas para') as Item[];
    expect(targets.map((e) => e.label)).toEqual([
      'Iniciar',
      'Em Desenvolvimento',
      'Em Revisão',
      'Cliente',
      'Concluído',
    ]);
    expect(targets.every((e) => e.confirm === CONFIRM_COLUMN_DELETE)).toBe(true);
    targets.find((e) => e.label === 'Em Revisão')!.run();
    await t.settle();
    expect(t.s.toast?.text).toBe('Coluna “Aprovação” excluída');
    const rows = await t.rows<{ id: string; status_id: string }>('SELECT id, status_id FROM tasks ORDER BY position');
    expect(rows.map((r) => [r.id, r.status_id])).toEqual(ids.map((id) => [id, 'st-review']).reverse());
  });
});

describe('the task menu', () => {
  const host = (copied: string[] = [], fail = false) => {
    let reopened = 0;
    return {
      get: () => t.s,
      reopen: () => void reopened++,
      copy: async (text: string) => {
        if (fail) throw new Error('negado');
        copied.push(text);
      },
      get reopened() {
        return reopened;
      },
    };
  };

  it('lists the entries that exist today', () => {
    const id = t.s.createTask({ title: 'Logo' });
    expect(labels(taskMenuEntries(host(), id))).toEqual([
      'Modo de contagem',
      'separator',
      'Abrir',
      'Duplicar',
      'separator',
      'Mover para coluna',
      'Cliente',
      'Etiquetas',
      'Copiar nome',
      'separator',
      'Excluir tarefa',
    ]);
  });

  it('moves to the top of another column with an undo toast', async () => {
    const other = t.s.createTask({ title: 'Outra', statusId: 'st-doing' });
    const id = t.s.createTask({ title: 'Logo' });
    const columns = sub(taskMenuEntries(host(), id), 'Mover para coluna') as Item[];
    expect(columns.find((c) => c.label === 'Iniciar')!.disabled).toBe(true);
    columns.find((c) => c.label === 'Em Desenvolvimento')!.run();
    const moved = t.s.tasks.find((x) => x.id === id)!;
    expect(moved.statusId).toBe('st-doing');
    expect(moved.position).toBeLessThan(t.s.tasks.find((x) => x.id === other)!.position);
    expect(t.s.toast?.text).toBe('“Logo” movida para Em Desenvolvimento');
    t.s.toast!.action!.run();
    await t.settle();
    expect((await t.rows('SELECT status_id FROM tasks WHERE id = $1', [id]))[0]).toEqual({ status_id: 'st-todo' });
  });

  it('searches, toggles and creates tags, keeping the menu open on a toggle', () => {
    const id = t.s.createTask({ title: 'Logo' });
    const urgente = t.s.saveTag('Revisão', '#f00');
    const h = host();
    const query = { text: '' };
    const tags = () => sub(taskMenuEntries(h, id, query), 'Etiquetas');
    const input = tags()[0] as Extract<MenuEntry, { kind: 'input' }>;
    expect(input.placeholder).toBe('Buscar ou criar etiqueta…');

    input.onChange!('revi');
    expect(labels(tags())).toEqual(['input', 'Revisão', 'Criar etiqueta “revi”']);
    item(tags(), 'Revisão').run();
    expect(t.s.tasks.find((x) => x.id === id)!.tagIds).toEqual([urgente]);
    expect(h.reopened).toBe(1);
    expect(item(tags(), 'Revisão').checked).toBe(true);

    input.onChange!('Cliente VIP');
    item(tags(), 'Criar etiqueta “Cliente VIP”').run();
    const vip = t.s.tags.find((x) => x.name === 'Cliente VIP')!;
    expect(t.s.tasks.find((x) => x.id === id)!.tagIds).toEqual([urgente, vip.id]);
    input.onChange!('cliente vip');
    expect(labels(tags())).toEqual(['input', 'Cliente VIP']);
  });

  it.each([
    ['copied', false, 'Nome copiado'],
    ['refused', true, 'Não foi possível copiar'],
  ])('"Copiar nome" when the clipboard %s', async (_name, fail, toast) => {
    const id = t.s.createTask({ title: 'Logo' });
    const copied: string[] = [];
    item(taskMenuEntries(host(copied, fail), id), 'Copiar nome').run();
    await new Promise((r) => setTimeout(r, 0));
    expect(t.s.toast?.text).toBe(toast);
    expect(copied).toEqual(fail ? [] : ['Logo']);
  });

  it('deletes after confirming, and chooses the counting mode', () => {
    const id = t.s.createTask({ title: 'Logo' });
    t.s.saveProgram('Meu Editor', 'meu-editor');
    const modes = sub(taskMenuEntries(host(), id), 'Modo de contagem');
    expect(labels(modes).slice(0, 3)).toEqual(['Todo o tempo', 'Apps de foco', 'label']);
    item(modes, 'Meu Editor').run();
    expect(t.s.tasks.find((x) => x.id === id)).toMatchObject({ countMode: 'program', programExe: 'meu-editor' });

    const remove = item(taskMenuEntries(host(), id), 'Excluir tarefa');
    expect(remove).toMatchObject({ danger: true, confirm: 'Excluir? Clique de novo' });
    remove.run();
    expect(t.s.tasks.some((x) => x.id === id)).toBe(false);
    expect(t.s.toast?.text).toBe('Tarefa excluída');
  });
});
