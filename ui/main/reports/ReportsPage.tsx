// "Relatórios": how work went over a period, for every client or one. The figures come from
// `computeReport`; this page chooses the inputs, draws the sections and starts the exports.

import './reports.css';

import { useEffect, useMemo, useState } from 'react';
import { flushSync } from 'react-dom';
import { useStore } from 'zustand';

import { now } from '../../shared/clock';
import { sortByName, useMainStore, type MainStoreApi } from '../store';
import { PERIODS, type PeriodId } from './calendar';
import type { ReportDb } from './data';
import { reportDb } from './document-db';
import { saveCsv, savePdf, type CsvKind } from './exports';
import { markPrintable, printedLine, reportSubtitle, reportTitle } from './pdf';
import { FlowGroups } from './sections/FlowGroups';
import { HeatMaps } from './sections/HeatMaps';
import { KindSplit } from './sections/KindSplit';
import { SlaTable } from './sections/SlaTable';
import { SummaryTiles } from './sections/Summary';
import { TypeProgramTable } from './sections/TypeProgram';
import { WeekBars } from './sections/WeekBars';
import { reportTexts } from './texts';
import { useReport } from './useReport';

export { reportTitle };

const CSV_BUTTONS: ReadonlyArray<{ kind: CsvKind; label: string; tip: string }> = [
  { kind: 'tasks', label: 'Tarefas', tip: 'Planilha CSV das tarefas do período' },
  { kind: 'sessions', label: 'Sessões', tip: 'Planilha CSV das sessões do período' },
  { kind: 'sla', label: 'SLA', tip: 'Planilha CSV das tabelas de SLA' },
];

export interface ReportsPageProps {
  store?: MainStoreApi;
  db?: ReportDb;
}

export function ReportsPage({ store = useMainStore, db = reportDb }: ReportsPageProps) {
  const [period, setPeriod] = useState<PeriodId>('30');
  const [chosenClient, setChosenClient] = useState<string | null>(null);
  const clients = useStore(store, (s) => s.clients);
  const clientList = useMemo(() => sortByName(clients), [clients]);
  // A client deleted while chosen leaves the page on every client.
  const client = chosenClient === null ? null : (clients.find((c) => c.id === chosenClient) ?? null);
  const clientId = client?.id ?? null;

  const report = useReport(store, db, period, clientId);
  const { data } = report;
  const [printedAt, setPrintedAt] = useState(now);

  useEffect(() => markPrintable(), []);

  function printPdf() {
    // The printed date is the day of printing, not the day the page was opened.
    flushSync(() => setPrintedAt(now()));
    savePdf(reportTitle()).catch((e: unknown) => console.error(e));
  }

  function exportCsv(kind: CsvKind) {
    if (!report.ready || !data || !report.source) return;
    saveCsv(kind, report.source, data).catch((e: unknown) => console.error(e));
  }

  // The store changes far more often than the figures (every edit re-renders the page): the
  // sections are made again only with new figures.
  const stale = !report.ready;
  const body = useMemo(
    () =>
      data && (
        <div className={`rp-body${stale ? ' is-stale' : ''}`}>
          <SummaryTiles summary={data.summary} />
          <SlaTable by="type" rows={data.slaByType} />
          <SlaTable by="client" rows={data.slaByClient} />
          <TypeProgramTable rows={data.typeProgram} />
          <div className="rp-pair">
            <KindSplit totals={data.totals} />
            <WeekBars weeks={data.weeks} avgMs={data.weekAvgMs} />
          </div>
          <HeatMaps work={data.heat.work} away={data.heat.away} />
          <FlowGroups groups={data.groups} />
        </div>
      ),
    [data, stale],
  );

  const subtitle = reportSubtitle(period, client?.name ?? null);
  const state = report.error ? 'error' : report.ready ? 'ready' : 'loading';
  return (
    <div className="page-view reports-page" data-period={period} data-state={state}>
      <header className="rp-header">
        <div>
          <h1 className="page-title">{reportTexts.page}</h1>
          <p className="page-subtitle">{subtitle}</p>
        </div>
        <div className="rp-exports">
          <span className="rp-exports-label">CSV</span>
          {CSV_BUTTONS.map((b) => (
            <button
              key={b.kind}
              type="button"
              className="button is-quiet"
              data-export={b.kind}
              title={b.tip}
              disabled={!report.ready}
              onClick={() => exportCsv(b.kind)}
            >
              {b.label}
            </button>
          ))}
          <button type="button" className="button" data-export="pdf" onClick={printPdf}>
            {reportTexts.pdf}
          </button>
        </div>
      </header>

      <div className="rp-controls">
        <div className="rp-segmented" role="radiogroup" aria-label={reportTexts.periodLabel}>
          {PERIODS.map((p) => (
            <button
              key={p.id}
              type="button"
              role="radio"
              aria-checked={period === p.id}
              className={period === p.id ? 'is-on' : ''}
              data-period={p.id}
              onClick={() => setPeriod(p.id)}
            >
              {p.label}
            </button>
          ))}
        </div>
        <label className="rp-client">
          <span>{reportTexts.clientLabel}</span>
          <select
            className="rp-select"
            value={clientId ?? ''}
            onChange={(e) => setChosenClient(e.target.value || null)}
          >
            <option value="">{reportTexts.allClients}</option>
            {clientList.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        {state === 'loading' && <span className="rp-busy">Calculando…</span>}
      </div>

      <div className="reports-print-head">
        <h1>{reportTitle()}</h1>
        <p className="reports-print-subtitle">{subtitle}</p>
        <p className="reports-print-date">{printedLine(printedAt)}</p>
      </div>

      {report.error && (
        <p className="rp-error" role="alert">
          {reportTexts.failed + report.error}
        </p>
      )}
      {body}
    </div>
  );
}
