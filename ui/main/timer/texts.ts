// The timer's words and colours as the views show them: the status line of a running timer,
// counting-mode names and hints, tooltips, and the segment palette.

import { shortDuration } from '../../shared/format';
import { MODE_NAMES } from '../../shared/timer-words';
import { effectiveMode, programDisplayName, type ProgramRef } from '../focus';
import type { CountMode, Task } from '../store/types';
import type { SegKind, TimerState } from './types';

type ModeTask = Pick<Task, 'countMode' | 'programExe'>;

export const timerTexts = {
  play: 'Iniciar cronômetro',
  pause: 'Pausar cronômetro',
  addTime: 'Adicionar tempo',
  addTimeTip: 'Lançar tempo feito fora do cronômetro',
  sessionPrefix: ' · sessão ',
  sessions: 'Sessões',
  noSessions: 'Nenhuma sessão ainda. Dê play ou adicione o tempo à mão.',
  timerEvents: 'Cronômetro',
  manualBadge: 'manual',
  editedBadge: 'editada',
  noClock: 'só duração',
  totalTip: 'Tempo total (no programa + apoio)',
  inProgramTip: 'No programa principal',
  support: 'apoio',
  noPauses: 'sem pausas',
  pausedTip: 'Fora dos apps + inativo',
  inProgram: (d: string) => `${d} no prog.`,
  paused: (d: string) => `${d} pausado`,
  idleRestored: (d: string) => `Estava trabalhando: ${d} de inatividade voltaram a contar`,
  movedTo: (title: string, status: string) => `“${title}” foi para ${status}`,
} as const;

/** The display name of the task's program, or null when it has none. */
export function programNameOf(task: Pick<Task, 'programExe'> | null, programs: readonly ProgramRef[]): string | null {
  return task?.programExe ? programDisplayName(task.programExe, programs) : null;
}

/** The counting mode as the timer applies it, in words ("Programa específico: Photoshop"). */
export function modeLabel(task: ModeTask | null, programs: readonly ProgramRef[]): string {
  const mode = effectiveMode(task);
  if (mode !== 'program') return MODE_NAMES[mode];
  return `${MODE_NAMES.program}: ${programNameOf(task, programs)}`;
}

/** What the timer block says about counting while no timer runs on the task. */
export function modeHint(task: ModeTask, programs: readonly ProgramRef[]): string {
  switch (task.countMode) {
    case 'program':
      return `Conta no ${programNameOf(task, programs) ?? 'programa'} e, como apoio, nos apps de foco`;
    case 'focus':
      return 'Conta só enquanto um app de foco estiver na frente';
    default:
      return 'Todo o tempo: conta qualquer janela, só a inatividade pausa';
  }
}

/** The status line of a running timer. */
export function label(
  timer: Pick<TimerState, 'segKind' | 'focusLabel'>,
  task: ModeTask | null,
  programs: readonly ProgramRef[] = [],
): string {
  const mode = effectiveMode(task);
  const program = programNameOf(task, programs);
  switch (timer.segKind) {
    case 'idle':
      return 'Pausado · inativo';
    case 'away':
      if (mode === 'program' && program) return `Pausado · fora do ${program}`;
      if (mode === 'focus') return 'Pausado · fora dos apps de foco';
      return 'Pausado';
    case 'active':
      return program ? `Contando · no ${program}` : 'Contando';
    case 'support':
      return timer.focusLabel ? `Contando · ${timer.focusLabel}` : 'Contando';
  }
}

/** The play button's tooltip. */
export const playTooltip = (running: boolean): string => (running ? timerTexts.pause : timerTexts.play);

export { shortDuration };
export { isCounting, MODE_NAMES, SEGMENT_COLORS } from '../../shared/timer-words';
