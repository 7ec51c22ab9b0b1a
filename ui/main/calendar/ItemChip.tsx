// One calendar item as a small line: its colour, its time when it has one, its title.

import { memo } from 'react';

import { timeOf, shortTime } from '../store/times';
import type { CalendarItem } from './types';

export const itemKey = (item: CalendarItem) => `${item.kind}:${item.id}`;

export const ItemChip = memo(function ItemChip({ item }: { item: CalendarItem }) {
  return (
    <div
      className={`cp-chip is-${item.kind}${item.done ? ' is-done' : ''}${item.overdue ? ' is-overdue' : ''}`}
      data-item={itemKey(item)}
      data-task-id={item.kind === 'task' ? item.id : undefined}
      style={{ ['--item' as string]: item.color }}
      title={item.title}
    >
      {!item.allDay && <span className="cp-chip-time">{shortTime(timeOf(item.start))}</span>}
      <span className="cp-chip-title">{item.title}</span>
    </div>
  );
});
