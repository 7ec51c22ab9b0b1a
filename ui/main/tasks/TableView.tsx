import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { durationShort, minutesLabel, readMinutes } from '../../shared/format';
import { useMainStore } from '../store';
import type { Client, Project, Status, Task, TaskType } from '../store/types';
import { PRIORITIES } from '../store/vocab';
import { ClientChip, DueLabel, StatusDot } from './bits';
import { TABLE_COLS_KEY, TABLE_SORT_KEY } from './settings';
import {
  nextSort,
  readSort,
  sortRows,
  tableMinWidth,
  visibleColumns,
  type ColumnKey,
  type SortLookup,
  type TableColumn,
} from './table';
import { NO_MATCH } from './texts';
import type { TaskData } from './useTaskData';
import { evenTops, sliceInView, useViewport } from './windowing';

const get = useMainStore.getState;

interface Editing {
  taskId: string;
  key: ColumnKey;
}

const PROGRAM_ALL = 'all';
const PROGRAM_FOCUS = 'focus';

function programValue(task: Task): string {
  return task.countMode === 'program' && task.programExe
    ? `p:${task.programExe}`
    : task.countMode === 'focus'
      ? PROGRAM_FOCUS
      : PROGRAM_ALL;
}

function programLabel(task: Task, names: ReadonlyMap<string, string>): string {
  if (task.countMode === 'program' && task.programExe) return names.get(task.programExe) ?? task.programExe;
  return task.countMode === 'focus' ? 'Apps de foco' : 'Todo o tempo';
}

function TextEditor({
  initial,
  placeholder,
  refuse,
  onCommit,
  onClose,
}: {
  initial: string;
  placeholder?: string;
  /** Why the text cannot be saved, or null when it can. */
  refuse?(text: string): string | null;
  onCommit(text: string): void;
  onClose(): void;
}) {
  const [text, setText] = useState(initial);
  const [invalid, setInvalid] = useState(false);
  // A row scrolled out of the drawn window unmounts without a blur: keep what was typed.
  const pending = useRef<{ text: string; onCommit(text: string): void } | null>(null);
  pending.current = pending.current && { text, onCommit };
  useEffect(() => {
    pending.current = { text: initial, onCommit };
    return () => {
      const last = pending.current;
      if (last && last.text !== initial && !refuse?.(last.text)) last.onCommit(last.text);
    };
    // Mounted once per edit; the latest text and callback are read from the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  /** The refusal, said in a toast; null when the text can be saved. */
  const refused = () => {
    const reason = refuse?.(text) ?? null;
    if (reason) get().showToast(reason, 'error');
    return reason;
  };
  return (
    <input
      className="tb-input"
      autoFocus
      value={text}
      placeholder={placeholder}
      aria-invalid={invalid}
      onChange={(e) => {
        setText(e.target.value);
        setInvalid(false);
      }}
      onBlur={() => {
        pending.current = null;
        if (!refused()) onCommit(text);
        onClose();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          // Text that cannot be saved stays in the cell to be corrected.
          if (refused()) setInvalid(true);
          else e.currentTarget.blur();
        }
        if (e.key === 'Escape') {
          e.stopPropagation();
          pending.current = null;
          onClose();
        }
      }}
    />
  );
}

function SelectEditor({
  value,
  options,
  onPick,
  onClose,
}: {
  value: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  onPick(v: string): void;
  onClose(): void;
}) {
  return (
    <select
      className="tb-input"
      autoFocus
      value={value}
      onChange={(e) => {
        onPick(e.target.value);
        onClose();
      }}
      onBlur={onClose}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

/** The deadline's date and time, open until the focus leaves both. */
function DueEditor({ task, onClose }: { task: Task; onClose(): void }) {
  return (
    <span
      className="tb-due-editor"
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) onClose();
      }}
      onKeyDown={(e) => {
        if (e.key !== 'Escape' && e.key !== 'Enter') return;
        e.stopPropagation();
        onClose();
      }}
    >
      <input
        type="date"
        className="tb-date"
        aria-label="Prazo"
        autoFocus
        value={task.dueDate ?? ''}
        onChange={(e) => get().patchTask(task.id, { dueDate: e.target.value || null })}
      />
      <input
        type="time"
        className="tb-date"
        aria-label="Horário"
        disabled={!task.dueDate}
        value={task.dueTime ?? ''}
        onChange={(e) => get().patchTask(task.id, { dueTime: e.target.value || null })}
      />
    </span>
  );
}

