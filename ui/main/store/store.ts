// The main store: every operation changes memory first, so the screen follows at once, and
// then queues the SQL that makes the database agree.

import { create } from 'zustand';

import type { Row } from '../../shared/db';
import { errorMessage } from '../../shared/errors';
import { catalogueActions } from './catalogue';
import { noHooks, type StoreContext, type StoreData, type StoreHooks } from './context';
import { sortByName } from './names';
import { recurrenceActions } from './recurrences';
import {
  toClient,
  toProgram,
  toProject,
  toRecurrence,
  toSession,
  toSettings,
  toStatus,
  toStatusChange,
  toTag,
  toTask,
  toType,
} from './rows';
import { taskActions } from './tasks';
import type { MainState, MainStore, Recurrence, SettingsTab } from './types';

export const SETTINGS_TABS: readonly SettingsTab[] = [
  'general',
  'appearance',
  'workflow',
  'reminders',
  'timer',
  'island',
  'meetings',
  'sync',
  'data',
  'popups',
  'shortcuts',
  'about',
];

export const TOAST_MS = 3_500;
export const TOAST_WITH_ACTION_MS = 6_000;

export const initialState = (): MainState => ({
  ready: false,
  loadError: null,
  dbKind: null,
  page: 'home',
  settingsTab: 'general',
  settingsAnchor: null,
  openTaskId: null,
  newTaskDefaults: {},
  newTaskOnCreated: null,
  toast: null,
  clients: [],
  projects: [],
  statuses: [],
  types: [],
  programs: [],
  tags: [],
  tasks: [],
  statusChanges: [],
  sessions: [],
  checklistStats: {},
  recurrences: [],
  timer: null,
  settings: {},
});

/**
 * Reads everything the main window keeps in memory, all queries at once. bench/db.mjs times
 * these same statements: keep the two in step.
 */
async function readAll({ query }: Pick<StoreData, 'query'>) {
  const [
    clients,
    projects,
    statuses,
    types,
    programs,
    tags,
    tasks,
    taskTags,
    statusChanges,
    settings,
    sessions,
    checklist,
    recurrences,
  ] = await Promise.all([
    query('SELECT * FROM clients ORDER BY name COLLATE NOCASE'),
    query('SELECT * FROM projects ORDER BY name COLLATE NOCASE'),
    query('SELECT * FROM statuses ORDER BY position'),
    query('SELECT * FROM task_types ORDER BY position, name'),
    query('SELECT * FROM programs ORDER BY position, name'),
    query('SELECT * FROM tags ORDER BY name COLLATE NOCASE'),
    // Newest first, as creation puts them.
    query('SELECT * FROM tasks ORDER BY created_at DESC, rowid DESC'),
    query('SELECT task_id, tag_id FROM task_tags ORDER BY rowid'),
    // Rows of the same instant stay in the order they were written.
    query('SELECT * FROM status_changes ORDER BY changed_at, rowid'),
    query('SELECT key, value FROM settings'),
    query('SELECT * FROM time_sessions WHERE ended_at IS NOT NULL ORDER BY started_at'),
    query('SELECT task_id, COUNT(*) AS total, COALESCE(SUM(done), 0) AS done FROM checklist_items GROUP BY task_id'),
    query('SELECT * FROM recurrences ORDER BY created_at'),
  ]);

  const tagsByTask = new Map<string, string[]>();
  for (const r of taskTags) {
    const taskId = String(r.task_id);
    const list = tagsByTask.get(taskId);
    if (list) list.push(String(r.tag_id));
    else tagsByTask.set(taskId, [String(r.tag_id)]);
  }
  const checklistStats: MainState['checklistStats'] = {};
  for (const r of checklist as Row[])
    checklistStats[String(r.task_id)] = { done: Number(r.done) || 0, total: Number(r.total) || 0 };

  return {
    // The database sorts without regard to case only; the lists keep Portuguese order.
    clients: sortByName(clients.map(toClient)),
    projects: sortByName(projects.map(toProject)),
    statuses: statuses.map(toStatus),
    types: types.map(toType),
    programs: programs.map(toProgram),
    tags: sortByName(tags.map(toTag)),
    tasks: tasks.map((r) => toTask(r, tagsByTask.get(String(r.id)) ?? [])),
    statusChanges: statusChanges.map(toStatusChange),
    settings: toSettings(settings),
    sessions: sessions.map(toSession),
    checklistStats,
    recurrences: recurrences.map(toRecurrence).filter((r): r is Recurrence => r !== null),
  };
}

/** A main store on a data layer; the document's own is `useMainStore`. */
export function createMainStore(data: StoreData, hooks: StoreHooks = noHooks()) {
  return create<MainStore>()((set, get) => {
    const context: StoreContext = {
      set,
      get,
      data,
      hooks,
      write: (job) => void data.queueWrite(job),
    };
    let toastSeq = 0;
    let toastTimer: ReturnType<typeof setTimeout> | undefined;

    return {
      ...initialState(),

      async load() {
        try {
          const db = await data.getDb();
          const loaded = await readAll(data);
          set({ ...loaded, ready: true, loadError: null, dbKind: db.kind });
        } catch (e) {
          set({ ready: false, loadError: errorMessage(e) });
          throw e;
        }
        const { settings } = get();
        if (!Array.isArray(settings['focus.apps'])) {
          try {
            await hooks.deriveFocus(settings);
          } catch (e) {
            // The built-in focus lists still apply; the next start derives them again.
            console.error('Ao preparar as listas de foco:', e);
          }
        }
      },

      setPage(page, tab) {
        // "section#id": the section, opened at the element with that id.
        const [section, anchor] = (tab ?? '').split('#', 2);
        const settingsTab = SETTINGS_TABS.includes(section as SettingsTab) ? (section as SettingsTab) : 'general';
        set({ page, settingsTab, settingsAnchor: anchor || null });
      },

      ...catalogueActions(context),
      ...taskActions(context),
      ...recurrenceActions(context),

      setChecklistStats(taskId, stats) {
        set((s) => {
          const checklistStats = { ...s.checklistStats };
          if (stats && stats.total > 0) checklistStats[taskId] = stats;
          else delete checklistStats[taskId];
          return { checklistStats };
        });
      },

      openTask(id) {
        set({ openTaskId: id, newTaskDefaults: {}, newTaskOnCreated: null });
      },
      newTask(defaults = {}, onCreated = null) {
        set({ openTaskId: 'new', newTaskDefaults: defaults, newTaskOnCreated: onCreated });
      },
      closeTask() {
        set({ openTaskId: null, newTaskDefaults: {}, newTaskOnCreated: null });
      },

      showToast(text, tone = 'info', action) {
        const id = ++toastSeq;
        set({ toast: action ? { id, text, tone, action } : { id, text, tone } });
        clearTimeout(toastTimer);
        toastTimer = setTimeout(
          () => {
            if (get().toast?.id === id) set({ toast: null });
          },
          action ? TOAST_WITH_ACTION_MS : TOAST_MS,
        );
      },
      dismissToast() {
        clearTimeout(toastTimer);
        set({ toast: null });
      },
    };
  });
}

export type MainStoreApi = ReturnType<typeof createMainStore>;
