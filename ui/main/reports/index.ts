// Reports and dashboards: statistics of how long work takes, the reports page and its figures,
// the type statistics the island shows beside the running timer, and one task's report (the
// panel's "Relatório" tab and the pop-up on completion).
//
// Wiring: const reportViews = createReportViews({ store: useMainStore, data: dataLayer, clock: liveClock });
//   the panel's slot `report: reportViews.TaskReport`; <reportViews.CompletionPopup /> beside the frame.

export {
  PERIODS,
  periodOf,
  periodStart,
  weekBounds,
  weekStart,
  dayStart,
  weekdayIndex,
  type PeriodId,
} from './calendar';
export {
  addToGrid,
  computeReport,
  emptyGrid,
  FEW_TASKS,
  NO_CLIENT,
  NO_PROGRAM,
  NO_TYPE,
  OTHERS,
  storeFigures,
  type ReportDb,
} from './data';
export {
  isManual,
  mean,
  percentile,
  sampleStats,
  slaCountsManual,
  taskTimes,
  timeOf,
  typeSla,
  type SampleStats,
  type TaskTime,
} from './stats';
export type * from './types';

export { ReportsPage, reportTitle, type ReportsPageProps } from './ReportsPage';
export { reportDb } from './document-db';
export {
  computeTaskReport,
  readTaskReportRows,
  SHORTEST_FLOW_MS,
  type FlowStripItem,
  type SegmentRow,
  type TaskReport,
  type TaskReportRows,
  type TaskReportSource,
} from './taskReport';
export { completionReportOn, watchCompletions } from './completion';
export { createReportViews, type ReportViews } from './ReportPopup';
export type { ReportViewDeps } from './TaskReport';
export { reportPopupSetting } from './PopupSetting';
