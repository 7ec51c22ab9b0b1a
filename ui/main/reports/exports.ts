// The reports page's exports: a spreadsheet of the period, and the page as a PDF. In the
// desktop shell the user picks the file in the save dialog; in the browser test mode the
// browser's own download and print take over.

import { invoke, isDesktop } from '../../shared/bridge';
import type { FileFilter } from '../../shared/bridge-names';
import { now } from '../../shared/clock';
import { errorMessage, isCancelled } from '../../shared/errors';
import { dayKey } from '../../shared/format';
import { useMainStore } from '../store';
import { buildCsv, type CsvKind, type CsvSource } from './csv';
import type { ReportData, ReportSource } from './types';

export type { CsvKind } from './csv';

/** The class on <html> while the page is laid out for print: light theme, print header. */
export const PRINTING_CLASS = 'printing';
/** After fonts are ready, time for the print layout to settle before it is captured. */
export const PRINT_SETTLE_MS = 250;

const CSV_FILTER: FileFilter = { name: 'Planilha CSV', extensions: ['csv'] };
const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };

/** What the exports reach outside themselves; tests give their own. */
export interface ExportDeps {
  desktop: boolean;
  /** The save dialog: the chosen path, or null when cancelled. */
  chooseFile(title: string, defaultPath: string, filter: FileFilter): Promise<string | null>;
  writeText(path: string, contents: string): Promise<void>;
  printToPdf(path: string): Promise<void>;
  /** The browser test mode's way out: a download, and the browser's print. */
  download(name: string, contents: string, type: string): void;
  print(): void;
  toast(text: string, tone?: 'info' | 'error'): void;
  /** Projects and tags, which the tasks file names and the page's source does not carry. */
  catalogues(): Pick<CsvSource, 'projects' | 'tags'>;
  document: Document;
  now(): number;
  sleep(ms: number): Promise<void>;
}

function browserDownload(name: string, contents: string, type: string): void {
  const url = URL.createObjectURL(new Blob([contents], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has its own copy once it started.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

function shellDeps(): ExportDeps {
  return {
    desktop: isDesktop(),
    chooseFile: (title, defaultPath, filter) => invoke('dialog_save', { title, defaultPath, filters: [filter] }),
    writeText: async (path, contents) => void (await invoke('write_text_file', { path, contents })),
    printToPdf: async (path) => void (await invoke('print_to_pdf', { path })),
    download: browserDownload,
    print: () => window.print(),
    toast: (text, tone) => useMainStore.getState().showToast(text, tone),
    catalogues: () => {
      const { projects, tags } = useMainStore.getState();
      return { projects, tags };
    },
    document,
    now,
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  };
}

const baseName = (path: string) => path.split(/[/\\]/).pop() || path;

/** Builds one CSV file of the page's period and client, asks where to save it and writes it. */
export async function saveCsv(
  kind: CsvKind,
  source: ReportSource,
  data: ReportData,
  deps: ExportDeps = shellDeps(),
): Promise<void> {
  try {
    const full: CsvSource = { ...deps.catalogues(), ...source };
    const file = buildCsv(kind, full, data, new Date(deps.now()));
    if (!deps.desktop) {
      deps.download(file.name, file.text, 'text/csv;charset=utf-8');
      return;
    }
    const path = await deps.chooseFile('Salvar CSV', file.name, CSV_FILTER);
    if (path === null) return;
    await deps.writeText(path, file.text);
    deps.toast(`Exportado: ${baseName(path)}`);
  } catch (e) {
    if (!isCancelled(e)) deps.toast(`Não foi possível exportar: ${errorMessage(e)}`, 'error');
  }
}

/** "PDF desta tela": the page's print layout saved as a PDF file (or printed, in a browser). */
export async function savePdf(title: string, deps: ExportDeps = shellDeps()): Promise<void> {
  const doc = deps.document;
  const root = doc.documentElement;
  try {
    // Asked before the layout changes: cancelling leaves the screen as it was.
    let path: string | null = null;
    if (deps.desktop) {
      path = await deps.chooseFile('Salvar PDF', `nuvra-relatorios-${dayKey(new Date(deps.now()))}.pdf`, PDF_FILTER);
      if (path === null) return;
    }
    const previousTitle = doc.title;
    const hadClass = root.classList.contains(PRINTING_CLASS);
    doc.title = title;
    root.classList.add(PRINTING_CLASS);
    try {
      await doc.fonts?.ready;
      await deps.sleep(PRINT_SETTLE_MS);
      if (path === null) deps.print();
      else {
        await deps.printToPdf(path);
        deps.toast(`PDF salvo: ${baseName(path)}`);
      }
    } finally {
      doc.title = previousTitle;
      if (!hadClass) root.classList.remove(PRINTING_CLASS);
    }
  } catch (e) {
    if (!isCancelled(e)) deps.toast(`Não foi possível gerar o PDF: ${errorMessage(e)}`, 'error');
  }
}
