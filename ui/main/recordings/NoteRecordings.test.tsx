// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { quietRecordingDeps } from '../../test/recordings-for-tests';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { useMenu, type MenuEntry } from '../menu';
import { createRecordingViews } from './NoteRecordings';
import { createRecordingsStore, type RecordingsStoreApi } from './store';
import type { LiveRecording, Recording } from './types';

let t: TestStore;
let store: RecordingsStoreApi;
let calls: string[];
let settings: Record<string, unknown>;
let view: Rendered | null = null;

beforeEach(async () => {
  pinClock(new Date(2026, 10, 5, 15, 0).getTime());
  t = await storeOnDb();
  calls = [];
  settings = {};
  store = createRecordingsStore(
    t.data,
    quietRecordingDeps({
      invoke: (async (name: string) => void calls.push(name)) as never,
      settings: () => settings,
    }),
  );
});
afterEach(() => {
  view?.unmount();
  view = null;
  useMenu.setState({ open: null });
  setClock();
});

const views = () =>
  createRecordingViews({
    store,
    settings: () => settings,
    useSettings: (select) => select(settings),
    useNoteTitle: () => 'Kickoff',
    showToast: () => undefined,
    fileUrl: (rel) => `nuvra-app://ui/anexos/${rel}`,
    ensureLocalFile: async () => true,
    tools: {
      showToast: () => undefined,
      copyText: async () => undefined,
      saveDialog: async () => null,
      writeTextFile: async () => undefined,
    },
    openTasksDialog: (noteId) => calls.push(`tarefas ${noteId}`),
  });

const SEGS = [
  { start: 0, end: 1000, text: 'Bom dia.' },
  { start: 9000, end: 9500, text: 'Tchau.' },
];

const recording = (over: Partial<Recording>): Recording => ({
  id: 'r',
  noteId: 'n1',
  audioRel: 'notas/n1/r.wav',
  durationMs: 125_000,
  size: 4_000_044,
  status: 'done',
  model: 'turbo',
  device: 'gpu',
  lang: 'pt',
  segments: SEGS,
  error: null,
  createdAt: new Date(2026, 10, 5, 14, 3).getTime(),
  updatedAt: 0,
  ...over,
});

const live = (over: Partial<LiveRecording> = {}): LiveRecording => ({
  recId: 'rec-live',
  noteId: 'n1',
  rel: 'notas/n1/live.wav',
  elapsedMs: 3_723_000,
  paused: false,
  mic: 0.25,
  sys: 1,
  startedAt: 0,
  ...over,
});

const menuLabels = () => {
  const open = useMenu.getState().open;
  const entries = (typeof open?.entries === 'function' ? open.entries() : open?.entries) ?? [];
  return entries.map((e: MenuEntry) => (e.kind === 'item' ? e.label : e.kind));
};

describe('the record button', () => {
  it.each([
    [
      'idle',
      {},
      'n1',
      { text: 'Gravar reunião', disabled: false, title: 'Gravar reunião (microfone e áudio do computador)' },
    ],
    ['busy starting', { busy: true }, 'n1', { text: 'Gravar reunião', disabled: true, title: '' }],
    [
      'recording in another note',
      { live: live({ noteId: 'n2' }) },
      'n1',
      { text: 'Gravar reunião', disabled: true, title: 'Já existe uma gravação em andamento em outra nota' },
    ],
  ])('%s', async (_, state, noteId, expected) => {
    const { RecordButton } = views();
    store.setState(state);
    view = render(<RecordButton noteId={noteId} />);
    const button = view.get<HTMLButtonElement>('button');
    expect(button.textContent).toBe(expected.text);
    expect(button.disabled).toBe(expected.disabled);
    if (expected.title) expect(button.title).toBe(expected.title);
  });

  it('becomes the elapsed time while its note records, still when paused', async () => {
    const { RecordButton } = views();
    store.setState({ live: live() });
    view = render(<RecordButton noteId="n1" />);
    expect(view.get('.rec-indicator').textContent).toBe('1:02:03');
    expect(view.query('button')).toBeNull();
    await settle(() => store.setState({ live: live({ paused: true, elapsedMs: 65_000 }) }));
    expect(view.get('.rec-indicator').className).toContain('is-paused');
    expect(view.get('.rec-indicator').textContent).toBe('01:05');
  });
});

