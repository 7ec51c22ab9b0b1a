import { hoursClock } from '../../../shared/format';
import { label } from '../texts';
import { sessionMs } from '../totals';
import { useLiveValue, useTimerDeps } from './context';
import { PlayButton, SegmentDot } from './PlayButton';

/** The running timer under "Nova tarefa": what it counts, for how long, on which task. */
export function SidebarCard() {
  const { store } = useTimerDeps();
  const taskId = useLiveValue((s) => s.timer?.taskId ?? null);
  const kind = useLiveValue((s) => s.timer?.segKind ?? null);
  const status = useLiveValue((s) => {
    const task = s.timer && s.tasks.find((t) => t.id === s.timer!.taskId);
    return s.timer ? label(s.timer, task ?? null, s.programs) : '';
  });
  const time = useLiveValue((s, at) => (s.timer ? hoursClock(sessionMs(s.timer, Math.max(at, s.timer.segStart))) : ''));
  const heading = useLiveValue((s) => {
    const task = s.timer && s.tasks.find((t) => t.id === s.timer!.taskId);
    if (!task) return '';
    const type = task.typeId ? s.types.find((t) => t.id === task.typeId)?.name : undefined;
    return type ? `${type} · ${task.title}` : task.title;
  });
  if (!taskId || !kind) return null;
  return (
    <div className="tm-card" role="region" aria-label="Cronômetro">
      <div className="tm-card-status">
        <SegmentDot kind={kind} />
        <span className="tm-card-label">{status}</span>
      </div>
      <div className="tm-card-main">
        <span className="tm-clock" aria-label="Tempo da sessão">
          {time}
        </span>
        <PlayButton taskId={taskId} />
      </div>
      <button type="button" className="tm-card-task" title={heading} onClick={() => store.getState().openTask(taskId)}>
        {heading}
      </button>
    </div>
  );
}
