// Placeholder until the exports land: the reports page calls these from its buttons.

import type { ReportData, ReportSource } from './types';

export type CsvKind = 'tasks' | 'sessions' | 'sla';

/** Builds one CSV file of the page's period and client, asks where to save it and writes it. */
export async function saveCsv(_kind: CsvKind, _source: ReportSource, _data: ReportData): Promise<void> {
  throw new Error('ainda não disponível');
}

/** "PDF desta tela": the page's print layout saved as a PDF file. */
export async function savePdf(_title: string): Promise<void> {
  throw new Error('ainda não disponível');
}
