import { durationsAlike, durationShort, minutesLabel } from '../../../shared/format';
import type { Task } from '../../store/types';
import { useMain } from './context';
import { trackedTime } from './rules';

export function SummarySection({ task, reworks, clientMs }: { task: Task; reworks: number; clientMs: number }) {
  const sessions = useMain((s) => s.sessions);
  const { totalMs, programMs } = trackedTime(task.id, sessions);
  // The time in the program is part of the total: both in the same precision.
  const [total, inProgram] = durationsAlike([totalMs, programMs]);
  const figures: Array<[string, string]> = [
    ['Tempo total', total],
    ['No programa', inProgram],
    ['Estimado', task.estimateMin == null ? '—' : minutesLabel(task.estimateMin)],
    ['Refações', String(reworks)],
    ['Com o cliente', clientMs > 0 ? durationShort(clientMs) : '—'],
  ];
  return (
    <section className="tp-section">
      <h3 className="tp-section-title">Resumo</h3>
      <dl className="tp-summary">
        {figures.map(([label, value]) => (
          <div key={label} className="tp-figure">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
