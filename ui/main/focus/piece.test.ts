import { describe, expect, it, vi } from 'vitest';

import { pieceProgram, startPieceProgramWatcher } from './piece';
import { task, testHost, type TestHost } from '../../test/focus-host';
import type { FocusTask } from './types';

const MIN = 60_000;
let seq = 0;

async function window(
  host: TestHost,
  session: string,
  taskId: string,
  label: string,
  minutes: number,
  exe: string,
  category: string | null,
) {
  const start = ++seq * 10 * MIN;
  await host.data.exec(
    'INSERT OR IGNORE INTO time_sessions (id, task_id, started_at, ended_at) VALUES ($1, $2, $3, $3)',
    [session, taskId, start],
  );
  await host.data.exec(
    `INSERT INTO window_events (id, session_id, exe, label, category, app_id, started_at, ended_at)
     VALUES ($1, $2, $3, $4, $5, '', $6, $7)`,
    [`w${seq}`, session, exe, label, category, start, start + minutes * MIN],
  );
}

async function manual(host: TestHost, taskId: string, program: string | null, activeMin: number, supportMin = 0) {
  await host.data.exec(
    `INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, end_reason, source, program)
     VALUES ($1, $2, $3, $3, $4, $5, 'manual', 'manual', $6)`,
    [`m${++seq}`, taskId, seq, activeMin * MIN, supportMin * MIN, program],
  );
}

describe('pieceProgram', () => {
  it.each<{ name: string; task: Partial<FocusTask>; expected: string }>([
    {
      name: 'a program task: its display name',
      task: { countMode: 'program', programExe: 'photoshop.exe' },
      expected: 'Photoshop',
    },
    {
      name: 'a program task with a Linux program',
      task: { countMode: 'program', programExe: 'krita' },
      expected: 'krita',
    },
  ])('$name', async ({ task: fields, expected }) => {
    const host = await testHost();
    expect(await pieceProgram(host, task('t1', fields))).toBe(expected);
  });

  it('otherwise the design or main label with most time, manual entries included', async () => {
    const host = await testHost();
    await window(host, 's1', 't1', 'Photoshop', 20, 'Photoshop.exe', 'design');
    await window(host, 's1', 't1', 'Google Docs', 60, 'chrome.exe', 'docs');
    await window(host, 's2', 't1', 'Illustrator', 10, 'Illustrator.exe', 'design');
    await window(host, 's2', 't1', 'YouTube', 90, 'chrome.exe', '');
    await window(host, 's3', 't2', 'Illustrator', 90, 'Illustrator.exe', 'design'); // another task
    const t1 = task('t1', { countMode: 'focus' });
    expect(await pieceProgram(host, t1)).toBe('Photoshop');

    // Manual time joins the label case-insensitively and can tip the balance.
    await manual(host, 't1', 'illustrator', 8, 4);
    await manual(host, 't1', null, 100);
    expect(await pieceProgram(host, t1)).toBe('Illustrator');

    // A manual program no window carried is an entry of its own.
    await manual(host, 't1', 'Procreate', 40);
    await manual(host, 't1', ' procreate ', 1);
    expect(await pieceProgram(host, t1)).toBe('Procreate');
  });

  it('old rows in the task program count as main; nothing counted gives the empty text', async () => {
    const host = await testHost();
    await window(host, 's1', 't1', 'krita', 5, 'krita', null);
    await window(host, 's1', 't1', 'Blog', 50, 'firefox', '');
    expect(await pieceProgram(host, task('t1', { countMode: 'focus', programExe: 'KRITA' }))).toBe('krita');
    expect(await pieceProgram(host, task('t1', { countMode: 'focus' }))).toBe('');
  });
});

describe('piece program watcher', () => {
  async function setup(tasks: FocusTask[]) {
    const host = await testHost({ tasks });
    for (const t of tasks) {
      await host.data.exec(
        "INSERT INTO tasks (id, title, status_id, created_at, updated_at, piece_program) VALUES ($1, 'x', 'st-todo', 1, 1, $2)",
        [t.id, t.pieceProgram],
      );
      await window(host, `s-${t.id}`, t.id, 'Photoshop', 5, 'Photoshop.exe', 'design');
    }
    const stored = async (id: string) =>
      (await host.data.query<{ p: string | null }>('SELECT piece_program AS p FROM tasks WHERE id = $1', [id]))[0]!.p;
    const piece = (id: string) => host.tasks().find((t) => t.id === id)!.pieceProgram;
    const patch = (id: string, fields: Partial<FocusTask>) =>
      host.setTasks(host.tasks().map((t) => (t.id === id ? { ...t, ...fields } : t)));
    return { host, stored, piece, patch };
  }

  it('fills completed tasks without a value at start, one after another', async () => {
    const { host, stored, piece } = await setup([
      task('a', { completedAt: 5 }),
      task('b', { completedAt: 5, countMode: 'program', programExe: 'Figma.exe' }),
      task('c', { completedAt: 5, pieceProgram: 'Já calculado' }),
      task('d'),
    ]);
    const stop = startPieceProgramWatcher(host, host.subscribeTasks);
    await vi.waitFor(async () => expect(await stored('b')).toBe('Figma'));
    expect([piece('a'), piece('b'), piece('c'), piece('d')]).toEqual(['Photoshop', 'Figma', 'Já calculado', null]);
    expect(await stored('a')).toBe('Photoshop');
    stop();
  });

  it('computes on completion once the writes of that moment landed, and clears on reopening', async () => {
    const { host, stored, piece, patch } = await setup([
      task('a'),
      task('b', { completedAt: 5, pieceProgram: 'Photoshop' }),
    ]);
    const stop = startPieceProgramWatcher(host, host.subscribeTasks);

    // The timer's last window row is still on the queue when the task is completed.
    void host.data.queueWrite(async () => {
      await new Promise((r) => setTimeout(r, 10));
      await window(host, 's-a', 'a', 'Illustrator', 30, 'Illustrator.exe', 'design');
    });
    patch('a', { completedAt: 10 });
    patch('b', { completedAt: null });
    await vi.waitFor(() => expect(piece('a')).toBe('Illustrator'));
    expect(piece('b')).toBeNull();
    await host.data.whenWritesDone();
    expect([await stored('a'), await stored('b')]).toEqual(['Illustrator', null]);

    // Reopened before the value was computed: nothing is stored.
    void host.data.queueWrite(() => new Promise((r) => setTimeout(r, 10)));
    patch('b', { completedAt: 20 });
    patch('b', { completedAt: null });
    await new Promise((r) => setTimeout(r, 40));
    expect(piece('b')).toBeNull();

    // After stopping, completions are left alone.
    stop();
    patch('b', { completedAt: 30 });
    await new Promise((r) => setTimeout(r, 20));
    expect(piece('b')).toBeNull();
  });

  it('a failed read leaves the value unset', async () => {
    const { host, piece } = await setup([task('a', { completedAt: 5 })]);
    const broken = { ...host, db: { ...host.db, query: () => Promise.reject(new Error('disco cheio')) } };
    const stop = startPieceProgramWatcher(broken, host.subscribeTasks);
    await new Promise((r) => setTimeout(r, 20));
    expect(piece('a')).toBeNull();
    stop();
  });
});
