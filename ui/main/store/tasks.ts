// Task operations: create, edit, move between columns (with the history the facts come
// from), undo a drag, finish and reopen, duplicate and delete.

import { now } from '../../shared/clock';
import { newId } from '../../shared/db';
import type { StoreContext } from './context';
import { moveToStatus, statusOfKind, topPosition } from './rules';
import { STATUS_CHANGE_INSERT, TASK_INSERT, TASK_UPDATE, statusChangeParams, taskParams } from './rows';
import type { CountMode, MainActions, StatusChange, Task, TaskPatch } from './types';

type TaskActions = Pick<
  MainActions,
  | 'createTask'
  | 'patchTask'
  | 'moveTask'
  | 'undoMove'
  | 'toggleDone'
  | 'setPieceProgram'
  | 'deleteTask'
  | 'duplicateTask'
>;

export const DUPLICATE_SUFFIX = ' (cópia)';

/** Every table that holds rows of a task, in the order a deletion clears them. */
export const TASK_ROW_TABLES = [
  'task_tags',
  'status_changes',
  'time_segments',
  'timer_events',
  'time_sessions',
  'notes',
  'checklist_items',
  'comments',
  'attachments',
  'nb_note_tasks',
] as const;

const unique = (ids: readonly string[]) => [...new Set(ids)];

/** A deadline time only goes with a deadline date, and an empty time is none. */
function tidyDue(task: Task): Task {
  const dueTime = task.dueDate && task.dueTime ? task.dueTime : null;
  return dueTime === task.dueTime ? task : { ...task, dueTime };
}

