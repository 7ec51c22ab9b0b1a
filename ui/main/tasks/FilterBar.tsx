import '../../shared/switch.css';

import type { ReactNode } from 'react';

import { openMenu, type MenuEntry } from '../menu';
import { useMainStore } from '../store';
import { PRIORITIES } from '../store/vocab';
import { activeFilterCount, DUE_OPTIONS, NONE, openProjects, toggled, useTaskFilter, type TaskFilter } from './filters';

type ListKey = 'clientIds' | 'projectIds' | 'typeIds' | 'tagIds';

/** A filter's dropdown under its button; its entries are read again after each pick. */
function openDropdown(button: HTMLElement, build: () => MenuEntry[]) {
  const r = button.getBoundingClientRect();
  openMenu(build, { x: r.left, y: r.bottom + 4 });
}

function FilterButton({ label, count, build }: { label: string; count: number; build: () => MenuEntry[] }) {
  return (
    <button
      type="button"
      className={`tv-filter${count ? ' is-active' : ''}`}
      aria-haspopup="menu"
      onClick={(e) => openDropdown(e.currentTarget, build)}
    >
      {label}
      {count > 0 && <span className="tv-filter-count">{count}</span>}
      <span className="tv-caret" aria-hidden>
        ▾
      </span>
    </button>
  );
}

function listEntries(
  key: ListKey,
  items: ReadonlyArray<{ id: string; name: string; color?: string }>,
  noneLabel: string | null,
): () => MenuEntry[] {
  return () => {
    const { filter, setFilter } = useTaskFilter.getState();
    const entry = (id: string, label: string, color?: string): MenuEntry => ({
      kind: 'item',
      label,
      color,
      checked: filter[key].includes(id),
      keepOpen: true,
      run: () => setFilter({ [key]: toggled(useTaskFilter.getState().filter[key], id) } as Partial<TaskFilter>),
    });
    return [...items.map((i) => entry(i.id, i.name, i.color)), ...(noneLabel ? [entry(NONE, noneLabel)] : [])];
  };
}

export function FilterBar({ extra }: { extra?: ReactNode }) {
  const filter = useTaskFilter((s) => s.filter);
  const setFilter = useTaskFilter((s) => s.setFilter);
  const clear = useTaskFilter((s) => s.clear);
  const clients = useMainStore((s) => s.clients);
  const projects = useMainStore((s) => s.projects);
  const types = useMainStore((s) => s.types);
  const tags = useMainStore((s) => s.tags);
  const active = activeFilterCount(filter);

  const priorityEntries = (): MenuEntry[] => {
    const f = useTaskFilter.getState().filter;
    return [...PRIORITIES].reverse().map((p) => ({
      kind: 'item',
      label: p.label,
      color: p.color,
      checked: f.priorities.includes(p.value),
      keepOpen: true,
      run: () => setFilter({ priorities: toggled(useTaskFilter.getState().filter.priorities, p.value) }),
    }));
  };
  const dueEntries = (): MenuEntry[] => {
    const f = useTaskFilter.getState().filter;
    return DUE_OPTIONS.map((o) => ({
      kind: 'item',
      label: o.label,
      checked: f.due === o.value,
      run: () => setFilter({ due: useTaskFilter.getState().filter.due === o.value ? 'any' : o.value }),
    }));
  };

  return (
    <div className="tv-filterbar" role="toolbar" aria-label="Filtros">
      <input
        className="tv-search"
        type="search"
        placeholder="Buscar tarefas…"
        aria-label="Buscar tarefas"
        value={filter.q}
        onChange={(e) => setFilter({ q: e.target.value })}
      />
      <FilterButton
        label="Cliente"
        count={filter.clientIds.length}
        build={listEntries('clientIds', clients, 'Sem cliente')}
      />
      <FilterButton
        label="Projeto"
        count={filter.projectIds.length}
        build={listEntries('projectIds', openProjects(projects), 'Sem projeto')}
      />
      <FilterButton label="Tipo" count={filter.typeIds.length} build={listEntries('typeIds', types, 'Sem tipo')} />
      <FilterButton label="Prioridade" count={filter.priorities.length} build={priorityEntries} />
      <FilterButton label="Etiquetas" count={filter.tagIds.length} build={listEntries('tagIds', tags, null)} />
      <FilterButton
        label={filter.due === 'any' ? 'Prazo' : DUE_OPTIONS.find((o) => o.value === filter.due)!.label}
        count={0}
        build={dueEntries}
      />
      {active > 0 && (
        <button type="button" className="tv-clear" onClick={clear}>
          Limpar filtros <span className="tv-filter-count">{active}</span>
        </button>
      )}
      <span className="tv-filterbar-gap" />
      {extra}
    </div>
  );
}

export function Switch({ label, on, onChange }: { label: string; on: boolean; onChange(on: boolean): void }) {
  return (
    <label className="tv-switch">
      <button
        type="button"
        role="switch"
        aria-checked={on}
        className={`switch${on ? ' is-on' : ''}`}
        onClick={() => onChange(!on)}
      >
        <span className="switch-knob" />
      </button>
      {label}
    </label>
  );
}
