import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { CommandName, EventName, WhisperInfo } from '../../shared/bridge-names';
import { setClock } from '../../shared/clock';
import { rowsCreatedElsewhere } from '../../shared/db';
import type { ToastAction } from '../store/types';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { CANCEL_GRACE_MS, createRecordingsStore, recordingsDeletionHook, type RecordingsStoreApi } from './store';
import * as T from './texts';
import type { Recording } from './types';

// ---- a scripted native side: every command answers from the script, every event is ours to send

type Script = Partial<Record<CommandName, (args: Record<string, unknown>) => unknown>>;

function info(installed: string[], available = true): WhisperInfo {
  return {
    available,
    models: ['base', 'small', 'turbo-q5', 'turbo'].map((id) => ({ id, installed: installed.includes(id), size: 1 })),
    vad: true,
    hardware: { gpu: null, vramMb: 0, vulkan: false, ramMb: 8000, cores: 4 },
    modelsDir: '/m',
  };
}

function fakeNative(script: Script) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  const handlers = new Map<string, Array<(p: unknown) => void>>();
  return {
    script,
    calls,
    names: () => calls.map((c) => c.name),
    argsOf: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    invoke: async (name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      const answer = script[name as CommandName];
      if (!answer) throw new Error(`sem roteiro para ${name}`);
      return answer(args);
    },
    listen: (event: string, h: (p: unknown) => void) => {
      handlers.set(event, [...(handlers.get(event) ?? []), h]);
    },
    emit: (event: EventName, payload: unknown) => {
      for (const h of handlers.get(event) ?? []) h(payload);
    },
    listenerCount: (event: string) => handlers.get(event)?.length ?? 0,
  };
}

let clock: ReturnType<typeof pinClock>;
let t: TestStore;
let native: ReturnType<typeof fakeNative>;
let store: RecordingsStoreApi;
let toasts: Array<{ text: string; tone?: string; action?: ToastAction }>;
let transcripts: Array<Record<string, string>>;
let removed: string[];
let registered: Array<[string, number]>;
let pending: string[];
let settings: Record<string, unknown>;
let here: (rel: string) => boolean;
let slept: number[];
let shownNote: string | null;

const flush = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
  await t.settle();
};

function makeStore(desktop = true) {
  return createRecordingsStore(t.data, {
    invoke: native.invoke as never,
    listen: native.listen as never,
    isDesktop: () => desktop,
    settings: () => settings,
    showToast: (text, tone, action) => toasts.push({ text, tone, action }),
    openSettings: () => toasts.push({ text: 'abriu configurações' }),
    openNote: () => undefined,
    isNoteShown: (id) => id === shownNote,
    setTranscripts: (byNote) => transcripts.push(byNote),
    ensureLocalFile: async (rel) => here(rel),
    removeAttachmentFile: async (rel) => void removed.push(rel),
    registerFile: async (rel, size) => void registered.push([rel, size]),
    rowsFromElsewhere: async () => rowsCreatedElsewhere(t.db, 'nb_recordings'),
    pendingJobs: { read: () => pending, write: (ids) => void (pending = ids) },
    sleep: async (ms) => void slept.push(ms),
  });
}

const baseScript = (): Script => ({
  rec_status: () => null,
  whisper_info: () => info(['small']),
  whisper_transcribe: () => null,
  whisper_cancel: () => null,
  rec_pause: () => null,
  rec_probe: () => ({ durationMs: 61_000, size: 1_952_044 }),
  rec_start: (a) => ({
    rel: `${(a.opts as { folder: string }).folder}/${(a.opts as { name: string }).name}`,
    warnings: [],
  }),
  rec_stop: () => ({ rel: 'x', durationMs: 90_000, size: 2_880_044 }),
  whisper_download: () => null,
  whisper_remove_model: () => null,
});

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  native = fakeNative(baseScript());
  toasts = [];
  transcripts = [];
  removed = [];
  registered = [];
  pending = [];
  settings = {};
  here = () => true;
  slept = [];
  shownNote = null;
  store = makeStore();
});
afterEach(() => setClock());

