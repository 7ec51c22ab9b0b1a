import type { SyntheticEvent } from 'react';

import { playTooltip, SEGMENT_COLORS } from '../texts';
import type { SegKind } from '../types';
import { useLiveValue, useTimerDeps } from './context';

// Keeps the press from also opening the task or starting a card drag.
const stop = (e: SyntheticEvent) => e.stopPropagation();

/** Starts or pauses the task's timer; while it runs, filled with the open segment's colour. */
export function PlayButton({ taskId, size = 'small' }: { taskId: string; size?: 'small' | 'large' }) {
  const { engine } = useTimerDeps();
  const kind = useLiveValue((s) => (s.timer?.taskId === taskId ? s.timer.segKind : null)) as SegKind | null;
  const tip = playTooltip(kind !== null);
  return (
    <button
      type="button"
      className={`tm-play is-${size}${kind ? ' is-running' : ''}`}
      style={kind ? { background: SEGMENT_COLORS[kind], borderColor: SEGMENT_COLORS[kind] } : undefined}
      data-seg={kind ?? undefined}
      title={tip}
      aria-label={tip}
      aria-pressed={kind !== null}
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={(e) => {
        stop(e);
        void engine.toggle(taskId);
      }}
    >
      {kind ? <PauseIcon /> : <PlayIcon />}
    </button>
  );
}

/** The segment's dot; it pulses while time is being counted. */
export function SegmentDot({ kind }: { kind: SegKind }) {
  const counting = kind === 'active' || kind === 'support';
  return (
    <span
      className={`tm-dot${counting ? ' is-pulsing' : ''}`}
      data-seg={kind}
      style={{ background: SEGMENT_COLORS[kind] }}
    />
  );
}

function PlayIcon() {
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true">
      <path d="M5.5 3.6v8.8a.6.6 0 0 0 .9.5l6.6-4.4a.6.6 0 0 0 0-1L6.4 3.1a.6.6 0 0 0-.9.5z" fill="currentColor" />
    </svg>
  );
}

function PauseIcon() {
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true">
      <rect x="4" y="3" width="2.8" height="10" rx="0.8" fill="currentColor" />
      <rect x="9.2" y="3" width="2.8" height="10" rx="0.8" fill="currentColor" />
    </svg>
  );
}
