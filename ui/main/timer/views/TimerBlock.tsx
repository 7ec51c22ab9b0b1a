import { hoursClock } from '../../../shared/format';
import { label, modeHint, timerTexts } from '../texts';
import { sessionMs, taskTimeMs } from '../totals';
import { useLiveValue, useOpenDialog } from './context';
import { PlayButton, SegmentDot } from './PlayButton';

/** The panel's timer: the task time, and what the timer is doing or how it would count. */
export function TimerBlock({ taskId }: { taskId: string }) {
  const open = useOpenDialog();
  const kind = useLiveValue((s) => (s.timer?.taskId === taskId ? s.timer.segKind : null));
  const total = useLiveValue((s, at) => {
    const t = s.timer?.taskId === taskId ? Math.max(at, s.timer.segStart) : at;
    return hoursClock(taskTimeMs(taskId, s.sessions, s.timer, { at: t }));
  });
  const line = useLiveValue((s, at) => {
    const task = s.tasks.find((t) => t.id === taskId);
    if (!task) return '';
    if (s.timer?.taskId !== taskId) return modeHint(task, s.programs);
    const session = hoursClock(sessionMs(s.timer, Math.max(at, s.timer.segStart)));
    return `${label(s.timer, task, s.programs)}${timerTexts.sessionPrefix}${session}`;
  });
  return (
    <div className={`tm-block${kind ? ' is-running' : ''}`}>
      <PlayButton taskId={taskId} size="large" />
      <div className="tm-block-text">
        <span className="tm-block-time" aria-label="Tempo da tarefa">
          {total}
        </span>
        <span className="tm-block-line">
          {kind && <SegmentDot kind={kind} />}
          <span className={kind ? 'tm-block-status' : 'tm-block-hint'}>{line}</span>
        </span>
      </div>
      <button
        type="button"
        className="button tm-add-time"
        title={timerTexts.addTimeTip}
        onClick={() => open({ kind: 'add', taskId })}
      >
        {timerTexts.addTime}
      </button>
    </div>
  );
}
