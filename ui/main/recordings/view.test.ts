import { describe, expect, it } from 'vitest';

import type { Job, Recording } from './types';
import { cardTitle, elapsedLabel, meterPercent, recordingLength, statusLine } from './view';

describe('labels', () => {
  it.each([
    [0, '00:00', '0 s'],
    [59_999, '00:59', '59 s'],
    [60_000, '01:00', '1 min'],
    [3_599_000, '59:59', '59 min'],
    [3_600_000, '1:00:00', '1 h 00'],
    [3_905_000, '1:05:05', '1 h 05'],
  ])('%d ms: clock %s, length %s', (ms, clock, length) => {
    expect(elapsedLabel(ms)).toBe(clock);
    expect(recordingLength(ms)).toBe(length);
  });

  it('heads a card with its day and time', () => {
    expect(cardTitle(new Date(2026, 0, 7, 9, 5).getTime())).toBe('Reunião · 07/01 09:05');
  });

  it.each([
    [0, false, 0],
    [0.01, false, 14],
    [0.25, false, 70],
    [0.51, false, 100],
    [1, false, 100],
    [1, true, 0],
  ])('fills a meter for level %d (paused %s) to %d %%', (level, paused, pct) => {
    expect(meterPercent(level, paused)).toBe(pct);
  });
});

const rec = (over: Partial<Recording>): Recording => ({
  id: 'r',
  noteId: 'n',
  audioRel: 'a.wav',
  durationMs: 0,
  size: 0,
  status: 'recorded',
  model: null,
  device: null,
  lang: null,
  segments: null,
  error: null,
  createdAt: 0,
  updatedAt: 0,
  ...over,
});
const SEG = [{ start: 0, end: 1, text: 'oi' }];

describe('the status line', () => {
  it.each<[string, Partial<Recording>, Job | undefined, string | null]>([
    ['queued', {}, { pct: null, device: null }, 'Na fila para transcrever'],
    ['running, device unknown', {}, { pct: 0, device: null }, 'Transcrevendo · 0%'],
    [
      'running on the card',
      { status: 'done', segments: SEG },
      { pct: 42, device: 'gpu' },
      'Transcrevendo na placa de vídeo · 42%',
    ],
    ['running on the processor', {}, { pct: 7, device: 'cpu' }, 'Transcrevendo no processador · 7%'],
    ['failed', { status: 'error', error: 'x' }, undefined, 'Erro na transcrição'],
    ['done without speech', { status: 'done', segments: [] }, undefined, 'Nenhuma fala reconhecida'],
    ['done with speech', { status: 'done', segments: SEG }, undefined, null],
    ['waiting for a model', { error: 'sem-modelo' }, undefined, 'Esperando um modelo de transcrição'],
    ['never transcribed', {}, undefined, 'Não transcrita'],
  ])('%s', (_, over, job, expected) => {
    expect(statusLine(rec(over), job)).toBe(expected);
  });
});
