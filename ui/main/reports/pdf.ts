// "PDF desta tela": the words that head the printed page, and the mark on the root element
// that lets the print rules apply only while the reports are on screen.

import { periodOf, type PeriodId } from './calendar';
import { longDate, reportTexts } from './texts';

const TITLE = 'Relatórios do Nuvra';

/** The printed page's title, also the document title while it prints. */
export const reportTitle = (): string => TITLE;

/** "30 dias · Todos os clientes", "Tudo · Alvor". */
export function reportSubtitle(period: PeriodId, clientName: string | null): string {
  return `${periodOf(period).label} · ${clientName ?? reportTexts.allClients}`;
}

/** "Nuvra · terça-feira, 15 de dezembro de 2026". */
export const printedLine = (at: number): string => `Nuvra · ${longDate(at)}`;

const PRINT_ATTR = 'data-print';

/**
 * Marks the document as showing the reports, so that printing lays out the report alone;
 * the returned function takes the mark away again.
 */
export function markPrintable(root: HTMLElement = document.documentElement): () => void {
  root.setAttribute(PRINT_ATTR, 'reports');
  return () => {
    if (root.getAttribute(PRINT_ATTR) === 'reports') root.removeAttribute(PRINT_ATTR);
  };
}