/** Name lookups shared by every row; they change only when their own lists do. */
interface Lookups {
  statusById: ReadonlyMap<string, Status>;
  clientById: ReadonlyMap<string, Client>;
  projectById: ReadonlyMap<string, Project>;
  typeById: ReadonlyMap<string, TaskType>;
  programNames: ReadonlyMap<string, string>;
}

// A row gets only its own values, so that a change to one task re-renders one row.
interface RowProps {
  task: Task;
  columns: TableColumn[];
  lookups: Lookups;
  done: boolean;
  overdue: boolean;
  reworks: number;
  clientMs: number;
  trackedMs: number;
  editingKey: ColumnKey | null;
  setEditing(e: Editing | null): void;
}

const Row = memo(function Row({
  task,
  columns,
  lookups,
  done,
  overdue,
  reworks,
  clientMs,
  trackedMs,
  editingKey,
  setEditing,
}: RowProps) {
  const s = get();
  const close = () => setEditing(null);
  const typeShown = columns.some((c) => c.key === 'type');
  const cell = (key: ColumnKey): ReactNode => {
    const editing = editingKey === key;
    switch (key) {
      case 'title': {
        if (editing)
          return (
            <TextEditor
              initial={task.title}
              onCommit={(t) => t.trim() && t !== task.title && get().patchTask(task.id, { title: t })}
              onClose={close}
            />
          );
        const type = !typeShown && task.typeId ? lookups.typeById.get(task.typeId)?.name : undefined;
        return (
          <span className={done ? 'tb-done' : ''} title={task.title}>
            {type && <span className="tv-type">{type} · </span>}
            {task.title}
          </span>
        );
      }
      case 'client': {
        if (editing) {
          const options = [
            { value: '', label: 'Sem cliente' },
            ...s.clients
              .filter((c) => !c.archived || c.id === task.clientId)
              .map((c) => ({ value: c.id, label: c.name })),
          ];
          return (
            <SelectEditor
              value={task.clientId ?? ''}
              options={options}
              onPick={(v) => get().patchTask(task.id, { clientId: v || null })}
              onClose={close}
            />
          );
        }
        return <ClientChip client={task.clientId ? lookups.clientById.get(task.clientId) : undefined} />;
      }
      case 'project': {
        if (editing) {
          const options = [
            { value: '', label: 'Sem projeto' },
            ...s.projects
              .filter((p) => p.status === 'open' || p.id === task.projectId)
              .map((p) => ({ value: p.id, label: p.name })),
          ];
          return (
            <SelectEditor
              value={task.projectId ?? ''}
              options={options}
              onPick={(v) => {
                const project = s.projects.find((p) => p.id === v);
                get().patchTask(
                  task.id,
                  project?.clientId ? { projectId: project.id, clientId: project.clientId } : { projectId: v || null },
                );
              }}
              onClose={close}
            />
          );
        }
        return task.projectId ? lookups.projectById.get(task.projectId)?.name : null;
      }
      case 'type': {
        if (editing) {
          const options = [{ value: '', label: 'Sem tipo' }, ...s.types.map((t) => ({ value: t.id, label: t.name }))];
          return (
            <SelectEditor
              value={task.typeId ?? ''}
              options={options}
              onPick={(v) => get().patchTask(task.id, { typeId: v || null })}
              onClose={close}
            />
          );
        }
        return task.typeId ? lookups.typeById.get(task.typeId)?.name : null;
      }
      case 'status': {
        if (editing)
          return (
            <SelectEditor
              value={task.statusId}
              options={s.statuses.map((x) => ({ value: x.id, label: x.name }))}
              onPick={(v) => get().patchTask(task.id, { statusId: v })}
              onClose={close}
            />
          );
        const status = lookups.statusById.get(task.statusId);
        return status ? (
          <span className="ls-status">
            <StatusDot color={status.color} />
            {status.name}
          </span>
        ) : null;
      }
      case 'priority': {
        if (editing)
          return (
            <SelectEditor
              value={String(task.priority)}
              options={[...PRIORITIES].reverse().map((p) => ({ value: String(p.value), label: p.label }))}
              onPick={(v) => get().patchTask(task.id, { priority: Number(v) as Task['priority'] })}
              onClose={close}
            />
          );
        const p = PRIORITIES[task.priority]!;
        return <span style={{ color: p.color }}>{p.label}</span>;
      }
      case 'program': {
        if (editing) {
          const exes = s.programs.map((p) => ({ value: `p:${p.exe}`, label: p.name }));
          if (task.programExe && !s.programs.some((p) => p.exe === task.programExe))
            exes.push({ value: `p:${task.programExe}`, label: task.programExe });
          return (
            <SelectEditor
              value={programValue(task)}
              options={[
                { value: PROGRAM_ALL, label: 'Todo o tempo — só a inatividade pausa' },
                { value: PROGRAM_FOCUS, label: 'Apps de foco — Design, Docs, IA…' },
                ...exes,
              ]}
              onPick={(v) =>
                get().patchTask(
                  task.id,
                  v.startsWith('p:')
                    ? { countMode: 'program', programExe: v.slice(2) }
                    : { countMode: v as Task['countMode'], programExe: null },
                )
              }
              onClose={close}
            />
          );
        }
        return programLabel(task, lookups.programNames);
      }
      case 'due':
        if (editing) return <DueEditor task={task} onClose={close} />;
        return task.dueDate ? <DueLabel task={task} overdue={overdue} done={done} /> : '—';
      case 'estimate':
        if (editing)
          return (
            <TextEditor
              initial={task.estimateMin ? minutesLabel(task.estimateMin) : ''}
              placeholder="ex.: 2h30"
              refuse={(t) => {
                const read = readMinutes(t);
                return read.ok ? null : read.error;
              }}
              onCommit={(t) => {
                const read = readMinutes(t);
                if (read.ok && read.minutes !== task.estimateMin)
                  get().patchTask(task.id, { estimateMin: read.minutes });
              }}
              onClose={close}
            />
          );
        return task.estimateMin ? minutesLabel(task.estimateMin) : null;
      case 'tracked':
        return trackedMs > 0 ? durationShort(trackedMs) : '—';
      case 'reworks':
        return reworks ? String(reworks) : '—';
      case 'clientTime':
        return clientMs ? durationShort(clientMs) : '—';
    }
  };
  const editable = (key: ColumnKey) => !['tracked', 'reworks', 'clientTime'].includes(key);
  return (
    <tr data-task-id={task.id} className={done ? 'is-done' : ''}>
      {columns.map((c) => (
        <td
          key={c.key}
          className={`${c.numeric ? 'is-numeric' : ''}${editable(c.key) ? ' is-editable' : ''}${editingKey === c.key ? ' is-editing' : ''}`}
          onClick={() => editable(c.key) && editingKey !== c.key && setEditing({ taskId: task.id, key: c.key })}
        >
          {cell(c.key)}
        </td>
      ))}
    </tr>
  );
});