const s = () => store.getState();
const rec = (id: string) => s().recordings.find((r) => r.id === id);

async function addRow(r: Partial<Recording> & { id: string }) {
  const full: Recording = {
    noteId: 'n1',
    audioRel: `notas/n1/${r.id}.wav`,
    durationMs: 60_000,
    size: 1000,
    status: 'recorded',
    model: null,
    device: null,
    lang: null,
    segments: null,
    error: null,
    createdAt: clock.now,
    updatedAt: clock.now,
    ...r,
  };
  clock.advance(1000);
  await t.db.execute(
    `INSERT INTO nb_recordings (id, note_id, audio_rel, duration_ms, size, status, model, device, lang, segments, error, created_at, updated_at)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)`,
    [
      full.id,
      full.noteId,
      full.audioRel,
      full.durationMs,
      full.size,
      full.status,
      full.model,
      full.device,
      full.lang,
      full.segments ? JSON.stringify(full.segments) : null,
      full.error,
      full.createdAt,
      full.updatedAt,
    ],
  );
}

const row = async (id: string) =>
  (await t.rows<Record<string, unknown>>('SELECT * FROM nb_recordings WHERE id = $1', [id]))[0];

const SEGS = [
  { start: 0, end: 1500, text: ' Bom dia a todos.' },
  { start: 2000, end: 4000, text: 'Vamos começar.' },
];

const done = (jobId: string, extra: Record<string, unknown> = {}) =>
  native.emit('whisper-done', { jobId, segments: SEGS, device: 'cpu', error: null, cancelled: false, ...extra });

