// Which kind of segment a sample belongs to.

import {
  DISTRACTION,
  effectiveMode,
  inTaskProgram,
  type ActivitySample,
  type Classification,
  type FocusTask,
} from '../focus';
import type { SegKind } from './types';

export interface KindContext {
  idleThresholdMs: number;
  /** The task's panel is the one open in the main window. */
  panelOpen: boolean;
}

export function segmentKind(
  task: Pick<FocusTask, 'countMode' | 'programExe'> | null,
  sample: Pick<ActivitySample, 'exe' | 'isSelf' | 'idleMs'>,
  focus: Pick<Classification, 'app'>,
  context: KindContext,
): SegKind {
  if (sample.idleMs >= context.idleThresholdMs) return 'idle';
  const mode = effectiveMode(task);
  if (sample.isSelf) return mode === 'all' || context.panelOpen ? 'support' : 'away';
  if (mode === 'all') return 'support';
  if (inTaskProgram(task, sample.exe)) return 'active';
  if (focus.app && focus.app.categoryId !== DISTRACTION) return 'support';
  return 'away';
}