// The row height the style sheet gives (.tb td), used until a drawn row is measured.
const ROW_HEIGHT = 39;
const OVERSCAN_ROWS = 8;

export function TableView({ data, showDone }: { data: TaskData; showDone: boolean }) {
  const settings = useMainStore((s) => s.settings);
  const programs = useMainStore((s) => s.programs);
  const columns = useMemo(() => visibleColumns(settings[TABLE_COLS_KEY]), [settings]);
  const sort = readSort(settings[TABLE_SORT_KEY]);
  const [editing, setEditing] = useState<Editing | null>(null);
  const { statusById, clientById, projectById, typeById } = data;
  const lookups = useMemo<Lookups>(
    () => ({
      statusById,
      clientById,
      projectById,
      typeById,
      programNames: new Map(programs.map((p) => [p.exe, p.name])),
    }),
    [statusById, clientById, projectById, typeById, programs],
  );
  const view = useViewport();
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT);

  const rows = useMemo(() => {
    const tasks = showDone ? data.filtered : data.filtered.filter((t) => !data.doneIds.has(t.statusId));
    const lookup: SortLookup = {
      typeName: (id) => (id ? data.typeById.get(id)?.name : undefined),
      clientName: (id) => (id ? data.clientById.get(id)?.name : undefined),
      projectName: (id) => (id ? data.projectById.get(id)?.name : undefined),
      statusPosition: (id) => data.statusById.get(id)?.position,
      endOfDay: data.endOfDay,
      trackedMs: (id) => data.tracked.get(id) ?? 0,
      reworks: (id) => data.facts.get(id)?.reworks ?? 0,
      clientMs: (id) => data.facts.get(id)?.clientMs ?? 0,
    };
    return sortRows(tasks, sort, lookup);
    // The sort is read from settings, which the memo already follows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, showDone, settings]);

  const tops = useMemo(() => evenTops(rows.length, rowHeight), [rows.length, rowHeight]);
  const slice = sliceInView(tops, view.top, view.height, OVERSCAN_ROWS * rowHeight);

  // Rows are sized by the style sheet; the spacers follow what the browser drew.
  useLayoutEffect(() => {
    const row = view.el?.querySelector('tbody tr[data-task-id]');
    const h = row?.getBoundingClientRect().height;
    if (h && Math.abs(h - rowHeight) > 0.5) setRowHeight(h);
  });

  if (rows.length === 0) return <p className="tv-empty">{NO_MATCH}</p>;
  const pad = (height: number, key: string) =>
    height > 0 && (
      <tr key={key} className="tb-pad" aria-hidden="true">
        <td colSpan={columns.length} style={{ height }} />
      </tr>
    );
  return (
    <div className="tb-wrap" ref={view.ref}>
      <table className="tb" style={{ minWidth: tableMinWidth(columns) }}>
        <colgroup>
          {columns.map((c) => (
            <col key={c.key} style={c.key === 'title' ? undefined : { width: c.width }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {columns.map((c) => (
              <th
                key={c.key}
                className={c.numeric ? 'is-numeric' : ''}
                aria-sort={sort?.key === c.key ? (sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}
                onClick={() => get().setSetting(TABLE_SORT_KEY, nextSort(sort, c.key))}
              >
                {c.header}
                {sort?.key === c.key && <span className="tb-arrow">{sort.dir === 'asc' ? ' ▲' : ' ▼'}</span>}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {pad(slice.before, 'before')}
          {rows.slice(slice.start, slice.end).map((t) => {
            const f = data.facts.get(t.id);
            return (
              <Row
                key={t.id}
                task={t}
                columns={columns}
                lookups={lookups}
                done={data.doneIds.has(t.statusId)}
                overdue={!!f?.overdue}
                reworks={f?.reworks ?? 0}
                clientMs={f?.clientMs ?? 0}
                trackedMs={data.tracked.get(t.id) ?? 0}
                editingKey={editing?.taskId === t.id ? editing.key : null}
                setEditing={setEditing}
              />
            );
          })}
          {pad(slice.after, 'after')}
        </tbody>
      </table>
    </div>
  );
}
