// What the island says about the state it was sent: every text, the extra item beside the
// clock, the counting-mode choices and the context menu.

import type { IslandAction } from '../main/island/actions';
import type { IslandState } from '../main/island/state';
import type { CountMode } from '../main/store/types';
import type { TrailEntry } from '../main/timer/types';
import { shortDuration } from '../shared/format';
import { MODE_NAMES } from '../shared/timer-words';

export const islandTexts = {
  brand: 'Nuvra',
  stopped: '· parado',
  restoreAsk: 'Estava trabalhando?',
  restoreShort: (d: string) => `+${d}`,
  restoreTip: (d: string) => `Contar de volta os ${d} parados`,
  restoreLine: (d: string) => `Estava trabalhando? ${d} parado`,
  restoreYes: 'Sim, contar',
  restoreNo: 'Não',
  slaTip: 'Tempo nesta tarefa / quanto costuma levar o tipo',
  pause: 'Pausar',
  review: 'Revisão',
  reviewTip: 'Enviar para revisão',
  done: 'Concluir',
  newTask: 'Nova tarefa',
  openTask: 'Abrir a tarefa no Nuvra',
  openApp: 'Abrir o Nuvra',
  nothing: 'Nada rodando',
  lastPrefix: 'Última: ',
  noLast: 'Crie uma tarefa ou abra o Nuvra para começar.',
  resume: 'Retomar',
  resumeTip: 'Retomar a última tarefa',
  modeMenu: 'Modo de contagem',
  modeTip: (mode: string) => `Modo de contagem: ${mode} · clique para trocar`,
  form: {
    title: 'Nova tarefa',
    name: 'Nome da tarefa',
    client: 'Cliente',
    noClient: 'Sem cliente',
    type: 'Tipo',
    noType: 'Sem tipo',
    program: 'Programa',
    noProgram: 'Sem programa',
    cancel: 'Cancelar',
    create: 'Criar',
    createAndStart: 'Criar e iniciar',
    createAndStartTip: 'Criar e iniciar o cronômetro',
  },
} as const;

/** "Tipo · título", or the title alone for a task without type. */
export const taskLine = (typeName: string | null, title: string | null): string =>
  typeName ? `${typeName} · ${title ?? ''}` : (title ?? '');

/** The share of the session's time that counted, in whole percent; null before any time. */
export function countingShare(trail: readonly TrailEntry[]): number | null {
  let total = 0;
  let counting = 0;
  for (const { kind, ms } of trail) {
    total += ms;
    if (kind === 'active' || kind === 'support') counting += ms;
  }
  return total > 0 ? Math.round((counting / total) * 100) : null;
}

/** The type's usual time as a pair beside the clock, the task's part in amber once past
 * what most tasks of the type take. */
export function slaPair(s: IslandState): { task: string; typical: string; over: boolean } | null {
  if (s.typicalMs === null) return null;
  return {
    task: shortDuration(s.taskMs),
    typical: shortDuration(s.typicalMs),
    over: s.taskMs > (s.typicalP80Ms ?? s.typicalMs),
  };
}

/** What the expanded island writes after the status line, by the chosen extra. */
export function detailText(s: IslandState): string {
  switch (s.extra) {
    case 'client':
      return s.clientName ?? 'Sem cliente';
    case 'focus': {
      const share = countingShare(s.trail);
      return share === null ? 'Sessão começando' : `${share}% contando na sessão`;
    }
    default:
      if (s.typicalMs !== null && s.typeName)
        return `${shortDuration(s.taskMs)} de ${shortDuration(s.typicalMs)} · ${s.typeName} costuma levar`;
      if (s.typeName) return `Ainda sem histórico de ${s.typeName}`;
      return `${shortDuration(s.taskMs)} nesta tarefa`;
  }
}

export interface ModeChoice {
  mode: CountMode;
  label: string;
}

/** The counting modes the running task can take: its program only when it has one. */
export function modeChoices(s: Pick<IslandState, 'programName'>): ModeChoice[] {
  const choices: ModeChoice[] = [
    { mode: 'all', label: MODE_NAMES.all },
    { mode: 'focus', label: MODE_NAMES.focus },
  ];
  if (s.programName) choices.push({ mode: 'program', label: `Só no ${s.programName}` });
  return choices;
}

export const MODE_CHIPS: Readonly<Record<CountMode, string>> = { all: 'Tudo', focus: 'Foco', program: 'Programa' };

export function modeTooltip(s: Pick<IslandState, 'programName' | 'countMode'>): string {
  const choice = modeChoices(s).find((c) => c.mode === s.countMode);
  return islandTexts.modeTip(choice?.label ?? MODE_CHIPS[s.countMode]);
}

/** What a menu item does: an action for the main window, or something the island does itself. */
export type MenuCommand = { kind: 'action'; action: IslandAction } | { kind: 'newTask' } | { kind: 'recenter' };

export type MenuEntry =
  | { kind: 'item'; label: string; command: MenuCommand; checked?: boolean; disabled?: boolean }
  | { kind: 'submenu'; label: string; items: MenuEntry[] }
  | { kind: 'separator' };

const act = (label: string, action: IslandAction, more: { checked?: boolean } = {}): MenuEntry => ({
  kind: 'item',
  label,
  command: { kind: 'action', action },
  ...more,
});

/** The right-click menu. */
export function contextMenu(s: IslandState): MenuEntry[] {
  const entries: MenuEntry[] = [];
  if (s.running) {
    entries.push(
      act('Pausar', { type: 'toggle' }),
      act('Concluir tarefa', { type: 'done' }),
      act('Enviar para revisão', { type: 'review' }),
      {
        kind: 'submenu',
        label: islandTexts.modeMenu,
        items: modeChoices(s).map((c) =>
          act(c.label, { type: 'mode', mode: c.mode }, { checked: c.mode === s.countMode }),
        ),
      },
    );
  } else if (s.lastTask) {
    entries.push(act(`Retomar “${s.lastTask.title}”`, { type: 'start', taskId: s.lastTask.id }));
  }
  if (entries.length > 0) entries.push({ kind: 'separator' });
  entries.push({ kind: 'item', label: 'Nova tarefa', command: { kind: 'newTask' } });
  if (s.running && s.taskId) entries.push(act('Abrir a tarefa', { type: 'open', taskId: s.taskId }));
  entries.push(act('Abrir janela principal', { type: 'open' }), { kind: 'separator' });
  entries.push(act(s.pinned ? 'Soltar posição' : 'Fixar no centro', { type: 'pin' }, { checked: s.pinned }), {
    kind: 'item',
    label: 'Recentralizar',
    command: { kind: 'recenter' },
    disabled: s.pinned,
  });
  return entries;
}

export { NO_STATE } from '../main/island/idle';
