import { describe, expect, it } from 'vitest';

import type { CountMode } from '../store/types';
import { label, modeHint, modeLabel, shortDuration } from './texts';
import type { SegKind } from './types';

const PROGRAMS = [{ name: 'Photoshop', exe: 'Photoshop.exe' }];

const task = (countMode: CountMode, programExe: string | null = null) => ({ countMode, programExe });

describe('the status line of a running timer', () => {
  it.each<[string, SegKind, ReturnType<typeof task>, string, string]>([
    ['idle', 'idle', task('program', 'Photoshop.exe'), 'Photoshop', 'Pausado · inativo'],
    ['away from the program', 'away', task('program', 'photoshop.exe'), '', 'Pausado · fora do Photoshop'],
    ['away from an unlisted program', 'away', task('program', 'Krita.exe'), '', 'Pausado · fora do Krita'],
    ['away from the focus apps', 'away', task('focus'), '', 'Pausado · fora dos apps de foco'],
    ['away in mode program without program', 'away', task('program'), '', 'Pausado'],
    ['active in the program', 'active', task('program', 'Photoshop.exe'), 'Photoshop', 'Contando · no Photoshop'],
    ['support with a label', 'support', task('focus'), 'Google Docs', 'Contando · Google Docs'],
    ['support without a label', 'support', task('all'), '', 'Contando'],
  ])('%s', (_name, segKind, t, focusLabel, expected) => {
    expect(label({ segKind, focusLabel }, t, PROGRAMS)).toBe(expected);
  });
});

describe('counting modes in words', () => {
  it.each<[ReturnType<typeof task>, string, string]>([
    [
      task('program', 'PHOTOSHOP.EXE'),
      'Programa específico: Photoshop',
      'Conta no Photoshop e, como apoio, nos apps de foco',
    ],
    [task('program', 'Krita.EXE'), 'Programa específico: Krita', 'Conta no Krita e, como apoio, nos apps de foco'],
    [task('program'), 'Todo o tempo', 'Conta no programa e, como apoio, nos apps de foco'],
    [task('focus'), 'Apps de foco', 'Conta só enquanto um app de foco estiver na frente'],
    [task('all'), 'Todo o tempo', 'Todo o tempo: conta qualquer janela, só a inatividade pausa'],
  ])('%o', (t, labelText, hint) => {
    expect(modeLabel(t, PROGRAMS)).toBe(labelText);
    expect(modeHint(t, PROGRAMS)).toBe(hint);
  });
});

it.each([
  [0, '0min'],
  [59_999, '0min'],
  [25 * 60_000, '25min'],
  [60 * 60_000, '1h00'],
  [125 * 60_000 + 59_000, '2h05'],
])('short duration of %i ms is %s', (ms, text) => {
  expect(shortDuration(ms)).toBe(text);
});