describe('the transcription queue', () => {
  it('runs one job at a time, in order, and starts the next when one ends', async () => {
    await addRow({ id: 'a' });
    await addRow({ id: 'b' });
    settings['meet.lang'] = 'en';
    await s().load();
    await s().transcribe('a');
    await s().transcribe('b');
    await s().transcribe('b'); // already has a job: nothing
    expect(native.argsOf('whisper_transcribe')).toEqual([
      { args: { jobId: 'a', rel: 'notas/n1/a.wav', model: 'small', lang: 'en' } },
    ]);
    expect(s().jobs).toEqual({ a: { pct: 0, device: null }, b: { pct: null, device: null } });
    expect(s().queue).toEqual(['b']);
    expect(pending).toEqual(['a', 'b']);

    native.emit('whisper-progress', { jobId: 'a', pct: 40, device: 'gpu' });
    native.emit('whisper-progress', { jobId: 'b', pct: 10, device: 'gpu' }); // queued: not running yet
    expect(s().jobs).toEqual({ a: { pct: 40, device: 'gpu' }, b: { pct: null, device: null } });

    done('a', { device: 'gpu' });
    await flush();
    expect(native.argsOf('whisper_transcribe').map((c) => (c.args as { jobId: string }).jobId)).toEqual(['a', 'b']);
    expect(rec('a')).toMatchObject({
      status: 'done',
      segments: SEGS,
      device: 'gpu',
      error: null,
      model: 'small',
      lang: 'en',
    });
    expect(await row('a')).toMatchObject({ status: 'done', segments: JSON.stringify(SEGS), device: 'gpu' });
    expect(toasts.map((x) => x.text)).toEqual([T.DONE]);
    expect(toasts[0]!.action?.label).toBe(T.OPEN_NOTE);
    // The spoken words reach the notebook's search.
    expect(transcripts.at(-1)).toEqual({ n1: '[00:00:00] Bom dia a todos. Vamos começar.' });
  });

  it('drops a queued job on cancel without ever asking the engine', async () => {
    await addRow({ id: 'a' });
    await addRow({ id: 'b' });
    await s().load();
    await s().transcribe('a');
    await s().transcribe('b');
    s().cancel('b');
    expect(s().queue).toEqual([]);
    expect(pending).toEqual(['a']);
    done('a');
    await flush();
    expect(native.names().filter((n) => n.startsWith('whisper_') && n !== 'whisper_info')).toEqual([
      'whisper_transcribe',
    ]);
    expect(rec('b')).toMatchObject({ status: 'recorded', segments: null });
  });

  it('cancels a running job through the engine, and its end changes nothing', async () => {
    await addRow({ id: 'a' });
    await s().load();
    await s().transcribe('a');
    s().cancel('a');
    expect(native.argsOf('whisper_cancel')).toEqual([{ jobId: 'a' }]);
    native.emit('whisper-done', { jobId: 'a', segments: null, device: null, error: 'cancelado', cancelled: true });
    await flush();
    expect(s().jobs).toEqual({});
    expect(rec('a')).toMatchObject({ status: 'recorded', error: null });
    expect(toasts).toEqual([]);
  });

  it.each([
    ['the engine refuses the job', 'refuse'],
    ['the job ends with an error', 'event'],
  ])('keeps a transcribed recording done with its old segments when %s', async (_, how) => {
    const old = [{ start: 0, end: 900, text: 'Texto antigo.' }];
    await addRow({ id: 'a', status: 'done', segments: old });
    await addRow({ id: 'b' }); // never transcribed: the same failure makes it an error
    if (how === 'refuse')
      native.script.whisper_transcribe = () => {
        throw new Error('O whisper parou com erro. falhou');
      };
    await s().load();
    await s().transcribe('a');
    await s().transcribe('b');
    if (how === 'event') {
      native.emit('whisper-done', {
        jobId: 'a',
        segments: null,
        device: null,
        error: 'O whisper parou com erro. falhou',
        cancelled: false,
      });
      await flush();
      native.emit('whisper-done', { jobId: 'b', segments: null, device: null, error: null, cancelled: false });
    }
    await flush();
    expect(rec('a')).toMatchObject({ status: 'done', segments: old, error: 'O whisper parou com erro. falhou' });
    expect(await row('a')).toMatchObject({ status: 'done', segments: JSON.stringify(old) });
    expect(rec('b')!.status).toBe('error');
    expect(s().jobs).toEqual({});
    const texts = toasts.map((x) => x.text);
    if (how === 'refuse')
      expect(texts).toEqual(['O whisper parou com erro. falhou', 'O whisper parou com erro. falhou']);
    else {
      expect(texts).toEqual([
        'Não deu para transcrever: O whisper parou com erro. falhou',
        'Não deu para transcrever: erro desconhecido',
      ]);
      expect(rec('b')!.error).toBe(T.FAILED);
    }
  });

  it.each([
    {
      what: 'speech, audio kept when the setting is off',
      segments: SEGS,
      deleteAudio: false,
      kept: true,
      toast: T.DONE,
    },
    {
      what: 'speech, audio deleted when the setting is on',
      segments: SEGS,
      deleteAudio: true,
      kept: false,
      toast: T.DONE,
    },
    {
      what: 'no speech, audio kept even with the setting on',
      segments: [],
      deleteAudio: true,
      kept: true,
      toast: T.DONE_SILENT,
    },
  ])('ends a transcription with $what', async ({ segments, deleteAudio, kept, toast }) => {
    settings['meet.deleteAudio'] = deleteAudio;
    shownNote = 'n1';
    await addRow({ id: 'a' });
    await s().load();
    await s().transcribe('a');
    done('a', { segments });
    await flush();
    expect(rec('a')).toMatchObject({ status: 'done', segments, audioRel: kept ? 'notas/n1/a.wav' : null });
    expect(removed).toEqual(kept ? [] : ['notas/n1/a.wav']);
    expect((await row('a'))!.audio_rel).toBe(kept ? 'notas/n1/a.wav' : null);
    // The note is open in front: no "Abrir nota".
    expect(toasts).toEqual([{ text: toast, tone: 'info', action: undefined }]);
  });

  it('fails without calling the engine when the audio has not reached this computer', async () => {
    here = () => false;
    await addRow({ id: 'a' });
    await s().load();
    await s().transcribe('a');
    expect(native.names()).not.toContain('whisper_transcribe');
    expect(rec('a')).toMatchObject({ status: 'error', error: T.AUDIO_NOT_HERE });
    expect(s().jobs).toEqual({});
  });

  it('waits for a model as "sem-modelo" and transcribes once a download finishes', async () => {
    native.script.whisper_info = () => info([]);
    await addRow({ id: 'a' });
    await s().load();
    await s().transcribe('a');
    expect(rec('a')).toMatchObject({ status: 'recorded', error: T.NO_MODEL });
    await t.settle();
    expect((await row('a'))!.error).toBe(T.NO_MODEL);
    expect(toasts.map((x) => [x.text, x.action?.label])).toEqual([[T.NEED_MODEL, T.OPEN_SETTINGS]]);
    expect(native.names()).not.toContain('whisper_transcribe');

    await s().download('base');
    expect(s().downloads).toEqual({ base: { received: 0, total: 0 } });
    native.emit('whisper-download', { id: 'base', received: 10, total: 100, done: false, error: null });
    expect(s().downloads).toEqual({ base: { received: 10, total: 100 } });
    native.script.whisper_info = () => info(['base']);
    native.emit('whisper-download', { id: 'base', received: 100, total: 100, done: true, error: null });
    await flush();
    expect(s().downloads).toEqual({});
    expect(toasts.at(-1)!.text).toBe('Modelo Rápido pronto para usar');
    expect(native.argsOf('whisper_transcribe')).toEqual([
      { args: { jobId: 'a', rel: 'notas/n1/a.wav', model: 'base', lang: 'pt' } },
    ]);
    expect(rec('a')!.error).toBeNull();
  });

  it('says so when the engine did not come with the app, and queues nothing', async () => {
    native.script.whisper_info = () => info(['small'], false);
    await addRow({ id: 'a' });
    await s().load();
    await s().transcribe('a');
    expect(toasts.map((x) => x.text)).toEqual([T.ENGINE_MISSING]);
    expect(s().jobs).toEqual({});
  });

  it('shows a failed download start and a failed download, but not a cancelled one', async () => {
    await s().load();
    native.script.whisper_download = () => {
      throw new Error('Modelo desconhecido.');
    };
    await s().download('xx');
    expect(s().downloads).toEqual({});
    native.emit('whisper-download', { id: 'small', received: 5, total: 0, done: true, error: 'cancelado' });
    native.emit('whisper-download', {
      id: 'turbo',
      received: 5,
      total: 9,
      done: true,
      error: 'O download veio incompleto. Tente de novo.',
    });
    await flush();
    expect(toasts.map((x) => x.text)).toEqual(['Modelo desconhecido.', 'O download veio incompleto. Tente de novo.']);
  });
});

