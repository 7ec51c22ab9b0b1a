// The page's side of replication: the native engine's state for display, its requests (write
// the editors' pending saves, reload what a pass changed) and the automatic passes.

import { createStore, type StoreApi } from 'zustand/vanilla';

import type { SyncState } from '../../shared/bridge-names';

export type SyncMode = 'merge' | 'drive' | 'local';
export type ReloadableStore = 'main' | 'notebook' | 'recordings' | 'todos' | 'calendar';

const MAIN_TABLES = new Set([
  'clients',
  'projects',
  'statuses',
  'task_types',
  'programs',
  'tags',
  'tasks',
  'task_tags',
  'status_changes',
  'time_sessions',
  'recurrences',
  'settings',
  'checklist_items',
]);
const NOTEBOOK_TABLES = new Set(['nb_folders', 'nb_notes', 'nb_note_tasks']);

/**
 * The stores holding the changed tables, in the order they reload. The recordings hang off
 * the notebook's notes, so any notebook change reloads them too.
 */
export function storesFor(tables: readonly string[]): ReloadableStore[] {
  const has = (set: Set<string>) => tables.some((t) => set.has(t));
  const out: ReloadableStore[] = [];
  if (has(MAIN_TABLES)) out.push('main');
  if (has(NOTEBOOK_TABLES)) out.push('notebook');
  if (tables.includes('nb_recordings') || has(NOTEBOOK_TABLES)) out.push('recordings');
  if (tables.includes('todos')) out.push('todos');
  if (tables.includes('events') || tables.includes('day_notes')) out.push('calendar');
  return out;
}

/** How long after each kind of local change a pass runs; bursts collapse into one. */
export const TRIGGER_DELAY_MS = { online: 2000, timer: 10000, completion: 4000, deviceName: 2000 } as const;
export type SyncTrigger = keyof typeof TRIGGER_DELAY_MS;

export interface SyncPort {
  init(device: string): Promise<SyncState>;
  accountChanged(): Promise<SyncState>;
  syncNow(): Promise<void>;
  choose(mode: SyncMode): Promise<void>;
  deviceName(): Promise<string>;
  setDeviceName(name: string): Promise<void>;
  quitPass(): Promise<boolean>;
  flushDone(): Promise<void>;
  onState(handler: (state: SyncState) => void): () => void;
  onChanged(handler: (payload: { tables: string[] }) => void): () => void;
  onFlush(handler: () => void): () => void;
}

export interface SyncDeps {
  port: SyncPort;
  deviceId(): Promise<string>;
  /** Writes the notebook's and the calendar's debounced saves now. */
  flushEditors(): void;
  reload: Record<ReloadableStore, () => Promise<void>>;
  log?: (message: string, error: unknown) => void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export const OFF_STATE: SyncState = {
  configured: false,
  status: 'off',
  progress: null,
  lastSync: 0,
  lastError: '',
  pending: 0,
  pendingFiles: 0,
  devices: [],
  choice: null,
};

export interface SyncClientState {
  state: SyncState;
  /** Set once the engine was started (the end of start-up). */
  started: boolean;
}

export interface SyncClient {
  store: StoreApi<SyncClientState>;
  /** The end of start-up: listens to the engine and starts it. */
  start(): Promise<void>;
  /** A local change that wants a pass soon; ignored while replication is off. */
  trigger(kind: SyncTrigger): void;
  syncNow(): Promise<void>;
  choose(mode: SyncMode): Promise<void>;
  accountChanged(): Promise<void>;
  setDeviceName(name: string): Promise<void>;
  deviceName(): Promise<string>;
  /** The last pass before quitting (the engine limits it to 15 s). */
  quitPass(): Promise<void>;
  stop(): void;
}

export function createSyncClient(deps: SyncDeps): SyncClient {
  const store = createStore<SyncClientState>(() => ({ state: OFF_STATE, started: false }));
  const log = deps.log ?? ((message, error) => console.error(message, error));
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const unlisten: Array<() => void> = [];
  let timer: unknown = null;
  const set = (state: SyncState) => store.setState({ state });

  const reloadTables = async (tables: string[]) => {
    for (const name of storesFor(tables)) {
      try {
        await deps.reload[name]();
      } catch (e) {
        log(`sync: não recarregou ${name}`, e);
      }
    }
  };

  const client: SyncClient = {
    store,
    async start() {
      if (store.getState().started) return;
      store.setState({ started: true });
      unlisten.push(
        deps.port.onState(set),
        deps.port.onChanged(({ tables }) => void reloadTables(tables)),
        // The engine waits for this answer (a few seconds at most) before it reads the log.
        deps.port.onFlush(() => {
          try {
            deps.flushEditors();
          } catch (e) {
            log('sync: não gravou as edições pendentes', e);
          }
          deps.port.flushDone().catch((e: unknown) => log('sync_flush_done', e));
        }),
      );
      try {
        set(await deps.port.init(await deps.deviceId()));
      } catch (e) {
        log('sync_init', e);
      }
    },
    trigger(kind) {
      if (!store.getState().started || store.getState().state.status === 'off') return;
      if (timer !== null) clearTimer(timer);
      timer = setTimer(() => {
        timer = null;
        void client.syncNow();
      }, TRIGGER_DELAY_MS[kind]);
    },
    async syncNow() {
      if (store.getState().state.status === 'off') return;
      await deps.port.syncNow().catch((e: unknown) => log('sync_now', e));
    },
    async choose(mode) {
      await deps.port.choose(mode);
    },
    async accountChanged() {
      set(await deps.port.accountChanged());
    },
    async setDeviceName(name) {
      await deps.port.setDeviceName(name);
    },
    deviceName: () => deps.port.deviceName(),
    async quitPass() {
      if (timer !== null) clearTimer(timer);
      timer = null;
      if (store.getState().state.status === 'off') return;
      await deps.port.quitPass().catch((e: unknown) => log('sync_quit_pass', e));
    },
    stop() {
      if (timer !== null) clearTimer(timer);
      timer = null;
      unlisten.splice(0).forEach((u) => u());
    },
  };
  return client;
}

const ELSEWHERE_WINDOW_MS = 10 * 60_000;

/**
 * The other computers whose timer runs the same task as this one's (their manifest younger
 * than 10 minutes), each told once per computer and timer session: `told` remembers.
 */
export function runningElsewhere(
  state: SyncState,
  running: { taskId: string; sessionId: string } | null,
  nowMs: number,
  told: Set<string>,
): string[] {
  if (!running) return [];
  const names: string[] = [];
  for (const d of state.devices) {
    if (d.self || d.runningTaskId !== running.taskId || nowMs - d.lastSync >= ELSEWHERE_WINDOW_MS) continue;
    const key = `${d.id}\u0000${running.sessionId}`;
    if (told.has(key)) continue;
    told.add(key);
    names.push(d.name);
  }
  return names;
}