export function taskActions({
  set,
  get,
  data: { exec, query, runExclusive },
  hooks,
  write,
}: StoreContext): TaskActions {
  const replaceTags = async (task: Task) => {
    await exec('DELETE FROM task_tags WHERE task_id = $1', [task.id]);
    for (const tag of task.tagIds)
      await exec('INSERT OR IGNORE INTO task_tags (task_id, tag_id) VALUES ($1, $2)', [task.id, tag]);
  };

  const replaceTask = (task: Task, change: StatusChange | null) =>
    set((s) => ({
      tasks: s.tasks.map((t) => (t.id === task.id ? task : t)),
      ...(change ? { statusChanges: [...s.statusChanges, change] } : {}),
    }));

  return {
    createTask(fields, options = {}) {
      const s = get();
      if (options.id && s.tasks.some((t) => t.id === options.id)) return options.id;
      const status =
        s.statuses.find((x) => x.id === fields.statusId) ?? statusOfKind(s.statuses, 'todo') ?? s.statuses[0];
      if (!status) return '';
      const at = now();
      const defaultMode: CountMode = s.settings['timer.defaultMode'] === 'focus' ? 'focus' : 'all';
      const countMode: CountMode = fields.countMode ?? (fields.programExe ? 'program' : defaultMode);
      const id = options.id ?? newId();
      const task = tidyDue({
        id,
        title: (fields.title ?? '').trim(),
        typeId: fields.typeId ?? null,
        clientId: fields.clientId ?? null,
        projectId: fields.projectId ?? null,
        statusId: status.id,
        position: topPosition(s.tasks, status.id),
        priority: fields.priority ?? 1,
        programExe: fields.programExe ?? null,
        countMode,
        dueDate: fields.dueDate ?? null,
        dueTime: fields.dueTime ?? null,
        estimateMin: fields.estimateMin ?? null,
        tagIds: unique(fields.tagIds ?? []),
        createdAt: at,
        updatedAt: at,
        firstStartedAt: null,
        completedAt: status.kind === 'done' ? at : null,
        archivedAt: null,
        source: null,
        externalId: null,
        recurrenceId: options.recurrenceId ?? null,
        pieceProgram: null,
      });
      const change: StatusChange = {
        // Derived ids make the same occurrence created on two computers one row.
        id: options.id ? `${options.id}-c0` : newId(),
        taskId: id,
        fromStatusId: null,
        toStatusId: status.id,
        fromKind: null,
        toKind: status.kind,
        isRework: false,
        changedAt: at,
      };
      set((st) => ({ tasks: [task, ...st.tasks], statusChanges: [...st.statusChanges, change] }));
      write(async () => {
        if (options.id && (await query('SELECT 1 AS found FROM tasks WHERE id = $1', [id])).length) return;
        await exec(TASK_INSERT, taskParams(task));
        for (const tag of task.tagIds)
          await exec('INSERT OR IGNORE INTO task_tags (task_id, tag_id) VALUES ($1, $2)', [id, tag]);
        await exec(STATUS_CHANGE_INSERT, statusChangeParams(change));
      });
      return id;
    },

    patchTask(id, given) {
      const s = get();
      const old = s.tasks.find((t) => t.id === id);
      if (!old) return;
      // A key present with `undefined` means "not changed", never "cleared".
      const patch = Object.fromEntries(Object.entries(given).filter(([, v]) => v !== undefined)) as TaskPatch;
      const at = now();
      let task: Task = { ...old, ...patch, id, createdAt: old.createdAt, statusId: old.statusId, updatedAt: at };
      if (patch.title !== undefined) task.title = (patch.title ?? '').trim() || old.title;
      if (patch.tagIds) task.tagIds = unique(patch.tagIds);
      task = tidyDue(task);
      let change: StatusChange | null = null;
      if (patch.statusId !== undefined) {
        const move = moveToStatus(task, patch.statusId, s.statuses, s.tasks, at, newId());
        if (move) {
          task = move.task;
          change = move.change;
        }
      }
      replaceTask(task, change);
      write(async () => {
        await exec(TASK_UPDATE, taskParams(task));
        if (patch.tagIds) await replaceTags(task);
        if (change) await exec(STATUS_CHANGE_INSERT, statusChangeParams(change));
      });
    },

    moveTask(id, statusId, position) {
      const s = get();
      const old = s.tasks.find((t) => t.id === id);
      if (!old || !s.statuses.some((x) => x.id === statusId)) return null;
      const at = now();
      const move = moveToStatus(old, statusId, s.statuses, s.tasks, at, newId());
      const change = move?.change ?? null;
      const task: Task = { ...(move?.task ?? old), statusId, position, updatedAt: at };
      replaceTask(task, change);
      write(async () => {
        await exec(TASK_UPDATE, taskParams(task));
        if (change) await exec(STATUS_CHANGE_INSERT, statusChangeParams(change));
      });
      return {
        taskId: id,
        statusId: old.statusId,
        position: old.position,
        completedAt: old.completedAt,
        updatedAt: old.updatedAt,
        statusChangeId: change?.id ?? null,
      };
    },

    undoMove(record) {
      const s = get();
      const old = s.tasks.find((t) => t.id === record.taskId);
      // A column deleted since the drag cannot take the task back.
      if (!old || !s.statuses.some((x) => x.id === record.statusId)) return;
      const task: Task = {
        ...old,
        statusId: record.statusId,
        position: record.position,
        completedAt: record.completedAt,
        updatedAt: record.updatedAt,
      };
      set((st) => ({
        tasks: st.tasks.map((t) => (t.id === task.id ? task : t)),
        statusChanges: record.statusChangeId
          ? st.statusChanges.filter((c) => c.id !== record.statusChangeId)
          : st.statusChanges,
      }));
      write(async () => {
        await exec(TASK_UPDATE, taskParams(task));
        if (record.statusChangeId) await exec('DELETE FROM status_changes WHERE id = $1', [record.statusChangeId]);
      });
    },

    toggleDone(id) {
      const s = get();
      const task = s.tasks.find((t) => t.id === id);
      if (!task) return null;
      const kind = s.statuses.find((x) => x.id === task.statusId)?.kind;
      const toTop = (statusId: string) => get().moveTask(id, statusId, topPosition(s.tasks, statusId, id));
      if (kind !== 'done') {
        const done = statusOfKind(s.statuses, 'done');
        return done ? toTop(done.id) : null;
      }
      let cameFrom: string | null = null;
      for (let i = s.statusChanges.length - 1; i >= 0; i--) {
        const c = s.statusChanges[i]!;
        if (c.taskId === id && c.toKind === 'done') {
          cameFrom = c.fromStatusId;
          break;
        }
      }
      const back = s.statuses.some((x) => x.id === cameFrom)
        ? cameFrom
        : (statusOfKind(s.statuses, 'todo')?.id ?? null);
      return back ? toTop(back) : null;
    },

    setPieceProgram(id, exe) {
      const task = get().tasks.find((t) => t.id === id);
      if (!task || task.pieceProgram === exe) return;
      replaceTask({ ...task, pieceProgram: exe }, null);
      write(() => exec('UPDATE tasks SET piece_program = $2 WHERE id = $1', [id, exe]));
    },

    deleteTask(id) {
      const s = get();
      if (!s.tasks.some((t) => t.id === id)) return;
      const checklistStats = { ...s.checklistStats };
      delete checklistStats[id];
      // Memory first: closing the panel flushes its pending note before the rows go.
      set({
        tasks: s.tasks.filter((t) => t.id !== id),
        statusChanges: s.statusChanges.filter((c) => c.taskId !== id),
        sessions: s.sessions.filter((x) => x.taskId !== id),
        checklistStats,
        ...(s.openTaskId === id ? { openTaskId: null, newTaskDefaults: {}, newTaskOnCreated: null } : {}),
      });
      write(async () => {
        await exec('DELETE FROM window_events WHERE session_id IN (SELECT id FROM time_sessions WHERE task_id = $1)', [
          id,
        ]);
        for (const table of TASK_ROW_TABLES) await exec(`DELETE FROM ${table} WHERE task_id = $1`, [id]);
        await exec('DELETE FROM tasks WHERE id = $1', [id]);
      });
      // The files go once the rows are written, ahead of any later write.
      runExclusive(async () => hooks.removeTaskFiles(id)).catch((e) =>
        console.error('Ao remover os anexos da tarefa:', e),
      );
    },

    duplicateTask(id) {
      const source = get().tasks.find((t) => t.id === id);
      if (!source) return null;
      const copyId = get().createTask({
        title: `${source.title}${DUPLICATE_SUFFIX}`,
        typeId: source.typeId,
        clientId: source.clientId,
        projectId: source.projectId,
        statusId: source.statusId,
        priority: source.priority,
        programExe: source.programExe,
        countMode: source.countMode,
        dueDate: source.dueDate,
        dueTime: source.dueTime,
        estimateMin: source.estimateMin,
        tagIds: source.tagIds,
      });
      if (!copyId) return null;
      get().moveTask(copyId, source.statusId, source.position - 0.5);
      const at = now();
      write(async () => {
        // Read inside the queue so that checklist edits made just before are copied too.
        const items = await query<{ text: string; position: number; group_name: string | null }>(
          'SELECT text, position, group_name FROM checklist_items WHERE task_id = $1 ORDER BY position',
          [id],
        );
        for (const item of items)
          await exec(
            'INSERT INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES ($1, $2, $3, 0, $4, $5, $6)',
            [newId(), copyId, item.text, item.position, at, item.group_name],
          );
        if (items.length && get().tasks.some((t) => t.id === copyId))
          set((st) => ({ checklistStats: { ...st.checklistStats, [copyId]: { done: 0, total: items.length } } }));
      });
      get().showToast('Tarefa duplicada');
      return copyId;
    },
  };
}
