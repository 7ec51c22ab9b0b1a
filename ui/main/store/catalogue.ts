// Clients, projects, board columns, task types, tags, programs and settings. Removing a
// catalogue entry first clears or moves what refers to it: the desktop database enforces
// its foreign keys, and replication applies the same order on the other computers.

import { now } from '../../shared/clock';
import { newId } from '../../shared/db';
import { nextFreeColor } from '../../shared/palette';
import type { StoreContext } from './context';
import { foldName, sortByName, tidyName } from './names';
import { moveToStatus, renumber } from './rules';
import { SETTING_UPSERT, STATUS_CHANGE_INSERT, TASK_UPDATE, statusChangeParams, taskParams } from './rows';
import type { MainActions, Status, StatusChange, Task } from './types';

type CatalogueActions = Pick<
  MainActions,
  | 'addClient'
  | 'updateClient'
  | 'deleteClient'
  | 'addProject'
  | 'updateProject'
  | 'deleteProject'
  | 'updateStatus'
  | 'moveStatus'
  | 'addStatus'
  | 'setStatusKind'
  | 'deleteStatus'
  | 'saveType'
  | 'reorderTypes'
  | 'ensureType'
  | 'deleteType'
  | 'saveTag'
  | 'ensureTag'
  | 'deleteTag'
  | 'saveProgram'
  | 'deleteProgram'
  | 'setSetting'
>;

export const NEW_STATUS_NAME = 'Nova coluna';