describe('recording', () => {
  it('starts into the note folder, follows its ticks, stops and queues the transcription', async () => {
    settings['meet.sources'] = 'mic';
    settings['meet.mic'] = 'USB Mic';
    native.script.rec_start = (a) => ({
      rel: `${(a.opts as { folder: string }).folder}/reuniao.wav`,
      warnings: ['O microfone escolhido não foi encontrado; usando o padrão do Windows.'],
    });
    await s().load();
    clock.set(new Date(2025, 2, 10, 14, 5, 9).getTime());
    await s().start('n1');
    expect(native.argsOf('rec_start')).toEqual([
      {
        opts: { folder: 'notas/n1', name: 'reuniao-20250310-140509.wav', mic: true, system: false, micName: 'USB Mic' },
      },
    ]);
    const id = s().live!.recId;
    expect(s().live).toMatchObject({ noteId: 'n1', rel: 'notas/n1/reuniao.wav', elapsedMs: 0, paused: false });
    expect(toasts.map((x) => [x.text, x.tone])).toEqual([
      ['O microfone escolhido não foi encontrado; usando o padrão do Windows.', 'error'],
    ]);
    await t.settle();
    expect(await row(id)).toMatchObject({ status: 'recording', audio_rel: 'notas/n1/reuniao.wav' });

    await s().start('n2');
    expect(toasts.at(-1)!.text).toBe(T.BUSY);
    expect(native.argsOf('rec_start')).toHaveLength(1);

    native.emit('rec-tick', { rel: 'outra.wav', elapsedMs: 999, paused: false, mic: 1, sys: 1 });
    native.emit('rec-tick', { rel: 'notas/n1/reuniao.wav', elapsedMs: 4200, paused: false, mic: 0.5, sys: 0.1 });
    expect(s().live).toMatchObject({ elapsedMs: 4200, mic: 0.5, sys: 0.1 });

    s().setPaused(true);
    expect(s().live!.paused).toBe(true);
    expect(native.argsOf('rec_pause')).toEqual([{ paused: true }]);

    await s().stop();
    await flush();
    expect(s().live).toBeNull();
    expect(s().busy).toBe(false);
    expect(rec(id)).toMatchObject({ status: 'recorded', durationMs: 90_000, size: 2_880_044 });
    expect(registered).toContainEqual(['notas/n1/reuniao.wav', 2_880_044]);
    expect(native.argsOf('whisper_transcribe')).toHaveLength(1);
  });

  it('keeps what was written when stopping fails, and says why', async () => {
    native.script.rec_stop = () => {
      throw new Error('A gravação parou com erro.');
    };
    await s().load();
    await s().start('n1');
    const id = s().live!.recId;
    await s().stop();
    await flush();
    expect(s().live).toBeNull();
    expect(rec(id)).toMatchObject({ status: 'recorded', durationMs: 61_000 });
    expect(toasts.map((x) => x.text)).toEqual(['A gravação parou com erro.']);
  });

  it('does not record outside the desktop app', async () => {
    store = makeStore(false);
    await s().load();
    await s().start('n1');
    expect(toasts.map((x) => x.text)).toEqual([T.ONLY_IN_APP]);
    expect(native.names()).toEqual([]);
  });
});

