// Reports and dashboards: statistics of how long work takes, the reports page and its figures,
// and the type statistics the island shows beside the running timer.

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
