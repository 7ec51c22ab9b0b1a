// Small pieces every task view draws the same way.

import { daysFromToday, dueLabel } from '../../shared/format';
import { PRIORITIES } from '../store/vocab';
import type { Client, Tag, Task } from '../store/types';
import { useTaskViewSlots, type TimerSlotProps } from './slots';

export function ClientChip({ client }: { client: Client | undefined }) {
  if (!client) return null;
  return (
    <span className="tv-client" title={client.name}>
      <span className="tv-dot" style={{ background: client.color }} />
      <span className="tv-client-name">{client.name}</span>
    </span>
  );
}

/** The deadline's tone: red when overdue, warning for today and tomorrow, muted otherwise. */
export function dueTone(task: Pick<Task, 'dueDate'>, overdue: boolean, done: boolean): string {
  if (done) return 'is-done';
  if (overdue) return 'is-overdue';
  const days = task.dueDate ? daysFromToday(task.dueDate) : 99;
  return days <= 1 ? 'is-soon' : '';
}

export function DueLabel({ task, overdue, done }: { task: Task; overdue: boolean; done: boolean }) {
  if (!task.dueDate) return null;
  return (
    <span className={`tv-due ${dueTone(task, overdue, done)}`}>
      <CalendarIcon />
      {dueLabel(task.dueDate)}
      {task.dueTime ? ` ${task.dueTime}` : ''}
    </span>
  );
}

/** Only "Alta" and "Urgente" are marked; "Urgente" as a filled label. */
export function PriorityMark({ priority }: { priority: number }) {
  if (priority < 2) return null;
  const p = PRIORITIES[priority]!;
  return priority === 3 ? (
    <span className="tv-urgent" style={{ background: p.color }}>
      {p.label.toUpperCase()}
    </span>
  ) : (
    <span className="tv-high" style={{ color: p.color }} title={`Prioridade ${p.label}`}>
      ▲ {p.label}
    </span>
  );
}

export function Badges({ overdue, needsAdjust }: { overdue: boolean; needsAdjust: boolean }) {
  return (
    <>
      {overdue && <span className="tv-badge is-overdue">Atrasado</span>}
      {needsAdjust && <span className="tv-badge is-adjust">Fazer ajustes</span>}
    </>
  );
}

export function TagChip({ tag }: { tag: Tag }) {
  return (
    <span className="tv-tag" style={{ color: tag.color, borderColor: `${tag.color}55` }}>
      {tag.name}
    </span>
  );
}

export function RepeatIcon() {
  return (
    <svg className="tv-icon" width="13" height="13" viewBox="0 0 16 16" aria-label="Tarefa recorrente" role="img">
      <path
        d="M3 7a5 5 0 0 1 8.6-3.4L13 5M13 2v3h-3M13 9a5 5 0 0 1-8.6 3.4L3 11m0 3v-3h3"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.4"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function CalendarIcon() {
  return (
    <svg className="tv-icon" width="12" height="12" viewBox="0 0 16 16" aria-hidden>
      <rect x="2" y="3" width="12" height="11" rx="2" fill="none" stroke="currentColor" strokeWidth="1.4" />
      <path d="M2 7h12M5 1.5v3M11 1.5v3" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
    </svg>
  );
}

/** The timer's button and live time, once the timer part fills the slot. */
export function TimerSlot(props: TimerSlotProps) {
  const Timer = useTaskViewSlots((s) => s.timer);
  return Timer ? <Timer {...props} /> : null;
}

export function StatusDot({ color, hollow = false }: { color: string | null; hollow?: boolean }) {
  return color && !hollow ? (
    <span className="tv-dot" style={{ background: color }} />
  ) : (
    <span className="tv-dot is-hollow" />
  );
}