export function catalogueActions({ set, get, data: { exec }, write }: StoreContext): CatalogueActions {
  const writePositions = (table: 'statuses' | 'task_types', list: readonly { id: string; position: number }[]) =>
    write(async () => {
      for (const item of list) await exec(`UPDATE ${table} SET position = $2 WHERE id = $1`, [item.id, item.position]);
    });
  const upsertSetting = (key: string, value: unknown) =>
    exec(SETTING_UPSERT, [key, JSON.stringify(value === undefined ? null : value)]);

  return {
    addClient(name, color) {
      const client = { id: newId(), name: name.trim(), color, archived: false, createdAt: now() };
      set((s) => ({ clients: sortByName([...s.clients, client]) }));
      write(() =>
        exec('INSERT INTO clients (id, name, color, archived, created_at) VALUES ($1, $2, $3, $4, $5)', [
          client.id,
          client.name,
          client.color,
          client.archived,
          client.createdAt,
        ]),
      );
      return client.id;
    },

    updateClient(id, patch) {
      const old = get().clients.find((c) => c.id === id);
      if (!old) return;
      const client = { ...old, ...patch, id };
      if (patch.name !== undefined) client.name = patch.name.trim();
      set((s) => ({ clients: sortByName(s.clients.map((c) => (c.id === id ? client : c))) }));
      write(() =>
        exec('UPDATE clients SET name = $2, color = $3, archived = $4 WHERE id = $1', [
          id,
          client.name,
          client.color,
          client.archived,
        ]),
      );
    },

    deleteClient(id) {
      if (!get().clients.some((c) => c.id === id)) return;
      const at = now();
      set((s) => ({
        clients: s.clients.filter((c) => c.id !== id),
        projects: s.projects.map((p) => (p.clientId === id ? { ...p, clientId: null } : p)),
        tasks: s.tasks.map((t) => (t.clientId === id ? { ...t, clientId: null, updatedAt: at } : t)),
      }));
      write(async () => {
        await exec('UPDATE tasks SET client_id = NULL, updated_at = $2 WHERE client_id = $1', [id, at]);
        await exec('UPDATE projects SET client_id = NULL WHERE client_id = $1', [id]);
        await exec('DELETE FROM clients WHERE id = $1', [id]);
      });
    },

    addProject({ name, clientId, color }) {
      const project = { id: newId(), name: name.trim(), clientId, color, status: 'open' as const, createdAt: now() };
      set((s) => ({ projects: sortByName([...s.projects, project]) }));
      write(() =>
        exec('INSERT INTO projects (id, name, client_id, color, status, created_at) VALUES ($1, $2, $3, $4, $5, $6)', [
          project.id,
          project.name,
          project.clientId,
          project.color,
          project.status,
          project.createdAt,
        ]),
      );
      return project.id;
    },

    updateProject(id, patch) {
      const old = get().projects.find((p) => p.id === id);
      if (!old) return;
      const project = { ...old, ...patch, id };
      if (patch.name !== undefined) project.name = patch.name.trim();
      set((s) => ({ projects: sortByName(s.projects.map((p) => (p.id === id ? project : p))) }));
      write(() =>
        exec('UPDATE projects SET name = $2, client_id = $3, color = $4, status = $5 WHERE id = $1', [
          id,
          project.name,
          project.clientId,
          project.color,
          project.status,
        ]),
      );
    },

    deleteProject(id) {
      if (!get().projects.some((p) => p.id === id)) return;
      const at = now();
      set((s) => ({
        projects: s.projects.filter((p) => p.id !== id),
        tasks: s.tasks.map((t) => (t.projectId === id ? { ...t, projectId: null, updatedAt: at } : t)),
      }));
      write(async () => {
        await exec('UPDATE tasks SET project_id = NULL, updated_at = $2 WHERE project_id = $1', [id, at]);
        await exec('DELETE FROM projects WHERE id = $1', [id]);
      });
    },

    updateStatus(id, patch) {
      const old = get().statuses.find((s) => s.id === id);
      if (!old) return;
      const status = { ...old, ...patch };
      if (patch.name !== undefined) status.name = patch.name.trim();
      set((s) => ({ statuses: s.statuses.map((x) => (x.id === id ? status : x)) }));
      write(() => exec('UPDATE statuses SET name = $2, color = $3 WHERE id = $1', [id, status.name, status.color]));
    },

    moveStatus(id, delta) {
      const list = [...get().statuses];
      const from = list.findIndex((s) => s.id === id);
      const to = from + Math.trunc(delta);
      if (from < 0 || to === from || to < 0 || to >= list.length) return;
      [list[from], list[to]] = [list[to]!, list[from]!];
      const statuses = renumber(list);
      set({ statuses });
      writePositions('statuses', statuses);
    },

    addStatus(afterId) {
      const list = [...get().statuses];
      const index = list.findIndex((s) => s.id === afterId);
      const after = list[index];
      if (!after) return null;
      const status: Status = {
        id: newId(),
        name: NEW_STATUS_NAME,
        color: after.color,
        position: index + 1,
        kind: after.kind,
        custom: true,
      };
      list.splice(index + 1, 0, status);
      const statuses = renumber(list);
      set({ statuses });
      write(() =>
        exec('INSERT INTO statuses (id, name, color, position, kind) VALUES ($1, $2, $3, $4, $5)', [
          status.id,
          status.name,
          status.color,
          status.position,
          status.kind,
        ]),
      );
      writePositions('statuses', statuses);
      return status.id;
    },

    setStatusKind(id, kind) {
      const s = get();
      const status = s.statuses.find((x) => x.id === id);
      if (!status?.custom || status.kind === kind) return;
      const at = now();
      const changed: Task[] = [];
      const tasks = s.tasks.map((t) => {
        if (t.statusId !== id) return t;
        const completedAt = kind === 'done' ? (t.completedAt ?? at) : null;
        if (completedAt === t.completedAt) return t;
        const task = { ...t, completedAt, updatedAt: at };
        changed.push(task);
        return task;
      });
      set({ statuses: s.statuses.map((x) => (x.id === id ? { ...x, kind } : x)), tasks });
      write(async () => {
        await exec('UPDATE statuses SET kind = $2 WHERE id = $1', [id, kind]);
        for (const task of changed) await exec(TASK_UPDATE, taskParams(task));
      });
    },

    deleteStatus(id, targetId) {
      const s = get();
      const status = s.statuses.find((x) => x.id === id);
      if (!status?.custom || targetId === id || !s.statuses.some((x) => x.id === targetId)) return;
      const at = now();
      // Highest first: each lands on top of the ones moved before it, so the column keeps
      // its order above the tasks already in the target.
      const leaving = s.tasks.filter((t) => t.statusId === id).sort((a, b) => b.position - a.position);
      let tasks = s.tasks;
      const moved: Task[] = [];
      const changes: StatusChange[] = [];
      for (const task of leaving) {
        const move = moveToStatus(task, targetId, s.statuses, tasks, at, newId());
        if (!move) continue;
        const next = { ...move.task, updatedAt: at };
        tasks = tasks.map((t) => (t.id === next.id ? next : t));
        moved.push(next);
        changes.push(move.change);
      }
      const statuses = renumber(s.statuses.filter((x) => x.id !== id));
      const collapsed = s.settings['kanban.collapsed'];
      const keepCollapsed =
        Array.isArray(collapsed) && collapsed.includes(id) ? collapsed.filter((c) => c !== id) : null;
      set({
        tasks,
        statusChanges: [...s.statusChanges, ...changes],
        statuses,
        ...(keepCollapsed ? { settings: { ...s.settings, 'kanban.collapsed': keepCollapsed } } : {}),
      });
      write(async () => {
        for (const task of moved) await exec(TASK_UPDATE, taskParams(task));
        for (const change of changes) await exec(STATUS_CHANGE_INSERT, statusChangeParams(change));
        await exec('DELETE FROM statuses WHERE id = $1', [id]);
      });
      write(async () => {
        for (const x of statuses) await exec('UPDATE statuses SET position = $2 WHERE id = $1', [x.id, x.position]);
        if (keepCollapsed) await upsertSetting('kanban.collapsed', keepCollapsed);
      });
    },

    saveType(name, id) {
      const s = get();
      const trimmed = name.trim();
      if (id !== undefined) {
        if (!s.types.some((t) => t.id === id)) return id;
        set({ types: s.types.map((t) => (t.id === id ? { ...t, name: trimmed } : t)) });
        write(() => exec('UPDATE task_types SET name = $2 WHERE id = $1', [id, trimmed]));
        return id;
      }
      const type = { id: newId(), name: trimmed, position: s.types.length };
      set({ types: [...s.types, type] });
      write(() =>
        exec('INSERT INTO task_types (id, name, position) VALUES ($1, $2, $3)', [type.id, type.name, type.position]),
      );
      return type.id;
    },

    reorderTypes(ids) {
      const { types } = get();
      const byId = new Map(types.map((t) => [t.id, t]));
      if (ids.length !== types.length || new Set(ids).size !== ids.length || !ids.every((id) => byId.has(id))) return;
      const ordered = renumber(ids.map((id) => byId.get(id)!));
      set({ types: ordered });
      writePositions('task_types', ordered);
    },

    ensureType(name) {
      const wanted = name.trim();
      const found = get().types.find((t) => t.name.trim().toLowerCase() === wanted.toLowerCase());
      return found ? found.id : get().saveType(wanted);
    },

    deleteType(id) {
      if (!get().types.some((t) => t.id === id)) return;
      set((s) => ({
        types: s.types.filter((t) => t.id !== id),
        tasks: s.tasks.map((t) => (t.typeId === id ? { ...t, typeId: null } : t)),
      }));
      write(async () => {
        await exec('UPDATE tasks SET type_id = NULL WHERE type_id = $1', [id]);
        await exec('DELETE FROM task_types WHERE id = $1', [id]);
      });
    },

    saveTag(name, color, id) {
      const s = get();
      const trimmed = tidyName(name);
      if (id !== undefined) {
        if (!s.tags.some((t) => t.id === id)) return id;
        set({ tags: sortByName(s.tags.map((t) => (t.id === id ? { ...t, name: trimmed, color } : t))) });
        write(() => exec('UPDATE tags SET name = $2, color = $3 WHERE id = $1', [id, trimmed, color]));
        return id;
      }
      const tag = { id: newId(), name: trimmed, color };
      set({ tags: sortByName([...s.tags, tag]) });
      write(() => exec('INSERT INTO tags (id, name, color) VALUES ($1, $2, $3)', [tag.id, tag.name, tag.color]));
      return tag.id;
    },

    ensureTag(name) {
      const tidy = tidyName(name);
      const folded = foldName(tidy);
      const { tags } = get();
      const found = tags.find((t) => foldName(t.name) === folded);
      return found ? found.id : get().saveTag(tidy, nextFreeColor(tags.map((t) => t.color)));
    },

    deleteTag(id) {
      if (!get().tags.some((t) => t.id === id)) return;
      set((s) => ({
        tags: s.tags.filter((t) => t.id !== id),
        tasks: s.tasks.map((t) => (t.tagIds.includes(id) ? { ...t, tagIds: t.tagIds.filter((x) => x !== id) } : t)),
      }));
      write(async () => {
        await exec('DELETE FROM task_tags WHERE tag_id = $1', [id]);
        await exec('DELETE FROM tags WHERE id = $1', [id]);
      });
    },

    saveProgram(name, exe, id) {
      const s = get();
      const trimmed = name.trim();
      const file = exe.trim();
      if (id !== undefined) {
        if (!s.programs.some((p) => p.id === id)) return id;
        set({ programs: s.programs.map((p) => (p.id === id ? { ...p, name: trimmed, exe: file } : p)) });
        write(() => exec('UPDATE programs SET name = $2, exe = $3 WHERE id = $1', [id, trimmed, file]));
        return id;
      }
      const program = { id: newId(), name: trimmed, exe: file, position: s.programs.length };
      set({ programs: [...s.programs, program] });
      write(() =>
        exec('INSERT INTO programs (id, name, exe, position) VALUES ($1, $2, $3, $4)', [
          program.id,
          program.name,
          program.exe,
          program.position,
        ]),
      );
      return program.id;
    },

    deleteProgram(id) {
      if (!get().programs.some((p) => p.id === id)) return;
      set((s) => ({ programs: s.programs.filter((p) => p.id !== id) }));
      write(() => exec('DELETE FROM programs WHERE id = $1', [id]));
    },

    setSetting(key, value) {
      set((s) => ({ settings: { ...s.settings, [key]: value } }));
      write(() => upsertSetting(key, value));
    },
  };
}
