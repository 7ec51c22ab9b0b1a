import { describe, expect, it } from 'vitest';

import type { IslandState } from '../main/island/state';
import {
  contextMenu,
  countingShare,
  detailText,
  modeChoices,
  modeTooltip,
  NO_STATE,
  slaPair,
  type MenuEntry,
} from './texts';

const MIN = 60_000;
const running = (over: Partial<IslandState> = {}): IslandState => ({
  ...NO_STATE,
  running: true,
  taskId: 't1',
  title: 'Logo Padaria',
  typeName: 'Logo',
  segKind: 'active',
  label: 'Contando · no Photoshop',
  sessionMs: 25 * MIN,
  taskMs: 80 * MIN,
  ...over,
});

describe('the line under the task', () => {
  it.each<[string, Partial<IslandState>, string]>([
    ['client', { extra: 'client', clientName: 'Padaria Sol' }, 'Padaria Sol'],
    ['client, none', { extra: 'client' }, 'Sem cliente'],
    [
      'focus',
      {
        extra: 'focus',
        trail: [
          { kind: 'active', ms: 2 * MIN },
          { kind: 'away', ms: MIN },
          { kind: 'support', ms: MIN },
          { kind: 'idle', ms: 2 * MIN },
        ],
      },
      '50% contando na sessão',
    ],
    ['focus, before any time', { extra: 'focus', trail: [{ kind: 'active', ms: 0 }] }, 'Sessão começando'],
    ['sla with history', { typicalMs: 120 * MIN }, '1h20 de 2h00 · Logo costuma levar'],
    ['sla, a type without history', {}, 'Ainda sem histórico de Logo'],
    ['sla, no type', { typeName: null, taskMs: 45 * MIN }, '45min nesta tarefa'],
  ])('%s', (_name, over, text) => {
    expect(detailText(running(over))).toBe(text);
  });

  it('rounds the counting share', () => {
    expect(
      countingShare([
        { kind: 'active', ms: 2 },
        { kind: 'away', ms: 1 },
      ]),
    ).toBe(67);
  });
});

describe('the usual time beside the clock', () => {
  it.each<[string, Partial<IslandState>, ReturnType<typeof slaPair>]>([
    ['no history', {}, null],
    [
      'within the 80th percentile',
      { typicalMs: 60 * MIN, typicalP80Ms: 90 * MIN },
      { task: '1h20', typical: '1h00', over: false },
    ],
    [
      'past the 80th percentile',
      { typicalMs: 60 * MIN, typicalP80Ms: 70 * MIN },
      { task: '1h20', typical: '1h00', over: true },
    ],
    [
      'past the median when there is no percentile',
      { typicalMs: 60 * MIN },
      { task: '1h20', typical: '1h00', over: true },
    ],
  ])('%s', (_name, over, pair) => {
    expect(slaPair(running(over))).toEqual(pair);
  });
});

describe('the counting modes', () => {
  it('offer the task’s program only when it has one, and name the current one in the tooltip', () => {
    expect(modeChoices({ programName: null }).map((c) => c.label)).toEqual(['Todo o tempo', 'Apps de foco']);
    expect(modeChoices({ programName: 'Photoshop' }).map((c) => c.label)).toEqual([
      'Todo o tempo',
      'Apps de foco',
      'Só no Photoshop',
    ]);
    expect(modeTooltip({ programName: 'Photoshop', countMode: 'program' })).toBe(
      'Modo de contagem: Só no Photoshop · clique para trocar',
    );
  });
});

describe('the context menu', () => {
  /** Labels, with "✓" for checked, "(off)" for disabled and submenus in brackets. */
  const outline = (entries: MenuEntry[]): string[] =>
    entries.map((e) =>
      e.kind === 'separator'
        ? '—'
        : e.kind === 'submenu'
          ? `${e.label} [${outline(e.items).join(', ')}]`
          : `${e.checked ? '✓ ' : ''}${e.label}${e.disabled ? ' (off)' : ''}`,
    );

  it.each<[string, IslandState, string[]]>([
    [
      'while a timer runs',
      running({ countMode: 'focus', programName: 'Photoshop' }),
      [
        'Pausar',
        'Concluir tarefa',
        'Enviar para revisão',
        'Modo de contagem [Todo o tempo, ✓ Apps de foco, Só no Photoshop]',
        '—',
        'Nova tarefa',
        'Abrir a tarefa',
        'Abrir janela principal',
        '—',
        'Fixar no centro',
        'Recentralizar',
      ],
    ],
    [
      'stopped, pinned, with a task to resume',
      { ...NO_STATE, pinned: true, lastTask: { id: 't9', title: 'Cartaz', typeName: null } },
      [
        'Retomar “Cartaz”',
        '—',
        'Nova tarefa',
        'Abrir janela principal',
        '—',
        '✓ Soltar posição',
        'Recentralizar (off)',
      ],
    ],
    [
      'stopped, nothing to resume',
      NO_STATE,
      ['Nova tarefa', 'Abrir janela principal', '—', 'Fixar no centro', 'Recentralizar'],
    ],
  ])('%s', (_name, state, expected) => {
    expect(outline(contextMenu(state))).toEqual(expected);
  });

  it('resumes the last task by its id and opens the running task by its id', () => {
    const resume = contextMenu({ ...NO_STATE, lastTask: { id: 't9', title: 'Cartaz', typeName: null } })[0];
    expect(resume).toMatchObject({ command: { kind: 'action', action: { type: 'start', taskId: 't9' } } });
    const open = contextMenu(running()).find((e) => e.kind === 'item' && e.label === 'Abrir a tarefa');
    expect(open).toMatchObject({ command: { kind: 'action', action: { type: 'open', taskId: 't1' } } });
  });
});
