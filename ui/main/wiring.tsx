// The main window's parts joined together: the main store with its start-up, the focus
// configuration and the piece's program, and what each settings section and page shows.

import { useEffect, useState } from 'react';

import { attachments, removeAttachmentFolder } from '../shared/attachment-folder';
import { taskFolder } from '../shared/attachments';
import { bridge, emitTo, invoke, isDesktop, listen } from '../shared/bridge';
import { dataLayer } from '../shared/db';
import { cleanNoteHtml } from '../shared/editor/dialect';
import { backupOps, backupSections, startAutoBackups } from './backup';
import { cataloguePages } from './catalogues';
import { startWindowController, type PageContent, type WindowController } from './frame';
import { deriveFocusSettings, focusHostFrom, startPieceProgramWatcher, TimerFocusSettings } from './focus';
import { HomePage } from './home';
import { LinkedNotes, NotesPage, startNotebook, useNotebookStore } from './notebook/window';
import { meetingsSettingsContent, startRecordings, useRecordingsStore } from './recordings/window';
import { HomeTodosCard, startTodos, TodosPage, useTodoStore } from './todos/window';
import { CalendarPage, startCalendar, useCalendarStore } from './calendar/window';
import { createRemindersSection } from './reminders/RemindersSection';
import { notificationStatus, sendTestNotification, startReminders } from './reminders/window';
import { startIslandCoordinator } from './island/coordinator';
import { installTextMenu } from './menu';
import type { SettingsContent } from './settings/SettingsPage';
import { GoogleSection, googleAccountStore } from './settings/google';
import { createWindowSync, runningElsewhere, SYNC_TEXTS, SyncAppOnly, syncViews } from './sync';
import { now } from '../shared/clock';
import { workflowSections } from './settings/workflow';
import { onTaskContextMenu, setTaskViewSlots, TasksPage } from './tasks';
import type { PanelSlots } from './tasks/panel';
import { computeReport, createReportViews, reportDb, reportPopupSetting, ReportsPage } from './reports';
import {
  onPrepareQuit,
  prepareQuit,
  setFocusDerivation,
  setTaskFilesRemoval,
  startMainStore,
  useMainStore,
} from './store';
import { createTimerEngine, liveClock, startTimerEngine, timerEngine, timerFeatures, timerViews } from './timer';

/** The focus settings' view of the main store; one object for the document's life. */
export const focusHost = focusHostFrom(useMainStore.getState, dataLayer);

let controller: WindowController | null = null;

/** Replication's client: null in the browser test mode, where there is none. */
export const syncClient = createWindowSync({
  flushEditors: () => {
    useNotebookStore.getState().flush();
    useCalendarStore.getState().flush();
  },
  reload: {
    main: () => useMainStore.getState().load(),
    notebook: () => useNotebookStore.getState().load(),
    recordings: () => useRecordingsStore.getState().load(),
    todos: () => useTodoStore.getState().load(),
    calendar: () => useCalendarStore.getState().load(),
  },
});
export const syncScreens = syncClient
  ? syncViews(
      syncClient,
      () => useMainStore.getState().setPage('settings', 'sync'),
      () => void googleAccountStore.getState().connect(),
    )
  : null;

/** The automatic passes and the toasts that follow the stores; after the start-up's loads. */
function startSync(client: NonNullable<typeof syncClient>) {
  // The last pass runs after the other quit steps wrote their data.
  onPrepareQuit(() => client.quitPass());
  const told = new Set<string>();
  const checkElsewhere = () => {
    const timer = useMainStore.getState().timer;
    for (const computer of runningElsewhere(client.store.getState().state, timer, now(), told)) {
      const title = useMainStore.getState().tasks.find((t) => t.id === timer?.taskId)?.title ?? null;
      useMainStore.getState().showToast(SYNC_TEXTS.elsewhere(title, computer), 'error');
    }
  };
  client.store.subscribe((s, prev) => {
    if (s.state.devices !== prev.state.devices) checkElsewhere();
  });
  useMainStore.subscribe((s, prev) => {
    const t = s.timer;
    const p = prev.timer;
    if (t?.sessionId !== p?.sessionId || t?.taskId !== p?.taskId) {
      client.trigger('timer');
      if (t) checkElsewhere();
    }
    if (s.tasks !== prev.tasks) {
      const before = new Map(prev.tasks.map((task) => [task.id, task.completedAt]));
      if (s.tasks.some((task) => task.completedAt !== null && before.has(task.id) && before.get(task.id) === null))
        client.trigger('completion');
    }
  });
  window.addEventListener('online', () => client.trigger('online'));
  // Signing in or out starts or stops the passes.
  googleAccountStore.subscribe((s, prev) => {
    if (s.status?.connected !== prev.status?.connected) void client.accountChanged().catch(() => undefined);
  });
  void client.start();
}

/** The tray's "Novo to-do": the window comes up with the focus in the to-dos' input. */
const focusTodoInput = () => {
  void invoke('show_main').catch(() => undefined);
  useTodoStore.getState().focusInput();
};

/** The tray's "Recentralizar ilha". */
const recenterIsland = () => void invoke('island_recenter').catch((e: unknown) => console.error('island_recenter:', e));

/**
 * Runs once, before the start-up: the stores register their loads with it, and the window's
 * controller answers the tray and "Sair do Nuvra" from now on, whatever start-up does.
 */
