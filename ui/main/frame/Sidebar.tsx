import type { ReactNode } from 'react';

import { APP_VERSION, BROWSER_TEST_MODE_NOTICE, PRODUCT_NAME } from '../../shared/app-info';
import markUrl from '../../shared/mark.svg';
import type { PageId } from '../store/types';
import { Icon } from './icons';
import { PAGES, counterText, pageLabel, type SidebarCounts } from './pages';

export interface SidebarProps {
  page: PageId;
  counts: SidebarCounts;
  /** A meeting is being recorded: a dot beside "Notas". */
  recording?: boolean;
  /** False in the browser test mode. */
  desktop: boolean;
  onNavigate(page: PageId): void;
  onNewTask(): void;
  timerCard?: ReactNode;
  syncButton?: ReactNode;
}

export function Sidebar({
  page,
  counts,
  recording,
  desktop,
  onNavigate,
  onNewTask,
  timerCard,
  syncButton,
}: SidebarProps) {
  const entry = (id: PageId) => {
    const count = counterText(id, counts);
    return (
      <button
        key={id}
        type="button"
        className="nav-entry"
        aria-current={page === id ? 'page' : undefined}
        data-page={id}
        onClick={() => onNavigate(id)}
      >
        <Icon name={id} />
        <span className="nav-label">{pageLabel(id)}</span>
        {id === 'notes' && recording && <span className="nav-dot" title="Gravando reunião" />}
        {count !== null && <span className="nav-count">{count}</span>}
      </button>
    );
  };

  return (
    <nav className="sidebar" aria-label="Navegação">
      <div className="brand">
        <img src={markUrl} width={28} height={28} alt="" />
        <span className="brand-name">{PRODUCT_NAME}</span>
      </div>
      <button type="button" className="new-task" onClick={onNewTask}>
        <Icon name="plus" />
        Nova tarefa
      </button>
      {timerCard && <div className="sidebar-timer">{timerCard}</div>}
      <div className="nav-list">{PAGES.filter((p) => p.id !== 'settings').map((p) => entry(p.id))}</div>
      <div className="sidebar-foot">
        {!desktop && (
          <p className="test-mode" role="status">
            {BROWSER_TEST_MODE_NOTICE}
          </p>
        )}
        {syncButton}
        {entry('settings')}
        <span className="version">v{APP_VERSION}</span>
      </div>
    </nav>
  );
}