describe('loading', () => {
  it('picks up a recording still running in the native core', async () => {
    await addRow({ id: 'live', status: 'recording', audioRel: 'notas/n1/reuniao.wav', durationMs: 0 });
    native.script.rec_status = () => ({ rel: 'notas/n1/reuniao.wav', elapsedMs: 125_000, paused: true });
    await s().load();
    expect(s().live).toEqual({
      recId: 'live',
      noteId: 'n1',
      rel: 'notas/n1/reuniao.wav',
      elapsedMs: 125_000,
      paused: true,
      mic: 0,
      sys: 0,
      startedAt: clock.now - 125_000,
    });
    expect(rec('live')!.status).toBe('recording');
    expect(native.names()).not.toContain('rec_probe');
  });

  it('closes a recording a crash cut off with the probed length, and leaves another computer’s alone', async () => {
    await addRow({ id: 'cut', status: 'recording' });
    await addRow({ id: 'gone', status: 'recording' });
    await addRow({ id: 'far', status: 'recording' });
    await t.db.execute("UPDATE sync_clock SET dev = 'dev-b' WHERE tbl = 'nb_recordings' AND id = 'far'");
    native.script.rec_probe = (a) => {
      if (a.rel === 'notas/n1/gone.wav') throw new Error('O arquivo não existe.');
      return { durationMs: 61_000, size: 1_952_044 };
    };
    await s().load();
    await flush();
    expect(native.argsOf('rec_probe')).toEqual([{ rel: 'notas/n1/cut.wav' }, { rel: 'notas/n1/gone.wav' }]);
    expect(rec('cut')).toMatchObject({
      status: 'recorded',
      durationMs: 61_000,
      size: 1_952_044,
      audioRel: 'notas/n1/cut.wav',
    });
    expect(rec('gone')).toMatchObject({ status: 'recorded', audioRel: null });
    expect(rec('far')!.status).toBe('recording');
    expect(await row('cut')).toMatchObject({ status: 'recorded', duration_ms: 61_000 });
    expect(await row('far')).toMatchObject({ status: 'recording' });
    expect(s().live).toBeNull();
  });

  it('resumes the transcriptions that were waiting when the app stopped, in their order', async () => {
    await addRow({ id: 'a' });
    await addRow({ id: 'b' });
    await addRow({ id: 'c', audioRel: null });
    pending = ['b', 'c', 'a'];
    await s().load();
    expect(native.argsOf('whisper_transcribe').map((c) => (c.args as { jobId: string }).jobId)).toEqual(['b']);
    expect(s().queue).toEqual(['a']);
    expect(pending).toEqual(['b', 'a']);
  });

  it('reads unreadable segments as none, and registers its listeners only once', async () => {
    await addRow({ id: 'a' });
    await t.db.execute("UPDATE nb_recordings SET segments = '{oops' WHERE id = 'a'");
    await addRow({ id: 'b', segments: SEGS, status: 'done' });
    await s().load();
    await s().load();
    expect(rec('a')!.segments).toBeNull();
    expect(rec('b')!.segments).toEqual(SEGS);
    expect(native.listenerCount('whisper-done')).toBe(1);
    expect(native.listenerCount('rec-tick')).toBe(1);
  });
});