export function startMainWindow(): WindowController {
  if (controller) return controller;
  controller = startWindowController({
    store: useMainStore,
    bridge,
    prepareQuit,
    tray: { timer: timerFeatures, recenterIsland, focusTodoInput },
  });
  // Reachable from the DevTools like the bridge: end-to-end tests and benchmarks drive it.
  (window as unknown as { nuvraStore: typeof useMainStore }).nuvraStore = useMainStore;
  // The timer too, for bench/timer.mjs: it unsubscribes the window's engine from the samples
  // and times engines of its own (an injected clock, a counting data layer) on this store.
  (window as unknown as { nuvraTimer: unknown }).nuvraTimer = {
    engine: timerEngine,
    createTimerEngine,
    data: dataLayer,
  };
  // The reports' figures, for the end-to-end tests and bench/reports.mjs: the same computation
  // through the native sums and through SQL.
  (window as unknown as { nuvraReports: unknown }).nuvraReports = { computeReport, reportDb };
  // The attachments folder, for the end-to-end tests and bench/attachments.mjs.
  (window as unknown as { nuvraFiles: unknown }).nuvraFiles = attachments;
  // The notebook, for the end-to-end tests and bench/notes.mjs.
  (window as unknown as { nuvraNotebook: unknown }).nuvraNotebook = useNotebookStore;
  (window as unknown as { nuvraNoteHtml: unknown }).nuvraNoteHtml = { cleanNoteHtml };
  (window as unknown as { nuvraTodos: unknown }).nuvraTodos = useTodoStore;
  (window as unknown as { nuvraCalendar: unknown }).nuvraCalendar = useCalendarStore;
  // The backups, for the end-to-end tests: the automatic copy without waiting for its hour.
  (window as unknown as { nuvraBackup: unknown }).nuvraBackup = backupOps;
  // Cut, copy and paste on every text field, and no engine menu elsewhere.
  installTextMenu(window, {
    clipboardText: () => invoke('clipboard_text'),
    openUrl: (url) => invoke('open_url', { url }),
    showToast: (text, tone) => useMainStore.getState().showToast(text, tone),
  });
  // First: the timer's recovery runs before the loads, and its stop is the first quit step.
  startTimerEngine();
  setTaskViewSlots({
    useTracked: timerViews.useTracked,
    timer: timerViews.TaskTimer,
    menuEntries: timerViews.menuEntries,
  });
  setFocusDerivation(async () => void (await deriveFocusSettings(focusHost)));
  // The records are forgotten in a write queued behind the task's rows, then the folder goes.
  setTaskFilesRemoval((id) => {
    removeAttachmentFolder(taskFolder(id)).catch((e) => console.error('Ao remover os anexos da tarefa:', e));
  });
  startMainStore();
  startNotebook();
  startRecordings();
  startTodos();
  startCalendar();
  startReminders();
  const stopWaiting = useMainStore.subscribe((state) => {
    if (!state.ready) return;
    stopWaiting();
    startAutoBackups();
    if (syncClient) startSync(syncClient);
    if (isDesktop())
      startIslandCoordinator({
        store: useMainStore,
        engine: timerEngine,
        send: (state) => emitTo('island', 'island-state', state),
        onReady: (handler) => listen('island-ready', handler),
        onAction: (handler) => listen('island-action', handler),
        showMain: () => void invoke('show_main').catch(() => undefined),
        window: {
          show: (show) => invoke('island_show', { show }),
          place: (saved, pinned) => invoke('island_place', { saved, pinned }),
          onMoved: (handler) => listen('island-moved', handler),
        },
      });
    startPieceProgramWatcher(focusHost, (listener) =>
      useMainStore.subscribe((s, prev) => {
        if (s.tasks !== prev.tasks) listener(s.tasks, prev.tasks);
      }),
    );
  });
  return controller;
}

function TimerSection() {
  const settings = useMainStore((s) => s.settings);
  const [waylandOnly, setWaylandOnly] = useState(false);
  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    invoke('focus_status').then(
      (r) => live && setWaylandOnly(!r.windows),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return <TimerFocusSettings host={focusHost} settings={settings} waylandOnly={waylandOnly} />;
}

const backupViews = backupSections({
  ops: backupOps,
  showToast: (text, tone) => useMainStore.getState().showToast(text, tone),
  isDesktop,
});

export const settingsContent: SettingsContent = {
  workflow: workflowSections(useMainStore),
  reminders: [
    createRemindersSection({ store: useMainStore, status: notificationStatus, sendTest: sendTestNotification }),
  ],
  timer: [timerViews.CountingSettings, TimerSection],
  // The browser test mode has no account to connect.
  sync: syncScreens
    ? [GoogleSection, syncScreens.SyncSection, ...backupViews.sync]
    : [SyncAppOnly, ...backupViews.sync],
  data: backupViews.data,
  meetings: meetingsSettingsContent,
  popups: [reportPopupSetting(useMainStore)],
};

/** One task's report: the panel's tab and the pop-up on completion. */
export const reportViews = createReportViews({ store: useMainStore, data: dataLayer, clock: liveClock });

export const panelSlots: PanelSlots = {
  timerBlock: timerViews.TimerBlock,
  sessions: timerViews.Sessions,
  timerEvents: timerViews.TimerEvents,
  report: reportViews.TaskReport,
  linkedNotes: LinkedNotes,
};

const homeSlots = { todos: HomeTodosCard };

export const pages: PageContent = {
  ...cataloguePages(useMainStore),
  home: () => <HomePage store={useMainStore} clock={liveClock} slots={homeSlots} />,
  tasks: TasksPage,
  todos: TodosPage,
  calendar: CalendarPage,
  notes: NotesPage,
  reports: ReportsPage,
};

export { onTaskContextMenu };
