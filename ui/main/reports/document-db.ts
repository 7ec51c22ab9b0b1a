// The reports' reads in this document.

import { invoke, isDesktop } from '../../shared/bridge';
import { dataLayer } from '../../shared/db';
import type { ReportDb } from './data';

/** The document's reads: the native core's sums in the desktop shell, SQL on sql.js elsewhere. */
export const reportDb: ReportDb = {
  query: (sql, params) => dataLayer.query(sql, params),
  get sums() {
    return isDesktop()
      ? (args: Parameters<NonNullable<ReportDb['sums']>>[0]) => invoke('report_sums', args)
      : undefined;
  },
};
