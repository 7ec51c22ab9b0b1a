// The small rules the catalogue pages share: counted nouns, the proposed colour of the add
// line, and which names clash.

import { PALETTE } from '../../shared/palette';
import type { Client, Project, Task } from '../store/types';

/** "1 tarefa", "3 tarefas", "0 tarefas". */
export function countText(n: number, singular: string, plural: string): string {
  return `${n} ${n === 1 ? singular : plural}`;
}

/** The palette colour `steps` places after `color`, wrapping; an unknown colour counts as the first. */
export function colorAfter(color: string, steps = 3): string {
  const at = Math.max(
    0,
    PALETTE.findIndex((c) => c === color.toLowerCase()),
  );
  return PALETTE[(at + steps) % PALETTE.length]!;
}

const sameName = (a: string, b: string) => a.trim().toLocaleLowerCase('pt-BR') === b.trim().toLocaleLowerCase('pt-BR');

/** The client already called `name`, ignoring case, or undefined. */
export function clientNamed(clients: readonly Client[], name: string): Client | undefined {
  return clients.find((c) => sameName(c.name, name));
}

/** Tasks per client and per project; archived tasks are left out of every count. */
export function taskCounts(tasks: readonly Task[]): { byClient: Map<string, number>; byProject: Map<string, number> } {
  const byClient = new Map<string, number>();
  const byProject = new Map<string, number>();
  for (const t of tasks) {
    if (t.archivedAt !== null) continue;
    if (t.clientId) byClient.set(t.clientId, (byClient.get(t.clientId) ?? 0) + 1);
    if (t.projectId) byProject.set(t.projectId, (byProject.get(t.projectId) ?? 0) + 1);
  }
  return { byClient, byProject };
}

export function projectCounts(projects: readonly Project[]): Map<string, number> {
  const byClient = new Map<string, number>();
  for (const p of projects) if (p.clientId) byClient.set(p.clientId, (byClient.get(p.clientId) ?? 0) + 1);
  return byClient;
}

export const COLOR_NAMES: Record<string, string> = {
  '#e5484d': 'Vermelho',
  '#f2684a': 'Laranja',
  '#f5b83d': 'Amarelo',
  '#4cb877': 'Verde',
  '#12a594': 'Verde-água',
  '#3b9eff': 'Azul',
  '#6e6ade': 'Anil',
  '#a374e0': 'Roxo',
  '#d6409f': 'Rosa',
  '#8b8d98': 'Cinza',
};