describe('a note’s recordings', () => {
  it('shows the live panel with its meters, pauses and stops', async () => {
    const { NoteRecordings } = views();
    settings['meet.sources'] = 'mic';
    store.setState({ live: live({ elapsedMs: 4000 }) });
    view = render(<NoteRecordings noteId="n1" />);
    expect(view.get('.rec-live strong').textContent).toBe('Gravando');
    // Only the microphone is recorded: no "Sistema" meter.
    expect(view.texts('.rec-meter-label')).toEqual(['Microfone']);
    expect(view.get('[role="meter"]').getAttribute('aria-valuenow')).toBe('70');
    expect(view.get('.rec-reminder').textContent).toContain(
      'Avise os participantes de que a reunião está sendo gravada.',
    );
    click(view.byText('button', 'Fechar lembrete'));
    expect(view.query('.rec-reminder')).toBeNull();
    click(view.byText('button', 'Pausar'));
    expect(calls).toEqual(['rec_pause']);
    expect(view.get('.rec-live strong').textContent).toBe('Pausado');
    expect(view.get('[role="meter"]').getAttribute('aria-valuenow')).toBe('0');
    expect(view.byText('button', 'Retomar')).toBeTruthy();
  });

  it('leaves out the reminder when reattaching to a long recording', () => {
    const { NoteRecordings } = views();
    store.setState({ live: live({ elapsedMs: 15_000 }) });
    view = render(<NoteRecordings noteId="n1" />);
    expect(view.query('.rec-reminder')).toBeNull();
    expect(view.texts('.rec-meter-label')).toEqual(['Microfone', 'Sistema']);
  });

  it('lists the note’s cards newest first, without the live one, with their status lines', () => {
    const { NoteRecordings } = views();
    store.setState({
      recordings: [
        recording({ id: 'old', createdAt: new Date(2026, 10, 1, 9, 0).getTime() }),
        recording({ id: 'other', noteId: 'n2' }),
        recording({ id: 'queued', status: 'recorded', segments: null, model: null, durationMs: 42_000 }),
        recording({ id: 'rec-live', status: 'recording', segments: null }),
      ],
      jobs: { queued: { pct: null, device: null } },
      live: live({ elapsedMs: 20_000 }),
    });
    view = render(<NoteRecordings noteId="n1" />);
    expect(view.query('.rec-live')).not.toBeNull();
    expect(view.texts('.rec-card-title')).toEqual(['Reunião · 05/11 14:03', 'Reunião · 01/11 09:00']);
    expect(view.texts('.rec-card-length')).toEqual(['42 s', '2 min']);
    expect(view.texts('.rec-status')).toEqual(['Na fila para transcrever']);
    expect(view.texts('.rec-footer')).toEqual(['Transcrito no PC · modelo Máximo · placa de vídeo']);
    expect(view.texts('.rec-stamp')).toEqual(['[00:00:00]', '[00:00:09]']);
    expect(view.texts('.rec-card-head .button')).toEqual(['Cancelar']);
    expect(view.texts('.rec-tools .button')).toEqual(['Copiar para resumir no Claude', 'Criar tarefas do resumo']);
  });

  it.each([
    [
      'a transcript with audio',
      recording({}),
      undefined,
      [
        'Copiar para resumir no Claude',
        'Criar tarefas do resumo',
        'separator',
        'Exportar .txt',
        'Exportar .srt (legenda)',
        'separator',
        'Transcrever de novo',
        'Excluir o áudio (manter a transcrição)',
        'Excluir gravação',
      ],
    ],
    [
      'never transcribed',
      recording({ status: 'recorded', segments: null }),
      undefined,
      ['Transcrever', 'Excluir gravação'],
    ],
    [
      'being transcribed',
      recording({ status: 'recorded', segments: null }),
      { pct: 5, device: 'cpu' as const },
      ['Cancelar transcrição', 'Excluir gravação'],
    ],
    [
      'a transcript whose audio was deleted',
      recording({ audioRel: null }),
      undefined,
      [
        'Copiar para resumir no Claude',
        'Criar tarefas do resumo',
        'separator',
        'Exportar .txt',
        'Exportar .srt (legenda)',
        'separator',
        'Excluir gravação',
      ],
    ],
  ])('offers in the menu of %s what applies', (_, rec, job, labels) => {
    const { NoteRecordings } = views();
    store.setState({ recordings: [rec], jobs: job ? { r: job } : {} });
    view = render(<NoteRecordings noteId="n1" />);
    click(view.get('[aria-label="Mais opções"]'));
    expect(menuLabels()).toEqual(labels);
  });

  it('keeps the transcript of a recording whose audio was deleted, without seeking', () => {
    const { NoteRecordings } = views();
    store.setState({
      recordings: [recording({ audioRel: null, status: 'error', error: 'O whisper parou com erro.' })],
    });
    view = render(<NoteRecordings noteId="n1" />);
    expect(view.texts('.rec-note')).toEqual(['O áudio desta gravação foi excluído; a transcrição continua aqui.']);
    expect(view.query('audio')).toBeNull();
    const stamp = view.get<HTMLButtonElement>('.rec-stamp');
    expect([stamp.disabled, stamp.title]).toEqual([true, 'Sem áudio']);
    // The error is shown; without audio there is nothing to try again.
    expect(view.get('.rec-error').textContent).toBe('O whisper parou com erro.');
  });

  it('offers "Tentar de novo" for a failed transcription with audio, and shows the progress of a running one', async () => {
    const { NoteRecordings } = views();
    store.setState({
      recordings: [recording({ status: 'error', segments: null, error: 'O áudio desta gravação não existe mais.' })],
      jobs: {},
    });
    view = render(<NoteRecordings noteId="n1" />);
    expect(view.texts('.rec-status')).toEqual(['Erro na transcrição']);
    expect(view.byText('button', 'Tentar de novo')).toBeTruthy();
    await settle(() => store.setState({ jobs: { r: { pct: 37, device: 'cpu' } } }));
    expect(view.texts('.rec-status')).toEqual(['Transcrevendo no processador · 37%']);
    expect(view.get('[role="progressbar"]').getAttribute('aria-valuenow')).toBe('37');
  });
});
