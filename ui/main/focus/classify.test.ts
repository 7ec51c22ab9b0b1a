import { describe, expect, it } from 'vitest';

import {
  buildConfig,
  classify,
  findApp,
  focusConfig,
  nameKey,
  normalizeName,
  rawLabel,
  resolveAlias,
  resolveEntry,
  titleParts,
} from './classify';
import { SEED_PROGRAMS } from '../../test/focus-host';
import type { ActivitySample, FlowRow, FocusTask } from './types';

const EDGE = 'Microsoft\u200b Edge';
const SIXTY = 'Como montar uma paleta de cores harmoniosa para marcas novas';

const chain = {
  a: { from: 'a', to: 'b' },
  b: { from: 'b', to: 'c' },
  c: { from: 'c', to: 'd' },
  d: { from: 'd', to: 'e' },
};

type Row = {
  name: string;
  exe: string | null;
  title?: string | null;
  self?: boolean;
  task?: Pick<FocusTask, 'countMode' | 'programExe'> | null;
  settings?: Record<string, unknown>;
  label: string;
  app?: string | null;
  category?: string;
};

const programTask = (exe: string) => ({ countMode: 'program' as const, programExe: exe });

describe('classify', () => {
  it.each<Row>([
    {
      name: 'Trello in Chrome: the browser part is dropped, the last site wins',
      exe: 'chrome.exe',
      title: 'Quadro - Trello - Google Chrome',
      label: 'Trello',
    },
    {
      name: 'Edge with a profile and a zero-width space',
      exe: 'msedge.exe',
      title: `Relatório anual - Pessoal - ${EDGE}`,
      label: 'Relatório anual',
    },
    {
      name: 'Edge with a numbered profile',
      exe: 'msedge.exe',
      title: `Orçamento - Perfil 2 - ${EDGE}`,
      label: 'Orçamento',
    },
    {
      name: 'X on Firefox: a page ending in "/ X"',
      exe: 'firefox.exe',
      title: 'Página inicial / X — Mozilla Firefox',
      label: 'X (Twitter)',
    },
    {
      name: 'X on Firefox: a post "on X:"',
      exe: 'firefox.exe',
      title: 'Ana on X: "novo portfólio" — Mozilla Firefox',
      label: 'X (Twitter)',
    },
    { name: 'X by its domain', exe: 'chrome.exe', title: 'x.com - Google Chrome', label: 'X (Twitter)' },
    {
      name: 'a 60-character title is cut to 39 and an ellipsis',
      exe: 'chrome.exe',
      title: `${SIXTY} - Google Chrome`,
      label: `${SIXTY.slice(0, 39)}…`,
    },
    {
      name: 'a window with more tabs loses "e mais N páginas"',
      exe: 'msedge.exe',
      title: `Fornecedores e mais 2 páginas - Trabalho - ${EDGE}`,
      label: 'Fornecedores',
    },
    {
      name: 'without a known site the last part names the page',
      exe: 'chrome.exe',
      title: 'Artigo sobre tipografia - Blog da Ana - Google Chrome',
      label: 'Blog da Ana',
    },
    {
      name: 'a site found by title part gives its app',
      exe: 'chrome.exe',
      title: 'Projeto sem título - Documentos Google - Google Chrome',
      label: 'Google Docs',
      app: 'fa-docs',
      category: 'docs',
    },
    {
      name: 'Meet by the start of the tab title, its app by name',
      exe: 'chrome.exe',
      title: 'Meet - abc-defg-hij - Google Chrome',
      label: 'Google Meet',
      app: 'fa-meet',
      category: 'comms',
    },
    {
      name: 'Meet by its host name',
      exe: 'brave.exe',
      title: 'meet.google.com/abc-defg-hij - Brave',
      label: 'Google Meet',
      app: 'fa-meet',
      category: 'comms',
    },
    {
      name: 'Zoom by its domain',
      exe: 'chrome.exe',
      title: 'Entrar - zoom.us - Google Chrome',
      label: 'Zoom',
      app: 'fa-zoom',
      category: 'comms',
    },
    { name: 'a browser without a title is a program', exe: 'chrome.exe', title: null, label: 'Chrome' },
    {
      name: 'Photoshop in lower case on its program task: the app category wins',
      exe: 'Photoshop.exe',
      task: programTask('photoshop.exe'),
      label: 'Photoshop',
      app: 'fa-ps',
      category: 'design',
    },
    {
      name: 'Photoshop on a task without program',
      exe: 'Photoshop.exe',
      task: { countMode: 'focus', programExe: null },
      label: 'Photoshop',
      app: 'fa-ps',
      category: 'design',
    },
    {
      name: 'the task program without an app is main',
      exe: 'WINWORD.EXE',
      task: programTask('winword.exe'),
      label: 'Word',
      category: 'main',
    },
    {
      name: 'the task program in mode focus is not main',
      exe: 'WINWORD.EXE',
      task: { countMode: 'focus', programExe: 'WINWORD.EXE' },
      label: 'Word',
      category: '',
    },
    { name: 'an unknown program without ".exe"', exe: 'Krita.EXE', label: 'Krita' },
    {
      name: 'the alias chain a→…→e stops after three steps',
      exe: 'a.exe',
      settings: { 'flow.aliases': chain },
      label: 'd',
    },
    {
      name: 'an alias renames an app found by executable',
      exe: 'Photoshop.exe',
      settings: { 'flow.aliases': { photoshop: { from: 'Photoshop', to: 'PS 2025' } } },
      label: 'PS 2025',
      app: 'fa-ps',
      category: 'design',
    },
    { name: 'this application', exe: 'nuvra', title: 'Nuvra', self: true, label: 'Nuvra' },
    { name: 'no executable', exe: null, title: 'Algo', label: 'Desconhecido' },
    // The same browsers under their Linux executable names.
    {
      name: 'firefox-esr with a "— Mozilla Firefox" title',
      exe: 'firefox-esr',
      title: 'Painel de ideias — Pinterest — Mozilla Firefox',
      label: 'Pinterest',
      app: 'fa-pinterest',
      category: 'refs',
    },
    {
      name: 'firefox-esr page without a known site',
      exe: 'firefox-esr',
      title: 'Manual da marca — Mozilla Firefox',
      label: 'Manual da marca',
    },
    {
      name: 'google-chrome with Google Sheets',
      exe: 'google-chrome',
      title: 'Custos 2025 - Planilhas Google - Google Chrome',
      label: 'Google Sheets',
    },
    {
      name: 'chromium drops its own name',
      exe: 'chromium',
      title: 'Portfólio de Ana - Chromium',
      label: 'Portfólio de Ana',
    },
    {
      name: 'chrome (the real binary of google-chrome)',
      exe: 'chrome',
      title: 'Quadro - Trello - Google Chrome',
      label: 'Trello',
    },
    {
      name: 'microsoft-edge with a profile',
      exe: 'microsoft-edge',
      title: `Caixa de entrada - Gmail - Pessoal - ${EDGE}`,
      label: 'Gmail',
      app: 'fa-gmail',
      category: 'comms',
    },
    {
      name: 'vivaldi-bin',
      exe: 'vivaldi-bin',
      title: 'Conversa com ChatGPT - Vivaldi',
      label: 'ChatGPT',
      app: 'fa-chatgpt',
      category: 'ai',
    },
    { name: 'a Linux program by its executable', exe: 'gimp', title: 'Logo.xcf – GIMP', label: 'gimp' },
    {
      name: 'a built-in app by its Linux executable',
      exe: 'zoom',
      title: 'Reunião Zoom',
      label: 'Zoom',
      app: 'fa-zoom',
      category: 'comms',
    },
    {
      name: 'a file manager counts as Explorer',
      exe: 'nautilus',
      title: 'Downloads',
      label: 'Explorer',
      app: 'fa-explorer',
      category: 'docs',
    },
  ])('$name', ({ exe, title = null, self = false, task = null, settings = {}, label, app = null, category = '' }) => {
    const sample: ActivitySample = { exe, title, isSelf: self, isIsland: false, idleMs: 0 };
    const result = classify(task, sample, buildConfig(settings, SEED_PROGRAMS));
    expect({ label: result.label, app: result.app?.id ?? null, category: result.category }).toEqual({
      label,
      app,
      category,
    });
  });

  it('matches an app by a title part, not by the browser', () => {
    const config = buildConfig(
      {
        'focus.apps': [
          { id: 'x1', name: 'Estúdio', categoryId: 'design', icon: 'brush', exe: '', title: ' | Behance ' },
          { id: 'x2', name: 'Cromo', categoryId: 'docs', icon: 'globe', exe: 'chrome.exe', title: '' },
        ],
      },
      SEED_PROGRAMS,
    );
    // The executable is checked first: an app that claims the browser takes every tab.
    expect(findApp(config.apps, 'CHROME.EXE', 'Projeto - Behance - Google Chrome', 'Behance')?.id).toBe('x2');
    expect(findApp(config.apps, 'firefox', 'Projeto - Behance — Mozilla Firefox', 'Behance')?.id).toBe('x1');
    // A title alternative is only looked for in a browser's tab.
    expect(findApp(config.apps, 'notepad.exe', 'behance.txt', 'Notepad')).toBeNull();
  });

  it('reuses the parsed configuration until a setting it reads changes', () => {
    const settings = { 'focus.apps': [], 'timer.idleMinutes': 5 };
    const first = focusConfig(settings, SEED_PROGRAMS);
    expect(focusConfig({ ...settings, 'timer.idleMinutes': 9 }, SEED_PROGRAMS)).toBe(first);
    expect(focusConfig({ ...settings, 'focus.apps': [] }, SEED_PROGRAMS)).not.toBe(first);
  });
});

