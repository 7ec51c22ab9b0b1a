import { dateTimeLabel } from '../../../shared/format';
import { useMain } from './context';
import { columnHistory } from './rules';
import type { PanelSlots } from './TaskDetails';

export function HistoryTab({ taskId, slots }: { taskId: string; slots: PanelSlots }) {
  const changes = useMain((s) => s.statusChanges);
  const statuses = useMain((s) => s.statuses);
  const rows = columnHistory(taskId, changes, statuses);
  const Sessions = slots.sessions;
  const TimerEvents = slots.timerEvents;

  return (
    <>
      {Sessions && (
        <section className="tp-section">
          <h3 className="tp-section-title">Sessões</h3>
          <Sessions taskId={taskId} />
        </section>
      )}
      {TimerEvents && <TimerEvents taskId={taskId} />}
      <section className="tp-section">
        <h3 className="tp-section-title">Mudanças de coluna</h3>
        <ul className="tp-history">
          {rows.map((r) => (
            <li key={r.id} className="tp-history-row">
              <span className="tp-history-text">{r.text}</span>
              {r.rework && <span className="tp-badge is-warn">refação</span>}
              <span className="tp-history-at">{dateTimeLabel(r.at)}</span>
            </li>
          ))}
        </ul>
      </section>
    </>
  );
}
