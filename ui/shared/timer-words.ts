// The timer's words and colours that both documents draw: the island has no store of its own,
// so these sit here rather than with the timer.

import type { CountMode } from '../main/store/types';
import type { SegKind } from '../main/timer/types';

export const SEGMENT_COLORS: Readonly<Record<SegKind, string>> = {
  active: '#4cb877',
  support: '#5b9cf5',
  away: '#e8b04b',
  idle: '#8b8d98',
};

/** The dot of these kinds pulses: time is being counted. */
export const isCounting = (kind: SegKind): boolean => kind === 'active' || kind === 'support';

export const MODE_NAMES: Readonly<Record<CountMode, string>> = {
  program: 'Programa específico',
  focus: 'Apps de foco',
  all: 'Todo o tempo',
};