describe('names', () => {
  it.each([
    ['Referências', 'referencias'],
    ['Apresentações Google', 'apresentacoesgoogle'],
    ['  After-Effects 2025! ', 'aftereffects2025'],
    ['ÇÃO', 'cao'],
  ])('normalise %j to %j', (name, expected) => expect(normalizeName(name)).toBe(expected));

  it('keep names without Latin letters or digits apart instead of all equal to ""', () => {
    expect(nameKey('微信')).not.toBe(nameKey('日本語'));
    expect(nameKey('Ação')).toBe('acao');
    const config = buildConfig({
      'focus.apps': [{ id: 'w', name: '微信', categoryId: 'comms', icon: '', exe: '', title: '' }],
    });
    expect(findApp(config.apps, 'x', null, '日本語')).toBeNull();
    expect(findApp(config.apps, 'x', null, '微信')?.id).toBe('w');
    expect(resolveAlias('★★', { [nameKey('☆')]: { from: '☆', to: 'Estrela' } })).toBe('★★');
  });

  it('title parts: separators need spaces around them, browser and profile names go from the end only', () => {
    expect(titleParts('Pré-projeto | Cliente — Orçamento – v2 - Google Chrome')).toEqual([
      'Pré-projeto',
      'Cliente',
      'Orçamento',
      'v2',
    ]);
    expect(titleParts('Google Chrome')).toEqual(['Google Chrome']);
    expect(titleParts(`Work - Pessoal - ${EDGE}`)).toEqual(['Work']);
    expect(titleParts('Opera - Vivaldi')).toEqual(['Opera']);
  });

  it('an alias that points at itself ends the walk; unrelated keys on Object are never aliases', () => {
    expect(resolveAlias('Figma', { figma: { from: 'Figma', to: 'FIGMA' } })).toBe('Figma');
    expect(resolveAlias('constructor', {})).toBe('constructor');
    expect(rawLabel('firefox-esr', null)).toBe('firefox-esr');
  });
});

