// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { click, render, type Rendered } from '../../test/dom-testing';
import { closeMenu, ContextMenuHost } from '../menu';
import { useMainStore } from '../store';
import { FilterBar } from './FilterBar';
import { emptyFilter, NONE, useTaskFilter } from './filters';

let view: Rendered;
beforeEach(() => {
  act(() => {
    useMainStore.setState({
      clients: ['Alvor', 'Brisa', 'Corvo'].map((name) => ({
        id: `cl-${name}`,
        name,
        color: '#3b9eff',
        archived: false,
        createdAt: 0,
      })),
      projects: [{ id: 'pj-site', name: 'Site', clientId: null, color: '#3b9eff', status: 'open', createdAt: 0 }],
      types: [{ id: 'ty-copy', name: 'Copy', position: 0 }],
      tags: [
        { id: 'tg-limbo', name: 'Limbo', color: '#8b8d98' },
        { id: 'tg-material', name: 'Aguardando Material', color: '#f5b83d' },
      ],
    });
    useTaskFilter.setState({ filter: emptyFilter() });
  });
  view = render(
    <>
      <FilterBar />
      <ContextMenuHost />
    </>,
  );
});
afterEach(() => {
  act(() => closeMenu());
  view.unmount();
});

const filterButton = (label: string) =>
  [...view.container.querySelectorAll('.tv-filter')].find((b) => b.firstChild?.textContent === label)!;
const ticked = () =>
  [...view.container.querySelectorAll('[role="menuitem"]')]
    .filter((i) => i.querySelector('.ctx-check')?.textContent === '✓')
    .map((i) => i.textContent!.slice(1));

describe('the filter bar', () => {
  it.each([
    ['Cliente', ['Alvor', 'Brisa', 'Sem cliente', 'Corvo'], 'clientIds', ['cl-Alvor', 'cl-Brisa', NONE, 'cl-Corvo']],
    ['Projeto', ['Site', 'Sem projeto'], 'projectIds', ['pj-site', NONE]],
    ['Tipo', ['Copy', 'Sem tipo'], 'typeIds', ['ty-copy', NONE]],
    ['Prioridade', ['Urgente', 'Baixa', 'Alta'], 'priorities', [3, 0, 2]],
    ['Etiquetas', ['Limbo', 'Aguardando Material'], 'tagIds', ['tg-limbo', 'tg-material']],
  ] as const)('keeps the %s menu open over several picks, each ticked', (label, picks, key, values) => {
    click(filterButton(label));
    for (const pick of picks) {
      click(view.byText('[role="menuitem"] .ctx-text', pick).parentElement!);
      expect(view.query('[role="menu"]'), `${label} aberto depois de ${pick}`).not.toBeNull();
    }
    expect(useTaskFilter.getState().filter[key]).toEqual(values);
    expect(ticked().sort()).toEqual([...picks].sort());
    expect(filterButton(label).querySelector('.tv-filter-count')?.textContent).toBe(String(picks.length));

    // Picking one again takes it out and the menu still stays.
    click(view.byText('[role="menuitem"] .ctx-text', picks[0]).parentElement!);
    expect(view.query('[role="menu"]')).not.toBeNull();
    expect(useTaskFilter.getState().filter[key]).toEqual(values.slice(1));
  });

  it('closes the single-choice deadline menu on a pick', () => {
    click(filterButton('Prazo'));
    click(view.byText('[role="menuitem"] .ctx-text', 'Atrasadas').parentElement!);
    expect(view.query('[role="menu"]')).toBeNull();
    expect(useTaskFilter.getState().filter.due).toBe('overdue');
  });
});
