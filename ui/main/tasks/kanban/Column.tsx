import { memo, useEffect, useRef, useState, type ReactNode } from 'react';

import { durationShort } from '../../../shared/format';
import type { Status, Task } from '../../store/types';
import { NEXT_TASK_SLOT, shareText } from '../texts';
import { useKanbanDrag } from './dragState';

export interface ColumnProps {
  status: Status;
  /** The cards shown, in order. */
  list: Task[];
  /** Filtered tasks of the column, hidden ones included. */
  count: number;
  /** Filtered tasks of the board. */
  total: number;
  trackedMs: number;
  collapsed: boolean;
  /** Done columns: tasks past the shown limit. */
  hiddenCount: number;
  renaming: boolean;
  renderCard(task: Task, options: { hidden?: boolean }): ReactNode;
  /** The card carried from the keyboard, drawn where it would land. */
  renderLifted(taskId: string): ReactNode;
  onRename(statusId: string, name: string | null): void;
  onStartRename(statusId: string): void;
  onExpand(statusId: string): void;
  onShowMore(): void;
  onNewTask(statusId: string): void;
  onMenu(statusId: string, at: { x: number; y: number }): void;
}

function ColumnName({
  status,
  renaming,
  onRename,
  onStartRename,
}: Pick<ColumnProps, 'status' | 'renaming' | 'onRename' | 'onStartRename'>) {
  const [text, setText] = useState(status.name);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!renaming) return;
    setText(status.name);
    input.current?.focus();
    input.current?.select();
  }, [renaming, status.name]);
  if (!renaming)
    return (
      <button
        type="button"
        className="kb-col-name"
        title="Clique para renomear"
        onClick={() => onStartRename(status.id)}
      >
        {status.name}
      </button>
    );
  return (
    <input
      ref={input}
      className="kb-col-rename"
      aria-label="Nome da coluna"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => onRename(status.id, text)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onRename(status.id, text);
        else if (e.key === 'Escape') {
          e.stopPropagation();
          onRename(status.id, null);
        }
      }}
    />
  );
}

/** A board column; during a drag, only the columns the card leaves or enters draw again. */
export const Column = memo(function Column(p: ColumnProps) {
  const { status } = p;
  const hiddenId = useKanbanDrag((d) => (d.fromId === status.id ? d.taskId : null));
  const roomAt = useKanbanDrag((d) => (d.taskId && d.overId === status.id ? d.index : -1));
  const lift = useKanbanDrag((d) => (d.overId === status.id ? d : null));
  const delta = (roomAt >= 0 && !hiddenId ? 1 : 0) - (hiddenId && roomAt < 0 ? 1 : 0);
  const countLine = (
    <span className="kb-col-count">
      {p.count}
      {delta !== 0 && (
        <span className="kb-col-delta" style={{ color: status.color }}>
          {delta > 0 ? '+1' : '−1'}
        </span>
      )}
    </span>
  );

  const onContextMenu = (e: React.MouseEvent) => {
    if ((e.target as Element).closest('[data-task-id]')) return;
    e.preventDefault();
    p.onMenu(status.id, { x: e.clientX, y: e.clientY });
  };

  if (p.collapsed)
    return (
      <section
        className="kb-col is-collapsed"
        data-column-id={status.id}
        aria-label={status.name}
        onContextMenu={onContextMenu}
        onClick={() => p.onExpand(status.id)}
        title="Expandir"
      >
        <span className="kb-col-color" style={{ background: status.color }} />
        {countLine}
        <span className="kb-col-vertical">{status.name}</span>
      </section>
    );

  const shown: ReactNode[] = [];
  const others = hiddenId ? p.list.filter((t) => t.id !== hiddenId) : p.list;
  const room =
    roomAt < 0 ? null : lift?.mode === 'keyboard' && lift.taskId ? (
      <div key="room" className="kb-lifted-slot">
        {p.renderLifted(lift.taskId)}
      </div>
    ) : (
      <div key="room" className="kb-room" style={{ height: lift?.height ?? 0 }} />
    );
  others.forEach((t, i) => {
    if (i === roomAt) shown.push(room);
    shown.push(<div key={t.id}>{p.renderCard(t, {})}</div>);
  });
  if (roomAt >= others.length) shown.push(room);
  // The card being dragged stays mounted (hidden) so that the pointer keeps its target.
  const source = hiddenId ? p.list.find((t) => t.id === hiddenId) : undefined;

  const share = p.total ? (p.count / p.total) * 100 : 0;
  return (
    <section className="kb-col" data-column-id={status.id} aria-label={status.name} onContextMenu={onContextMenu}>
      <header className="kb-col-head">
        <div className="kb-col-title">
          <span className="kb-col-color" style={{ background: status.color }} />
          <ColumnName status={status} renaming={p.renaming} onRename={p.onRename} onStartRename={p.onStartRename} />
          {countLine}
          <button
            type="button"
            className="kb-col-more"
            aria-label="Opções da coluna"
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              p.onMenu(status.id, { x: r.left, y: r.bottom + 4 });
            }}
          >
            ⋯
          </button>
        </div>
        <div className="kb-col-share" title={shareText(p.count, p.total)}>
          <div className="kb-col-bar">
            <div style={{ width: `${share}%`, background: status.color }} />
          </div>
          <span className="kb-col-stats">
            <span>{shareText(p.count, p.total)}</span>
            <span>{durationShort(p.trackedMs)}</span>
          </span>
        </div>
      </header>
      <div className="kb-col-list">
        {shown}
        {source && (
          <div key={source.id} className="is-hidden">
            {p.renderCard(source, { hidden: true })}
          </div>
        )}
        {p.hiddenCount > 0 && (
          <button type="button" className="kb-show-more" onClick={p.onShowMore}>
            Mostrar mais ({p.hiddenCount} mais antigas)
          </button>
        )}
        <button type="button" className="kb-next-slot" onClick={() => p.onNewTask(status.id)}>
          {NEXT_TASK_SLOT}
        </button>
      </div>
    </section>
  );
});
