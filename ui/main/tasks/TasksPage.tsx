import './tasks.css';

import { useMemo } from 'react';

import { openMenu, type MenuEntry } from '../menu';
import { useMainStore } from '../store';
import { CalendarView } from './CalendarView';
import { FilterBar, Switch } from './FilterBar';
import { Kanban } from './kanban/Kanban';
import { ListView } from './ListView';
import {
  GROUPINGS,
  LIST_GROUP_KEY,
  readGrouping,
  readView,
  SHOW_DONE_KEY,
  TABLE_COLS_KEY,
  VIEW_KEY,
  VIEWS,
} from './settings';
import { DEFAULT_TABLE_COLUMNS, TABLE_COLUMNS, visibleColumns } from './table';
import { TableView } from './TableView';
import { openLine } from './texts';
import { useTaskData } from './useTaskData';

const get = useMainStore.getState;

function columnChooser(button: HTMLElement) {
  const r = button.getBoundingClientRect();
  const at = { x: r.left, y: r.bottom + 4 };
  const build = (): MenuEntry[] => {
    const shown = new Set(visibleColumns(get().settings[TABLE_COLS_KEY]).map((c) => c.key));
    return [
      ...TABLE_COLUMNS.filter((c) => c.key !== 'title').map((c): MenuEntry => ({
        kind: 'item',
        label: c.header,
        checked: shown.has(c.key),
        run: () => {
          const next = new Set(shown);
          if (next.has(c.key)) next.delete(c.key);
          else next.add(c.key);
          get().setSetting(
            TABLE_COLS_KEY,
            TABLE_COLUMNS.filter((x) => x.key === 'title' || next.has(x.key)).map((x) => x.key),
          );
          openMenu(build, at);
        },
      })),
      { kind: 'separator' },
      {
        kind: 'item',
        label: 'Voltar ao padrão',
        run: () => get().setSetting(TABLE_COLS_KEY, [...DEFAULT_TABLE_COLUMNS]),
      },
    ];
  };
  openMenu(build, at);
}

/** The "Tarefas" page: header, filter bar and the chosen view. */
export function TasksPage() {
  const settings = useMainStore((s) => s.settings);
  const view = readView(settings[VIEW_KEY]);
  const showDone = settings[SHOW_DONE_KEY] === true;
  const grouping = readGrouping(settings[LIST_GROUP_KEY]);
  const data = useTaskData();

  const { open, overdue } = useMemo(() => {
    let open = 0;
    let overdue = 0;
    for (const t of data.filtered) {
      if (data.doneIds.has(t.statusId)) continue;
      open++;
      if (data.facts.get(t.id)?.overdue) overdue++;
    }
    return { open, overdue };
  }, [data]);

  const doneSwitch = <Switch label="Concluídas" on={showDone} onChange={(on) => get().setSetting(SHOW_DONE_KEY, on)} />;
  let extra = null;
  if (view === 'list')
    extra = (
      <>
        {doneSwitch}
        <label className="tv-select-label">
          Agrupar por
          <select
            className="tv-select"
            value={grouping}
            onChange={(e) => get().setSetting(LIST_GROUP_KEY, e.target.value)}
          >
            {GROUPINGS.map((g) => (
              <option key={g.value} value={g.value}>
                {g.label}
              </option>
            ))}
          </select>
        </label>
      </>
    );
  else if (view === 'table')
    extra = (
      <>
        {doneSwitch}
        <button
          type="button"
          className="tv-filter"
          aria-haspopup="menu"
          onClick={(e) => columnChooser(e.currentTarget)}
        >
          Colunas <span className="tv-caret">▾</span>
        </button>
      </>
    );

  return (
    <div className={`page-view tasks-page is-${view}`}>
      <header className="tasks-header">
        <div>
          <h1 className="page-title">Tarefas</h1>
          <p className="page-subtitle">{openLine(open, overdue)}</p>
        </div>
        <div className="tasks-header-actions">
          <div className="tv-segmented" role="radiogroup" aria-label="Visão">
            {VIEWS.map((v) => (
              <button
                key={v.value}
                type="button"
                role="radio"
                aria-checked={view === v.value}
                className={view === v.value ? 'is-on' : ''}
                onClick={() => get().setSetting(VIEW_KEY, v.value)}
              >
                {v.label}
              </button>
            ))}
          </div>
          <button type="button" className="button is-primary" onClick={() => get().newTask()}>
            Nova tarefa
          </button>
        </div>
      </header>
      <FilterBar extra={extra} />
      <div className="tasks-body">
        {view === 'kanban' && <Kanban data={data} />}
        {view === 'list' && <ListView data={data} grouping={grouping} showDone={showDone} />}
        {view === 'table' && <TableView data={data} showDone={showDone} />}
        {view === 'calendar' && <CalendarView data={data} />}
      </div>
    </div>
  );
}
