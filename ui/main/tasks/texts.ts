// Texts more than one view of the task page shows.

import type { StatusKind } from '../store/types';

export const movedText = (title: string, status: string) => `“${title}” movida para ${status}`;
export const UNDO = 'Desfazer';
export const NEXT_TASK_SLOT = 'Espaço para a próxima tarefa';
export const NO_MATCH = 'Nenhuma tarefa com esses filtros.';

/** What a column of each kind does, as the board's "Funciona como" and Settings › Tarefas say it. */
export const KIND_ROLES: Record<StatusKind, string> = {
  todo: 'a fazer',
  doing: 'em andamento: o play traz para cá',
  review: 'voltar daqui conta refação',
  client: 'pausa o cronômetro',
  done: 'conta como concluída',
};

export const columnDeletedText = (name: string) => `Coluna “${name}” excluída`;
export const dueSetText = (title: string, label: string) => `Prazo de “${title}”: ${label.toLowerCase()}`;
export const dueClearedText = (title: string) => `“${title}” ficou sem prazo`;

/** "1 tarefa", "3 tarefas". */
export const tasksCount = (n: number) => `${n} ${n === 1 ? 'tarefa' : 'tarefas'}`;

/** The page header's line: "{n} em aberto", and the overdue ones when there are. */
export function openLine(open: number, overdue: number): string {
  if (!overdue) return `${open} em aberto`;
  return `${open} em aberto · ${overdue} ${overdue === 1 ? 'atrasada' : 'atrasadas'}`;
}

/** The share bar's caption. */
export function shareText(count: number, total: number): string {
  if (!count || !total) return 'Nenhuma tarefa';
  return `${Math.round((count / total) * 100)}% das tarefas`;
}
