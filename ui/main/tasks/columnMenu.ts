// The Kanban column's context menu.

import { CONFIRM_DELETE, tidy, type MenuEntry } from '../menu';
import type { MainStore, StatusKind } from '../store/types';
import { STATUS_KINDS } from '../store/vocab';
import { COLLAPSED_KEY, readCollapsed } from './settings';
import { columnDeletedText, KIND_ROLES, tasksCount } from './texts';

export const CONFIRM_COLUMN_DELETE = 'Excluir coluna? Clique de novo';

export interface ColumnMenuHost {
  get: () => MainStore;
  /** Puts a column's name in edit mode. */
  rename(statusId: string): void;
}

export function toggleCollapsed(get: () => MainStore, statusId: string): void {
  const collapsed = readCollapsed(get().settings[COLLAPSED_KEY]);
  get().setSetting(
    COLLAPSED_KEY,
    collapsed.includes(statusId) ? collapsed.filter((id) => id !== statusId) : [...collapsed, statusId],
  );
}

function deleteColumn(get: () => MainStore, statusId: string, targetId: string): void {
  const name = get().statuses.find((s) => s.id === statusId)?.name ?? '';
  get().deleteStatus(statusId, targetId);
  if (!get().statuses.some((s) => s.id === statusId)) get().showToast(columnDeletedText(name));
}

export function columnMenuEntries(host: ColumnMenuHost, statusId: string): MenuEntry[] {
  const { get } = host;
  const s = get();
  const index = s.statuses.findIndex((x) => x.id === statusId);
  const status = s.statuses[index];
  if (!status) return [];
  const collapsed = readCollapsed(s.settings[COLLAPSED_KEY]).includes(statusId);
  const others = s.statuses.filter((x) => x.id !== statusId);
  const held = s.tasks.filter((t) => t.statusId === statusId).length;

  const kindEntries: MenuEntry[] = STATUS_KINDS.map((kind) => {
    const seed = s.statuses.find((x) => !x.custom && x.kind === kind);
    return {
      kind: 'item',
      label: `${seed?.name ?? kind} (${KIND_ROLES[kind]})`,
      checked: status.kind === kind,
      run: () => get().setStatusKind(statusId, kind),
    };
  });

  let deleteEntry: MenuEntry | null = null;
  if (status.custom && others.length > 0) {
    deleteEntry =
      held === 0
        ? {
            kind: 'item',
            label: 'Excluir coluna',
            danger: true,
            confirm: CONFIRM_DELETE,
            run: () => deleteColumn(get, statusId, (s.statuses[index - 1] ?? others[0]!).id),
          }
        : {
            kind: 'submenu',
            label: `Excluir e mover ${tasksCount(held)} para`,
            entries: others.map((target) => ({
              kind: 'item',
              label: target.name,
              color: target.color,
              danger: true,
              confirm: CONFIRM_COLUMN_DELETE,
              run: () => deleteColumn(get, statusId, target.id),
            })),
          };
  }

  return tidy([
    { kind: 'item', label: 'Nova tarefa nesta coluna', run: () => get().newTask({ statusId }) },
    { kind: 'item', label: 'Renomear', run: () => host.rename(statusId) },
    { kind: 'separator' },
    { kind: 'item', label: 'Mover para a esquerda', disabled: index === 0, run: () => get().moveStatus(statusId, -1) },
    {
      kind: 'item',
      label: 'Mover para a direita',
      disabled: index === s.statuses.length - 1,
      run: () => get().moveStatus(statusId, 1),
    },
    { kind: 'item', label: collapsed ? 'Expandir' : 'Recolher', run: () => toggleCollapsed(get, statusId) },
    {
      kind: 'item',
      label: 'Nova coluna à direita',
      run: () => {
        const id = get().addStatus(statusId);
        if (id) host.rename(id);
      },
    },
    status.custom && { kind: 'separator' },
    status.custom && { kind: 'submenu', label: 'Funciona como', entries: kindEntries },
    deleteEntry && { kind: 'separator' },
    deleteEntry,
  ]);
}
