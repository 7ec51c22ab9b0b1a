import { useEffect, useLayoutEffect, useRef, useState, type ComponentType } from 'react';

import { now } from '../../../shared/clock';
import { relativeTime } from '../../../shared/format';
import { changesByTask, endOfDay, taskFacts } from '../../store/facts';
import type { Task, TaskPatch } from '../../store/types';
import { DROP_HINT, useDropZone, windowDropZones } from '../../../shared/drop-zones';
import { AttachmentsTab, attachPaths } from './AttachmentsTab';
import { ChecklistTab } from './ChecklistTab';
import { NotesTab, noteHasContent } from './NotesTab';
import { CommentsTab } from './CommentsTab';
import { useActions, useDetails, useMain } from './context';
import { HistoryTab } from './HistoryTab';
import { RepeatSection } from './RepeatSection';
import { SummarySection } from './SummarySection';
import { PANEL_TABS, useLastTab, type PanelTab } from './tabs';
import { TaskFields } from './TaskFields';

export const TITLE_SAVE_DELAY_MS = 600;

/** Pieces the time tracking puts into the panel when it lands. */
export interface PanelSlots {
  /** Below "Criada … · editada …": the task's timer. */
  timerBlock?: ComponentType<{ taskId: string }>;
  /** "Sessões" in "Histórico". */
  sessions?: ComponentType<{ taskId: string }>;
  /** "Cronômetro" in "Histórico": the timer events, as a whole section (absent when there are none). */
  timerEvents?: ComponentType<{ taskId: string }>;
  /** "Relatório": the task's report. */
  report?: ComponentType<{ taskId: string }>;
  /** Under the task's note: the notebook's notes linked to it. */
  linkedNotes?: ComponentType<{ taskId: string }>;
}

export const UNFINISHED_REPORT_TEXT = 'A tarefa ainda não foi concluída: este é o relatório até agora.';

