// The fixed vocabularies of tasks: priorities, counting modes and column kinds.

import type { CountMode, Priority, StatusKind } from './types';

export const PRIORITIES: ReadonlyArray<{ value: Priority; label: string; color: string }> = [
  { value: 0, label: 'Baixa', color: '#8b8d98' },
  { value: 1, label: 'Média', color: '#3b9eff' },
  { value: 2, label: 'Alta', color: '#f2684a' },
  { value: 3, label: 'Urgente', color: '#e5484d' },
];

export const COUNT_MODES: ReadonlyArray<{ value: CountMode; label: string }> = [
  { value: 'program', label: 'Programa específico' },
  { value: 'focus', label: 'Apps de foco' },
  { value: 'all', label: 'Todo o tempo' },
];

export const STATUS_KINDS: readonly StatusKind[] = ['todo', 'doing', 'review', 'client', 'done'];
