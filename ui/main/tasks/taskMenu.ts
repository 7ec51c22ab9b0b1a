// The task context menu, opened by a right click on any task of any view.

import { CONFIRM_DELETE, openMenu, refreshMenu, tidy, type MenuEntry } from '../menu';
import { foldName } from '../store/names';
import { topPosition } from '../store/rules';
import type { MainStore, Task } from '../store/types';
import { showMoveToast } from './moveToast';
import { useTaskViewSlots } from './slots';

type Get = () => MainStore;

export interface TaskMenuHost {
  get: Get;
  /** Opens the menu again as it was: a tag toggled keeps it open. */
  reopen(): void;
  copy(text: string): Promise<void>;
}

/** Moves a task to the top of a column, with the toast that undoes it. */
export function moveToColumnTop(get: Get, task: Task, statusId: string): void {
  const s = get();
  const status = s.statuses.find((x) => x.id === statusId);
  if (!status || status.id === task.statusId) return;
  const undo = s.moveTask(task.id, statusId, topPosition(s.tasks, statusId, task.id));
  if (undo) showMoveToast(get, task.title, undo);
}

function countModeEntries(get: Get, task: Task): MenuEntry[] {
  const s = get();
  const patch = (countMode: Task['countMode'], programExe: string | null) => () =>
    get().patchTask(task.id, { countMode, programExe });
  const exes = s.programs.map((p) => ({ name: p.name, exe: p.exe }));
  if (task.programExe && !exes.some((p) => p.exe === task.programExe))
    exes.push({ name: task.programExe, exe: task.programExe });
  return tidy([
    {
      kind: 'item',
      label: 'Todo o tempo',
      hint: 'só a inatividade pausa',
      checked: task.countMode === 'all',
      run: patch('all', null),
    },
    {
      kind: 'item',
      label: 'Apps de foco',
      hint: 'Design, Docs, IA…',
      checked: task.countMode === 'focus',
      run: patch('focus', null),
    },
    exes.length > 0 && { kind: 'label', text: 'Programa específico' },
    ...exes.map((p): MenuEntry => ({
      kind: 'item',
      label: p.name,
      checked: task.countMode === 'program' && task.programExe === p.exe,
      run: patch('program', p.exe),
    })),
  ]);
}

function tagEntries(host: TaskMenuHost, taskId: string, query: { text: string }): MenuEntry[] {
  const s = host.get();
  const task = s.tasks.find((t) => t.id === taskId);
  if (!task) return [];
  const typed = foldName(query.text);
  const shown = typed ? s.tags.filter((t) => foldName(t.name).includes(typed)) : s.tags;
  const exact = typed !== '' && s.tags.some((t) => foldName(t.name) === typed);
  const addTag = (name: string) => {
    const id = host.get().ensureTag(name);
    const current = host.get().tasks.find((t) => t.id === taskId);
    if (current && !current.tagIds.includes(id)) host.get().patchTask(taskId, { tagIds: [...current.tagIds, id] });
  };
  return [
    {
      kind: 'input',
      placeholder: s.tags.length ? 'Buscar ou criar etiqueta…' : 'Criar etiqueta…',
      onChange: (text) => {
        query.text = text;
        refreshMenu();
      },
      onSubmit: (text) => addTag(text),
    },
    ...shown.map((tag): MenuEntry => ({
      kind: 'item',
      label: tag.name,
      color: tag.color,
      checked: task.tagIds.includes(tag.id),
      run: () => {
        const current = host.get().tasks.find((t) => t.id === taskId);
        if (!current) return;
        const tagIds = current.tagIds.includes(tag.id)
          ? current.tagIds.filter((id) => id !== tag.id)
          : [...current.tagIds, tag.id];
        host.get().patchTask(taskId, { tagIds });
        host.reopen();
      },
    })),
    ...(typed && !exact
      ? [{ kind: 'item' as const, label: `Criar etiqueta “${query.text.trim()}”`, run: () => addTag(query.text) }]
      : []),
  ];
}

/** The entries of a task's menu; empty for a task that no longer exists. */
export function taskMenuEntries(host: TaskMenuHost, taskId: string, tagQuery = { text: '' }): MenuEntry[] {
  const { get } = host;
  const s = get();
  const task = s.tasks.find((t) => t.id === taskId);
  if (!task) return [];
  const timerEntries = useTaskViewSlots.getState().menuEntries?.(task) ?? [];
  const clients = s.clients.filter((c) => !c.archived || c.id === task.clientId);
  return tidy([
    ...timerEntries,
    { kind: 'submenu', label: 'Modo de contagem', entries: countModeEntries(get, task) },
    { kind: 'separator' },
    { kind: 'item', label: 'Abrir', run: () => get().openTask(task.id) },
    { kind: 'item', label: 'Duplicar', run: () => void get().duplicateTask(task.id) },
    { kind: 'separator' },
    {
      kind: 'submenu',
      label: 'Mover para coluna',
      entries: s.statuses.map((st) => ({
        kind: 'item',
        label: st.name,
        color: st.color,
        disabled: st.id === task.statusId,
        run: () => moveToColumnTop(get, task, st.id),
      })),
    },
    {
      kind: 'submenu',
      label: 'Cliente',
      entries: [
        {
          kind: 'item',
          label: 'Sem cliente',
          checked: task.clientId === null,
          run: () => get().patchTask(task.id, { clientId: null }),
        },
        ...clients.map((c): MenuEntry => ({
          kind: 'item',
          label: c.name,
          color: c.color,
          checked: task.clientId === c.id,
          run: () => get().patchTask(task.id, { clientId: c.id }),
        })),
      ],
    },
    { kind: 'submenu', label: 'Etiquetas', entries: tagEntries(host, taskId, tagQuery) },
    {
      kind: 'item',
      label: 'Copiar nome',
      run: () =>
        void host.copy(task.title).then(
          () => get().showToast('Nome copiado'),
          () => get().showToast('Não foi possível copiar', 'error'),
        ),
    },
    { kind: 'separator' },
    {
      kind: 'item',
      label: 'Excluir tarefa',
      danger: true,
      confirm: CONFIRM_DELETE,
      run: () => {
        get().deleteTask(task.id);
        get().showToast('Tarefa excluída');
      },
    },
  ]);
}

const copyToClipboard = async (text: string) => {
  if (!navigator.clipboard) throw new Error('sem área de transferência');
  await navigator.clipboard.writeText(text);
};

/** Opens the task menu at a point; `get` is the main store's. */
export function openTaskMenu(get: Get, taskId: string, at: { x: number; y: number }): void {
  const tagQuery = { text: '' };
  const host: TaskMenuHost = { get, reopen: () => openMenu(build, at), copy: copyToClipboard };
  function build() {
    return taskMenuEntries(host, taskId, tagQuery);
  }
  openMenu(build, at);
}