/** Re-renders now and then so that relative times stay true while the panel is open. */
function useTicking(everyMs = 30_000): number {
  const [at, setAt] = useState(now);
  useEffect(() => {
    const timer = setInterval(() => setAt(now()), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return at;
}

export function TaskDetails({ task, slots, onClose }: { task: Task; slots: PanelSlots; onClose(): void }) {
  const { main } = useActions();
  const statuses = useMain((s) => s.statuses);
  const statusChanges = useMain((s) => s.statusChanges);
  const eod = useMain((s) => endOfDay(s.settings));
  const at = useTicking();
  const history = changesByTask(statusChanges.filter((c) => c.taskId === task.id)).get(task.id) ?? [];
  const facts = taskFacts(task, history, statuses, eod, Math.max(at, now()));
  const status = statuses.find((s) => s.id === task.statusId);
  const [asking, setAsking] = useState(false);
  const tab = useLastTab((s) => s.tab);
  const chooseTab = useLastTab((s) => s.choose);
  const TimerBlock = slots.timerBlock;
  const Report = slots.report;

  const patch = (p: TaskPatch) => main().patchTask(task.id, p);
  const actions = useActions();
  const body = useRef<HTMLDivElement>(null);
  // Files dropped anywhere on the panel are attached, and the list shows them arrive.
  // (From "Notas" the tab stays: a drop on the note's text goes into the note itself.)
  const dropping = useDropZone(windowDropZones(), body, (paths) => {
    if (useLastTab.getState().tab !== 'notes') chooseTab('attachments');
    void attachPaths(task.id, paths, actions);
  });

  return (
    <div className={`tp-body${dropping ? ' is-dropping' : ''}`} ref={body} data-drop-hint={DROP_HINT}>
      <header className="tp-head">
        <span className="tp-status" style={{ ['--status' as string]: status?.color ?? 'var(--subtle)' }}>
          {status?.name ?? '—'}
        </span>
        {facts.overdue && <span className="tp-badge is-danger">Atrasado</span>}
        {facts.needsAdjust && <span className="tp-badge is-warn">Fazer ajustes</span>}
        <span className="tp-head-space" />
        <button
          type="button"
          className="tp-icon-button"
          aria-label="Excluir tarefa"
          title="Excluir tarefa"
          onClick={() => setAsking(true)}
        >
          <TrashIcon />
        </button>
        <button type="button" className="tp-icon-button" aria-label="Fechar" title="Fechar" onClick={onClose}>
          ×
        </button>
      </header>
      {asking && (
        <div className="tp-confirm" role="alertdialog" aria-label="Excluir tarefa">
          <p>{`Excluir “${task.title}”? Isso apaga também o histórico dela e não dá para desfazer.`}</p>
          <div className="tp-confirm-actions">
            <button type="button" className="button" onClick={() => setAsking(false)}>
              Cancelar
            </button>
            <button
              type="button"
              className="button is-danger"
              onClick={() => {
                main().deleteTask(task.id);
                main().showToast('Tarefa excluída');
              }}
            >
              Excluir
            </button>
          </div>
        </div>
      )}
      <div className="tp-scroll">
        <TitleField title={task.title} onSave={(title) => patch({ title })} />
        <p className="tp-meta">{`Criada ${relativeTime(task.createdAt)} · editada ${relativeTime(task.updatedAt)}`}</p>
        {TimerBlock && (
          <div className="tp-timer-slot">
            <TimerBlock taskId={task.id} />
          </div>
        )}
        <Tabs taskId={task.id} tab={tab} onChoose={chooseTab} />
        <div className="tp-tab-body" role="tabpanel" aria-label={PANEL_TABS.find((t) => t.id === tab)!.label}>
          {tab === 'details' && (
            <>
              <TaskFields value={task} onPatch={patch} />
              <RepeatSection task={task} />
              <SummarySection task={task} reworks={facts.reworks} clientMs={facts.clientMs} />
            </>
          )}
          {tab === 'notes' && (
            <>
              <NotesTab taskId={task.id} />
              {slots.linkedNotes && <slots.linkedNotes taskId={task.id} />}
            </>
          )}
          {tab === 'checklist' && <ChecklistTab />}
          {tab === 'comments' && <CommentsTab />}
          {tab === 'attachments' && <AttachmentsTab />}
          {tab === 'report' && (
            <>
              {status?.kind !== 'done' && <p className="tp-report-note">{UNFINISHED_REPORT_TEXT}</p>}
              {Report && <Report taskId={task.id} />}
            </>
          )}
          {tab === 'history' && <HistoryTab taskId={task.id} slots={slots} />}
        </div>
      </div>
    </div>
  );
}

function Tabs({ taskId, tab, onChoose }: { taskId: string; tab: PanelTab; onChoose(tab: PanelTab): void }) {
  const stats = useMain((s) => s.checklistStats[taskId]);
  const comments = useDetails((s) => (s.taskId === taskId ? s.comments.length : 0));
  const attachments = useDetails((s) => (s.taskId === taskId ? s.attachments.length : 0));
  const noted = useDetails((s) => s.taskId === taskId && noteHasContent(s.noteHtml));
  const count = (id: PanelTab) => {
    if (id === 'checklist' && stats?.total) return `${stats.done}/${stats.total}`;
    if (id === 'comments' && comments) return String(comments);
    if (id === 'attachments' && attachments) return String(attachments);
    return null;
  };
  // The chosen tab in sight when the row is wider than the panel.
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [tab]);
  return (
    <div className="tp-tabs" role="tablist" aria-label="Seções da tarefa" ref={list}>
      {PANEL_TABS.map((t) => {
        const n = count(t.id);
        return (
          <button
            key={t.id}
            type="button"
            role="tab"
            className="tp-tab"
            data-tab={t.id}
            aria-selected={tab === t.id}
            onClick={() => onChoose(t.id)}
          >
            <span className="tp-tab-label">{t.label}</span>
            {t.id === 'notes' && noted && <span className="tp-tab-dot" aria-label="com texto" />}
            {n && <span className="tp-tab-count">{n}</span>}
          </button>
        );
      })}
    </div>
  );
}

/** Saved a moment after the last keystroke, on leaving the field and on Enter; never empty. */
function TitleField({ title, onSave }: { title: string; onSave(title: string): void }) {
  const [text, setText] = useState(title);
  const dirty = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const save = useRef(onSave);
  save.current = onSave;
  const pending = useRef(text);
  pending.current = text;

  const flush = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
    if (!dirty.current) return;
    dirty.current = false;
    if (pending.current.trim()) save.current(pending.current);
  };

  // A title changed elsewhere shows here unless the user is typing over it.
  useEffect(() => {
    if (!dirty.current) setText(title);
  }, [title]);

  useEffect(() => flush, []);

  // Grows with a long title instead of scrolling inside one line.
  const box = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${el.scrollHeight}px`;
  }, [text]);

  return (
    <textarea
      ref={box}
      className="tp-title"
      aria-label="Nome da tarefa"
      rows={1}
      value={text}
      onChange={(e) => {
        setText(e.target.value.replace(/\n/g, ' '));
        dirty.current = true;
        clearTimeout(timer.current);
        timer.current = setTimeout(flush, TITLE_SAVE_DELAY_MS);
      }}
      onBlur={() => {
        flush();
        if (!text.trim()) setText(title);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          flush();
        }
      }}
    />
  );
}

function TrashIcon() {
  return (
    <svg width="15" height="15" viewBox="0 0 16 16" aria-hidden="true">
      <path
        d="M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.6 8.5h5.8l.6-8.5M6.8 7v4M9.2 7v4"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
