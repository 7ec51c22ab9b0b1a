// Test support: a focus host over a real database (sql.js with the migrations and the
// change-log triggers) that behaves like the main store — memory first, then the SQL on
// the write queue — and records the toasts it was asked to show.

import { createDataLayer, type DataLayer } from '../shared/db/access';
import { sqlJsSource } from './sqljs-for-tests';
import type { ToastAction } from '../main/store/types';
import type { FocusHost, FocusTask, ProgramRef } from '../main/focus/types';

export interface TestToast {
  text: string;
  tone?: 'info' | 'error';
  action?: ToastAction;
}

export interface TestHost extends FocusHost {
  data: DataLayer;
  state: { settings: Record<string, unknown>; tasks: FocusTask[]; programs: ProgramRef[] };
  toasts: TestToast[];
  /** Replaces the task list as the store would, notifying subscribers with the old list. */
  setTasks(tasks: FocusTask[]): void;
  subscribeTasks(listener: (tasks: readonly FocusTask[], previous: readonly FocusTask[]) => void): () => void;
}

export const SEED_PROGRAMS: ProgramRef[] = [
  { name: 'Photoshop', exe: 'Photoshop.exe' },
  { name: 'Illustrator', exe: 'Illustrator.exe' },
  { name: 'Figma', exe: 'Figma.exe' },
  { name: 'Word', exe: 'WINWORD.EXE' },
  { name: 'Chrome', exe: 'chrome.exe' },
];

export function task(id: string, fields: Partial<FocusTask> = {}): FocusTask {
  return { id, programExe: null, countMode: 'all', completedAt: null, pieceProgram: null, ...fields };
}

export async function testHost(initial: Partial<TestHost['state']> = {}): Promise<TestHost> {
  const db = await sqlJsSource();
  const data = createDataLayer({ open: async () => db, deviceId: async () => 'dev-a' });
  await data.getDb();
  const state: TestHost['state'] = { settings: {}, tasks: [], programs: SEED_PROGRAMS, ...initial };
  for (const [key, value] of Object.entries(state.settings)) {
    await data.exec('INSERT INTO settings (key, value) VALUES ($1, $2)', [key, JSON.stringify(value)]);
  }
  const toasts: TestToast[] = [];
  const listeners = new Set<(tasks: readonly FocusTask[], previous: readonly FocusTask[]) => void>();
  const setTasks = (tasks: FocusTask[]) => {
    const previous = state.tasks;
    state.tasks = tasks;
    for (const l of listeners) l(tasks, previous);
  };
  return {
    data,
    db: data,
    state,
    toasts,
    settings: () => state.settings,
    setSetting(key, value) {
      state.settings = { ...state.settings, [key]: value };
      void data.queueWrite(() =>
        data.exec(
          'INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value',
          [key, JSON.stringify(value)],
        ),
      );
    },
    showToast: (text, tone, action) => void toasts.push({ text, tone, action }),
    tasks: () => state.tasks,
    programs: () => state.programs,
    setPieceProgram(id, value) {
      const current = state.tasks.find((t) => t.id === id);
      if (!current || current.pieceProgram === value) return;
      setTasks(state.tasks.map((t) => (t.id === id ? { ...t, pieceProgram: value } : t)));
      void data.queueWrite(() => data.exec('UPDATE tasks SET piece_program = $1 WHERE id = $2', [value, id]));
    },
    setTasks,
    subscribeTasks(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