describe('deleting', () => {
  it('takes a deleted note’s recordings along: stops, cancels, waits, deletes every row', async () => {
    await addRow({ id: 'a' });
    await addRow({ id: 'b' });
    await addRow({ id: 'other', noteId: 'n2', segments: SEGS, status: 'done' });
    await s().load();
    await s().transcribe('a');
    await s().transcribe('b');
    await s().start('n1');
    const hook = recordingsDeletionHook(store, t.data, {
      invoke: native.invoke as never,
      setTranscripts: (b) => transcripts.push(b),
      sleep: async (ms) => void slept.push(ms),
    });
    await hook('n1');
    expect(native.names()).toContain('rec_stop');
    expect(native.argsOf('whisper_cancel')).toEqual([{ jobId: 'a' }]);
    expect(slept).toEqual([CANCEL_GRACE_MS]);
    expect(s().live).toBeNull();
    expect(s().queue).toEqual([]);
    expect(s().recordings.map((r) => r.id)).toEqual(['other']);
    expect((await t.rows('SELECT id FROM nb_recordings')).map((r) => r.id)).toEqual(['other']);
    expect(transcripts.at(-1)).toEqual({ n2: expect.stringContaining('Bom dia') });
    // The cancelled job's end comes after the note is gone: nothing more is transcribed.
    native.emit('whisper-done', { jobId: 'a', segments: null, device: null, error: 'cancelado', cancelled: true });
    await flush();
    expect(native.argsOf('whisper_transcribe')).toHaveLength(1);
  });

  it('does not wait when nothing of the note was being transcribed', async () => {
    await addRow({ id: 'a' });
    await s().load();
    await recordingsDeletionHook(store, t.data, {
      invoke: native.invoke as never,
      setTranscripts: () => undefined,
      sleep: async (ms) => void slept.push(ms),
    })('n1');
    expect(slept).toEqual([]);
    expect(await t.rows('SELECT id FROM nb_recordings')).toEqual([]);
  });

  it('deletes the audio only when nothing uses it, and a recording with its file', async () => {
    await addRow({ id: 'a', segments: SEGS, status: 'done' });
    await addRow({ id: 'b', segments: SEGS, status: 'done' });
    await s().load();
    await s().transcribe('b');
    await s().deleteAudio('b'); // a job holds it
    await s().deleteAudio('a');
    expect(removed).toEqual(['notas/n1/a.wav']);
    expect(rec('a')).toMatchObject({ audioRel: null, size: 0, segments: SEGS });

    s().deleteRecording('b');
    await flush();
    expect(native.argsOf('whisper_cancel')).toEqual([{ jobId: 'b' }]);
    expect(removed).toEqual(['notas/n1/a.wav', 'notas/n1/b.wav']);
    expect(await row('b')).toBeUndefined();
    expect(transcripts.at(-1)).toEqual({ n1: expect.any(String) });
  });
});
