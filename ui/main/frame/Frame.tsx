import {
  useEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ComponentType,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { useStore } from 'zustand';

import {
  SettingsPage,
  builtInSettingsContent,
  mergeSettingsContent,
  type SettingsContent,
} from '../settings/SettingsPage';
import { ShortcutsDialog } from '../shortcuts';
import type { PageId } from '../store/types';
import { CloseNoticeDialog } from './CloseNoticeDialog';
import { EmptyPage } from './EmptyPage';
import type { FrameStoreApi } from './frameStore';
import type { CloseNotice } from './controller';
import { storeCounts } from './pages';
import { ScreenFailure } from './ScreenFailure';
import { Sidebar } from './Sidebar';
import { ToastView } from './ToastView';
import { ContextMenuHost } from '../menu';
import { toggleOverlay, windowKeyAction, type Overlay } from './windowKeys';

/** The component of each page; a page without one shows its title and what will be there. */
export type PageContent = Partial<Record<Exclude<PageId, 'settings'>, ComponentType>>;

export interface SidebarExtras {
  timerCard?: ReactNode;
  syncButton?: ReactNode;
  /** To-dos not done, due today or earlier. */
  todosDue?: number;
  notebookNotes?: number;
  /** A meeting is being recorded. */
  recording?: boolean;
}

export interface FrameProps {
  /** False in the browser test mode. */
  desktop: boolean;
  /** The main store (`useMainStore`) or anything with its navigation, toast, settings and records. */
  store: FrameStoreApi;
  pages?: PageContent;
  settingsContent?: SettingsContent;
  sidebar?: SidebarExtras;
  /** The command palette, drawn while open; `close` closes it. */
  palette?: (close: () => void) => ReactNode;
  /** Right-click on anything inside an element with `data-task-id`. */
  onTaskContextMenu?: (taskId: string, at: { x: number; y: number }) => void;
  /** The close notice of the window's controller; without one, none is shown. */
  closeNotice?: CloseNotice;
}

const noNotice: CloseNotice = { shown: () => false, subscribe: () => () => undefined, acknowledge: () => undefined };

export function Frame(props: FrameProps) {
  const { desktop, store, sidebar = {} } = props;
  const closeNotice = props.closeNotice ?? noNotice;
  const closeNoticeShown = useSyncExternalStore(closeNotice.subscribe, closeNotice.shown);

  const ready = useStore(store, (s) => s.ready);
  const page = useStore(store, (s) => s.page);
  const settingsTab = useStore(store, (s) => s.settingsTab);
  const settingsAnchor = useStore(store, (s) => s.settingsAnchor);
  const toast = useStore(store, (s) => s.toast);
  // Numbers, not the lists: a task change re-renders the frame (and the page in it) only
  // when a counter actually changes.
  const openTasks = useStore(store, (s) => storeCounts(s).tasks);
  const openProjects = useStore(store, (s) => storeCounts(s).projects);
  const clientCount = useStore(store, (s) => s.clients.length);
  const counts = useMemo(
    () => ({
      tasks: openTasks,
      projects: openProjects,
      clients: clientCount,
      todos: sidebar.todosDue,
      notes: sidebar.notebookNotes,
    }),
    [openTasks, openProjects, clientCount, sidebar.todosDue, sidebar.notebookNotes],
  );

  const [overlay, setOverlay] = useState<Overlay>(null);

  const settingsContent = useMemo(
    () => mergeSettingsContent(builtInSettingsContent(desktop, store), props.settingsContent ?? {}),
    [desktop, store, props.settingsContent],
  );

  useEffect(() => {
    // The benchmark also reports when the application is ready to use.
    requestAnimationFrame(() => performance.mark('nuvra:ready'));
  }, []);

  useEffect(() => {
    function onKeyDown(e: KeyboardEvent) {
      const state = store.getState();
      const action = windowKeyAction(e, state.toast);
      if (!action) return;
      e.preventDefault();
      switch (action) {
        case 'settings':
          state.setPage('settings');
          return;
        case 'palette':
        case 'shortcuts':
          setOverlay((current) => toggleOverlay(current, action));
          return;
        case 'undo':
          state.toast!.action!.run();
          state.dismissToast();
          return;
      }
    }
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [store]);

  function onContextMenu(e: MouseEvent) {
    if (!props.onTaskContextMenu) return;
    const holder = (e.target as Element).closest?.('[data-task-id]');
    const id = holder?.getAttribute('data-task-id');
    if (!id) return;
    e.preventDefault();
    props.onTaskContextMenu(id, { x: e.clientX, y: e.clientY });
  }

  // The same element while the page stays: a counter or toast changing re-renders the
  // frame, and a board of thousands of cards must not render again with it.
  const Page = page === 'settings' ? undefined : props.pages?.[page];
  const content: ReactNode = useMemo(
    () =>
      page === 'settings' ? (
        <SettingsPage
          requested={settingsTab}
          anchor={settingsAnchor}
          content={settingsContent}
          onSelect={(tab) => store.getState().setPage('settings', tab)}
        />
      ) : Page ? (
        <Page />
      ) : (
        <EmptyPage page={page} />
      ),
    [page, Page, settingsTab, settingsAnchor, settingsContent, store],
  );

  return (
    <div className="frame" onContextMenu={onContextMenu}>
      <Sidebar
        page={page}
        counts={counts}
        recording={sidebar.recording}
        desktop={desktop}
        onNavigate={(p) => store.getState().setPage(p)}
        onNewTask={() => store.getState().newTask()}
        timerCard={sidebar.timerCard}
        syncButton={sidebar.syncButton}
      />
      <main className="page" aria-label="Conteúdo">
        <ScreenFailure key={page}>{content}</ScreenFailure>
      </main>
      <ToastView toast={toast} onDismiss={() => store.getState().dismissToast()} />
      <ContextMenuHost />
      {overlay === 'shortcuts' && <ShortcutsDialog onClose={() => setOverlay(null)} />}
      {overlay === 'palette' && props.palette?.(() => setOverlay(null))}
      {closeNoticeShown && <CloseNoticeDialog onDismiss={closeNotice.acknowledge} />}
    </div>
  );
}
