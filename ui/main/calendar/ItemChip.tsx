// One calendar item as a small line: its colour, its time when it has one, its title.

import { memo } from 'react';

import { timeOf, shortTime } from '../store/times';
import type { CalendarItem } from './types';

export const itemKey = (item: CalendarItem) => `${item.kind}:${item.id}`;

/**
 * One element per chip, its time drawn from `data-time`: a month shows a few hundred of them
 * and builds them all again on every switch.
 */
export const ItemChip = memo(function ItemChip({ item }: { item: CalendarItem }) {
  return (
    <div
      className={`cp-chip is-${item.kind}${item.done ? ' is-done' : ''}${item.overdue ? ' is-overdue' : ''}`}
      data-item={itemKey(item)}
      data-task-id={item.kind === 'task' ? item.id : undefined}
      data-time={item.allDay ? undefined : shortTime(timeOf(item.start))}
      style={{ ['--item' as string]: item.color }}
      title={item.title}
    >
      {item.title}
    </div>
  );
});
