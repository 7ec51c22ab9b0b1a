// @vitest-environment jsdom
// The order of the exports' steps around the native calls; the real dialog, file and PDF
// are driven end to end in tests/e2e/exports.test.mjs.

import { describe, expect, it } from 'vitest';

import { STATUSES, task } from '../../test/test-tasks';
import { PRINTING_CLASS, saveCsv, savePdf, type ExportDeps } from './exports';
import type { ReportData, ReportSource } from './types';

const NOW = new Date(2025, 2, 10, 9).getTime();

interface Seen {
  steps: string[];
  toasts: Array<[string, string | undefined]>;
}

/** Deps that record each step with what the document looked like at that moment. */
function deps(answers: { path?: string | null; fail?: string } = {}, desktop = true): ExportDeps & Seen {
  const steps: string[] = [];
  const toasts: Seen['toasts'] = [];
  const look = () => `${document.title}|${document.documentElement.classList.contains(PRINTING_CLASS)}`;
  return {
    steps,
    toasts,
    desktop,
    chooseFile: async (title, defaultPath, filter) => {
      steps.push(`dialog ${title} ${defaultPath} ${filter.name}:${filter.extensions.join(',')} @${look()}`);
      return answers.path === undefined ? '/tmp/saida/escolhido.x' : answers.path;
    },
    writeText: async (path, contents) => {
      steps.push(`write ${path} ${contents.split('\r\n')[1]}`);
      if (answers.fail) throw answers.fail;
    },
    printToPdf: async (path) => {
      steps.push(`pdf ${path} @${look()}`);
      if (answers.fail) throw answers.fail;
    },
    download: (name, contents, type) => steps.push(`download ${name} ${type} ${contents.length > 0}`),
    print: () => steps.push(`print @${look()}`),
    toast: (text, tone) => void toasts.push([text, tone]),
    catalogues: () => ({ projects: [], tags: [{ id: 'g1', name: 'social', color: '#000' }] }),
    document,
    now: () => NOW,
    sleep: async (ms) => void steps.push(`sleep ${ms}`),
  };
}

const source: ReportSource = {
  tasks: [task({ title: 'Capa', createdAt: NOW - 1000, tagIds: ['g1'] })],
  statuses: STATUSES,
  statusChanges: [],
  sessions: [],
  types: [],
  clients: [],
  timer: null,
  settings: {},
};
const data = {
  start: NOW - 30 * 86_400_000,
  at: NOW,
  clientId: null,
  slaByType: [],
  slaByClient: [],
} as unknown as ReportData;

describe('saving a CSV file', () => {
  it('asks where, writes the file there and names it in the toast', async () => {
    const d = deps({ path: '/tmp/saida/meu relatório.csv' });
    await saveCsv('tasks', source, data, d);
    expect(d.steps).toEqual([
      'dialog Salvar CSV nuvra-tarefas-2025-03-10.csv Planilha CSV:csv @|false',
      'write /tmp/saida/meu relatório.csv ;Capa;;;Iniciar;Média;;;;0;0;0;0,00;10/03/2025;;social;',
    ]);
    expect(d.toasts).toEqual([['Exportado: meu relatório.csv', undefined]]);
  });

  it.each([
    ['a cancelled dialog does nothing', { path: null }, [], []],
    [
      'a failed write says why',
      { fail: 'Não foi possível salvar o arquivo: disco cheio' },
      ['write'],
      [['Não foi possível exportar: Não foi possível salvar o arquivo: disco cheio', 'error']],
    ],
    ['a cancelled write stays silent', { fail: 'cancelado' }, ['write'], []],
  ])('%s', async (_, answers, after, toasts) => {
    const d = deps(answers);
    await saveCsv('sessions', source, data, d);
    expect(d.steps.slice(1).map((s) => s.split(' ')[0])).toEqual(after);
    expect(d.toasts).toEqual(toasts);
  });

  it('is a browser download outside the desktop shell', async () => {
    const d = deps({}, false);
    await saveCsv('sla', source, data, d);
    expect(d.steps).toEqual(['download nuvra-sla-2025-03-10.csv text/csv;charset=utf-8 true']);
  });
});

describe('"PDF desta tela"', () => {
  it('asks first, prints in the light print layout under the report title, then puts everything back', async () => {
    document.title = 'Nuvra';
    const d = deps({ path: '/tmp/saida/relatorio.pdf' });
    await savePdf('Relatórios do Nuvra', d);
    expect(d.steps).toEqual([
      'dialog Salvar PDF nuvra-relatorios-2025-03-10.pdf PDF:pdf @Nuvra|false',
      'sleep 250',
      'pdf /tmp/saida/relatorio.pdf @Relatórios do Nuvra|true',
    ]);
    expect(d.toasts).toEqual([['PDF salvo: relatorio.pdf', undefined]]);
    expect([document.title, document.documentElement.classList.contains(PRINTING_CLASS)]).toEqual(['Nuvra', false]);
  });

  it.each([
    ['a cancelled dialog changes nothing on screen', { path: null }, ['dialog'], []],
    [
      'a failed PDF says why and still restores the page',
      { path: '/x.pdf', fail: 'Não foi possível salvar o PDF: sem permissão' },
      ['dialog', 'sleep', 'pdf'],
      [['Não foi possível gerar o PDF: Não foi possível salvar o PDF: sem permissão', 'error']],
    ],
  ])('%s', async (_, answers, steps, toasts) => {
    document.title = 'Nuvra';
    const d = deps(answers);
    await savePdf('Relatórios do Nuvra', d);
    expect(d.steps.map((s) => s.split(' ')[0])).toEqual(steps);
    expect(d.toasts).toEqual(toasts);
    expect([document.title, document.documentElement.classList.contains(PRINTING_CLASS)]).toEqual(['Nuvra', false]);
  });

  it("is the browser's print outside the desktop shell", async () => {
    document.title = 'Nuvra';
    const d = deps({}, false);
    await savePdf('Relatórios do Nuvra', d);
    expect(d.steps).toEqual(['sleep 250', 'print @Relatórios do Nuvra|true']);
    expect(d.toasts).toEqual([]);
    expect(document.title).toBe('Nuvra');
  });
});
