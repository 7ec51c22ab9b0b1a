// Reports and dashboards: statistics of how long work takes, the reports page's figures,
// and the type statistics the island shows beside the running timer.

import { invoke, isDesktop } from '../../shared/bridge';
import { dataLayer } from '../../shared/db';
import type { ReportDb } from './data';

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

/** The document's reads: the native core's sums in the desktop shell, SQL on sql.js elsewhere. */
export const reportDb: ReportDb = {
  query: (sql, params) => dataLayer.query(sql, params),
  get sums() {
    return isDesktop()
      ? (args: Parameters<NonNullable<ReportDb['sums']>>[0]) => invoke('report_sums', args)
      : undefined;
  },
};
