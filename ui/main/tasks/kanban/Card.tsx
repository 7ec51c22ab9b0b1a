import { memo } from 'react';

import { durationShort } from '../../../shared/format';
import type { ChecklistStats, Client, Tag, Task } from '../../store/types';
import { useTaskViewSlots } from '../slots';
import { Badges, ClientChip, DueLabel, PriorityMark, RepeatIcon, TagChip, TimerSlot } from '../bits';

export interface CardProps {
  task: Task;
  typeName: string | null;
  client: Client | undefined;
  tag1: Tag | undefined;
  tag2: Tag | undefined;
  overdue: boolean;
  needsAdjust: boolean;
  done: boolean;
  checklist: ChecklistStats | undefined;
  trackedMs: number;
  /** Lifted from the keyboard, or the picture under the pointer. */
  lifted?: boolean;
  hidden?: boolean;
}

/** A Kanban card; drawn again only when one of its own values changes. */
export const Card = memo(function Card(p: CardProps) {
  const { task } = p;
  const timer = useTaskViewSlots((s) => s.timer !== null);
  const badges = !p.done && (p.overdue || p.needsAdjust);
  const firstRow = task.priority >= 2 || badges || p.tag1;
  const complete = p.checklist && p.checklist.done === p.checklist.total;
  const foot = p.client || task.dueDate || task.recurrenceId || p.checklist || p.trackedMs > 0 || (timer && !p.done);
  return (
    <div
      className={`kb-card${p.done ? ' is-done' : ''}${p.lifted ? ' is-lifted' : ''}${p.hidden ? ' is-hidden' : ''}`}
      data-task-id={task.id}
      data-card-id={task.id}
      tabIndex={0}
      role="button"
      aria-roledescription="cartão"
    >
      {firstRow && (
        <div className="kb-card-top">
          <PriorityMark priority={task.priority} />
          {!p.done && <Badges overdue={p.overdue} needsAdjust={p.needsAdjust} />}
          {p.tag1 && <TagChip tag={p.tag1} />}
          {p.tag2 && <TagChip tag={p.tag2} />}
        </div>
      )}
      <div className="kb-card-title">
        {p.typeName && <span className="tv-type">{p.typeName} · </span>}
        {task.title}
      </div>
      {foot && (
        <div className="kb-card-foot">
          <ClientChip client={p.client} />
          <DueLabel task={task} overdue={p.overdue} done={p.done} />
          {task.recurrenceId && <RepeatIcon />}
          {p.checklist && (
            <span className={`tv-checklist${complete ? ' is-complete' : ''}`} title="Checklist">
              ☑ {p.checklist.done}/{p.checklist.total}
            </span>
          )}
          <span className="kb-card-spacer" />
          {p.trackedMs > 0 && <span className="tv-tracked">{durationShort(p.trackedMs)}</span>}
          {!p.done && <TimerSlot task={task} where="card" done={p.done} />}
        </div>
      )}
    </div>
  );
});
