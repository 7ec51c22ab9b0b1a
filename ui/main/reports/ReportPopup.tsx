// The report that pops up when a task is completed (`popups.report`), and the report views
// bound to one store, data layer and live clock.

import { useEffect, useState, type ComponentType } from 'react';
import { useStore } from 'zustand';

import { watchCompletions } from './completion';
import { ReportViewContext, TaskReportView, type ReportViewDeps } from './TaskReport';

export const popupTitle = (title: string) => `Relatório: ${title}`;
export const CLOSE_TEXT = 'Fechar';

/**
 * Shows the report of the task completed last; closes with "Fechar", Escape or a click
 * beside it, and by itself when the completion is undone or the task deleted.
 */
export function CompletionPopup({ deps }: { deps: ReportViewDeps }) {
  const [taskId, setTaskId] = useState<string | null>(null);
  useEffect(() => watchCompletions(deps.store, setTaskId), [deps.store]);
  const task = useStore(deps.store, (s) => (taskId ? s.tasks.find((t) => t.id === taskId) : undefined));
  const stillDone = useStore(
    deps.store,
    (s) => !!task && s.statuses.some((x) => x.id === task.statusId && x.kind === 'done'),
  );
  const open = !!task && stillDone;

  useEffect(() => {
    if (taskId && !open) setTaskId(null);
  }, [taskId, open]);

  useEffect(() => {
    if (!open) return;
    // Ahead of everything else listening on the window: this Escape is the pop-up's only
    // (the task panel behind it would close too).
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setTaskId(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);

  if (!open) return null;
  const close = () => setTaskId(null);
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="dialog report-popup" role="dialog" aria-modal="true" aria-labelledby="report-popup-title">
        <header className="dialog-header">
          <h2 id="report-popup-title" className="dialog-title">
            {popupTitle(task.title)}
          </h2>
        </header>
        <div className="dialog-body">
          <ReportViewContext.Provider value={deps}>
            <TaskReportView taskId={task.id} />
          </ReportViewContext.Provider>
        </div>
        <div className="dialog-actions report-popup-actions">
          <button type="button" className="button is-primary" autoFocus onClick={close}>
            {CLOSE_TEXT}
          </button>
        </div>
      </div>
    </div>
  );
}

export interface ReportViews {
  /** The task panel's "Relatório" tab. */
  TaskReport: ComponentType<{ taskId: string }>;
  /** Mounted once beside the frame. */
  CompletionPopup: ComponentType;
}

export function createReportViews(deps: ReportViewDeps): ReportViews {
  const TaskReport = ({ taskId }: { taskId: string }) => (
    <ReportViewContext.Provider value={deps}>
      <TaskReportView taskId={taskId} />
    </ReportViewContext.Provider>
  );
  TaskReport.displayName = 'TaskReport';
  const Popup = () => <CompletionPopup deps={deps} />;
  Popup.displayName = 'CompletionPopup';
  return { TaskReport, CompletionPopup: Popup };
}