describe('resolveEntry', () => {
  const config = buildConfig({ 'flow.aliases': { quadro: { from: 'Quadro', to: 'Kanban' } } }, SEED_PROGRAMS);
  const row = (fields: Partial<FlowRow>): FlowRow => ({
    label: 'Quadro',
    exe: 'chrome.exe',
    category: '',
    app_id: '',
    session_id: 's1',
    task_id: 't1',
    started_at: 1_000,
    ended_at: 61_000,
    ...fields,
  });

  it.each<{ name: string; row: Partial<FlowRow>; clip?: number; main?: string | null; expected: object | null }>([
    {
      name: 'a stored category stays; the label follows aliases',
      row: {},
      expected: { label: 'Kanban', raw: 'Quadro', category: '', appId: null, ms: 60_000, start: 1_000 },
    },
    { name: 'clipped at the start of the period', row: {}, clip: 31_000, expected: { ms: 30_000, start: 31_000 } },
    { name: 'entirely before the period', row: {}, clip: 90_000, expected: null },
    { name: 'still open: no time yet', row: { ended_at: null }, expected: null },
    { name: 'no label', row: { label: null }, expected: null },
    {
      name: 'a stored app id stays',
      row: { category: 'design', app_id: 'fa-ps', label: 'Photoshop' },
      expected: { category: 'design', appId: 'fa-ps' },
    },
    {
      name: 'old row: the app by executable names it',
      row: { category: null, exe: 'Photoshop.exe', label: 'photoshop' },
      expected: { label: 'Photoshop', category: 'design', appId: 'fa-ps' },
    },
    {
      name: 'old row: the app by name',
      row: { category: null, label: 'Google Docs' },
      expected: { category: 'docs', appId: 'fa-docs' },
    },
    {
      name: "old row: the task's program is main",
      row: { category: null, exe: 'WINWORD.EXE', label: 'Word' },
      main: 'winword.exe',
      expected: { category: 'main', appId: null },
    },
    {
      name: 'old row: anything else has no category',
      row: { category: null, exe: '?', label: 'Word' },
      main: 'winword.exe',
      expected: { category: '', appId: null, exe: '?' },
    },
  ])('$name', ({ row: fields, clip = 0, main = null, expected }) => {
    const entry = resolveEntry(row(fields), clip, main, config);
    if (expected === null) expect(entry).toBeNull();
    else expect(entry).toMatchObject(expected);
  });
});
