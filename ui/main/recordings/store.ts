// The recordings store: the rows of nb_recordings in memory, the recorder and the speech
// engine driven through their commands and events, and the transcriptions run one at a time.
// The native side is reached only through the injected `invoke` and `listen`, so the whole
// flow can be driven by a scripted native side.

import { create } from 'zustand';

import { noteFolder } from '../../shared/attachments';
import type {
  CommandArgs,
  CommandName,
  CommandResult,
  EventName,
  EventPayload,
  TranscriptSegment,
} from '../../shared/bridge-names';
import { now } from '../../shared/clock';
import { newId, num, type DataLayer, type Row } from '../../shared/db';
import { failureText } from '../../shared/errors';
import type { ToastAction } from '../store/types';
import { chooseModel, meetSettings, modelLabel } from './models';
import { transcriptBlocks, transcriptText } from './summary';
import * as T from './texts';
import type { Job, LiveRecording, Recording, RecordingsState, RecordingsStore, RecordingStatus } from './types';

export type RecordingsData = Pick<DataLayer, 'exec' | 'query' | 'queueWrite' | 'whenWritesDone'>;

export interface RecordingsDeps {
  invoke<N extends CommandName>(name: N, args: CommandArgs<N>): Promise<CommandResult<N>>;
  listen<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): unknown;
  isDesktop(): boolean;
  settings(): Record<string, unknown>;
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  /** Settings › "Reuniões". */
  openSettings(): void;
  openNote(noteId: string): void;
  /** Whether the note is the one open on the notes page, in front. */
  isNoteShown(noteId: string): boolean;
  setTranscripts(byNote: Record<string, string>): void;
  /**
   * Whether the file is on this computer. Replication will make this fetch a file another
   * computer made; until then it only looks.
   */
  ensureLocalFile(rel: string): Promise<boolean>;
  removeAttachmentFile(rel: string): Promise<void>;
  registerFile(rel: string, size: number): Promise<unknown>;
  /** Ids of the nb_recordings rows another computer created. */
  rowsFromElsewhere(): Promise<string[]>;
  /**
   * Where the ids waiting for or under transcription are kept on this computer, so that a
   * restart picks the queue up again.
   */
  pendingJobs: { read(): string[]; write(ids: string[]): void };
  sleep?(ms: number): Promise<void>;
}

/** How long a deleted note's running transcription gets to let go of its files. */
export const CANCEL_GRACE_MS = 800;
export const REMOVE_RETRY_MS = 1500;

const STATUSES: readonly RecordingStatus[] = ['recording', 'recorded', 'done', 'error'];

const text = (v: unknown) => (v == null ? '' : String(v));
const textOrNull = (v: unknown) => (v == null ? null : String(v));

/** Segments from their stored JSON; anything unreadable is no segments. */
export function readSegments(value: unknown): TranscriptSegment[] | null {
  if (typeof value !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(value);
    if (!Array.isArray(parsed)) return null;
    const ok = parsed.every(
      (s) =>
        s &&
        typeof s === 'object' &&
        typeof (s as TranscriptSegment).start === 'number' &&
        typeof (s as TranscriptSegment).end === 'number' &&
        typeof (s as TranscriptSegment).text === 'string',
    );
    return ok ? (parsed as TranscriptSegment[]).map(({ start, end, text }) => ({ start, end, text })) : null;
  } catch {
    return null;
  }
}

function toRecording(r: Row): Recording {
  const status = text(r.status) as RecordingStatus;
  const device = text(r.device);
  return {
    id: text(r.id),
    noteId: text(r.note_id),
    audioRel: textOrNull(r.audio_rel),
    durationMs: num(r.duration_ms) ?? 0,
    size: num(r.size) ?? 0,
    status: STATUSES.includes(status) ? status : 'recorded',
    model: textOrNull(r.model),
    device: device === 'gpu' || device === 'cpu' ? device : null,
    lang: textOrNull(r.lang),
    segments: readSegments(r.segments),
    error: textOrNull(r.error),
    createdAt: num(r.created_at) ?? 0,
    updatedAt: num(r.updated_at) ?? 0,
  };
}

const COLUMNS = [
  'id',
  'note_id',
  'audio_rel',
  'duration_ms',
  'size',
  'status',
  'model',
  'device',
  'lang',
  'segments',
  'error',
  'created_at',
  'updated_at',
];
const INSERT = `INSERT INTO nb_recordings (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map((_, i) => `$${i + 1}`).join(', ')})`;
const UPDATE = `UPDATE nb_recordings SET ${COLUMNS.slice(1)
  .map((c, i) => `${c} = $${i + 2}`)
  .join(', ')} WHERE id = $1`;

const rowValues = (r: Recording) => [
  r.id,
  r.noteId,
  r.audioRel,
  r.durationMs,
  r.size,
  r.status,
  r.model,
  r.device,
  r.lang,
  r.segments ? JSON.stringify(r.segments) : null,
  r.error,
  r.createdAt,
  r.updatedAt,
];

const two = (n: number) => String(n).padStart(2, '0');

/** "reuniao-20250310-090500.wav", local time. */
export function recordingFileName(at: Date): string {
  return (
    `reuniao-${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}-` +
    `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}.wav`
  );
}

/** Each note's transcripts, joined by spaces, for the notebook's search. */
export function transcriptsByNote(recordings: readonly Recording[]): Record<string, string> {
  const byNote: Record<string, string> = {};
  for (const r of recordings) {
    if (!r.segments?.length) continue;
    const body = transcriptText(transcriptBlocks(r.segments));
    byNote[r.noteId] = byNote[r.noteId] ? `${byNote[r.noteId]} ${body}` : body;
  }
  return byNote;
}

const initialState = (): RecordingsState => ({
  loaded: false,
  recordings: [],
  live: null,
  busy: false,
  jobs: {},
  queue: [],
  info: null,
  downloads: {},
});

export function createRecordingsStore(data: RecordingsData, deps: RecordingsDeps) {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const errorToast = (e: unknown) => deps.showToast(failureText(e), 'error');

  return create<RecordingsStore>()((set, get) => {
    let listening = false;
    // Jobs cancelled while running: their end changes nothing.
    const cancelled = new Set<string>();
    let queueRunning = false;

    const find = (id: string) => get().recordings.find((r) => r.id === id);
    const settings = () => meetSettings(deps.settings());

    const pushTranscripts = () => deps.setTranscripts(transcriptsByNote(get().recordings));

    const persistJobs = () => {
      const { jobs, queue } = get();
      const running = Object.keys(jobs).filter((id) => jobs[id]!.pct !== null);
      try {
        deps.pendingJobs.write([...running, ...queue]);
      } catch (e) {
        console.error('Ao guardar a fila de transcrição:', e);
      }
    };

    const setJobs = (jobs: Record<string, Job>, queue = get().queue) => {
      set({ jobs, queue });
      persistJobs();
    };

    const dropJob = (id: string) => {
      const jobs = { ...get().jobs };
      delete jobs[id];
      setJobs(
        jobs,
        get().queue.filter((q) => q !== id),
      );
    };

    /** Memory at once, then the row (the audio entered in the file registry first). */
    const save = (rec: Recording) => {
      const next = { ...rec, updatedAt: now() };
      set((s) => ({ recordings: s.recordings.map((r) => (r.id === rec.id ? next : r)) }));
      if (next.audioRel && next.status !== 'recording')
        void deps.registerFile(next.audioRel, next.size).catch((e: unknown) => console.error('registerFile:', e));
      void data.queueWrite(() => data.exec(UPDATE, rowValues(next)));
      return next;
    };

    const patch = (id: string, change: Partial<Recording>) => {
      const rec = find(id);
      return rec ? save({ ...rec, ...change }) : null;
    };

    const failJob = (id: string, message: string) => {
      dropJob(id);
      const rec = find(id);
      if (rec) patch(id, { status: rec.segments ? 'done' : 'error', error: message });
      deps.showToast(message, 'error');
    };

    const runQueue = async () => {
      if (queueRunning) return;
      queueRunning = true;
      try {
        while (!Object.values(get().jobs).some((j) => j.pct !== null) && get().queue.length) {
          const [id, ...rest] = get().queue;
          const rec = find(id!);
          const model = chooseModel(get().info, settings().model);
          if (!rec?.audioRel || !model) {
            const jobs = { ...get().jobs };
            delete jobs[id!];
            setJobs(jobs, rest);
            continue;
          }
          setJobs({ ...get().jobs, [rec.id]: { pct: 0, device: null } }, rest);
          const lang = settings().lang;
          patch(rec.id, { model, lang });
          let here = false;
          try {
            here = await deps.ensureLocalFile(rec.audioRel);
          } catch {
            here = false;
          }
          if (cancelled.delete(rec.id)) {
            dropJob(rec.id);
            continue;
          }
          if (!here) {
            failJob(rec.id, T.AUDIO_NOT_HERE);
            continue;
          }
          try {
            await deps.invoke('whisper_transcribe', { args: { jobId: rec.id, rel: rec.audioRel, model, lang } });
          } catch (e) {
            cancelled.delete(rec.id);
            failJob(rec.id, failureText(e));
            continue;
          }
          // Cancelled while the engine was being started: tell it now that it has the job.
          if (cancelled.has(rec.id)) void deps.invoke('whisper_cancel', { jobId: rec.id }).catch(() => undefined);
        }
      } finally {
        queueRunning = false;
      }
    };

    const onDone = (p: EventPayload<'whisper-done'>) => {
      const id = p.jobId;
      const wasCancelled = cancelled.delete(id) || p.cancelled;
      if (get().jobs[id]) dropJob(id);
      const rec = find(id);
      if (rec && !wasCancelled) {
        if (Array.isArray(p.segments)) {
          save({ ...rec, status: 'done', segments: p.segments, device: p.device ?? rec.device, error: null });
          pushTranscripts();
          const action = deps.isNoteShown(rec.noteId)
            ? undefined
            : { label: T.OPEN_NOTE, run: () => deps.openNote(rec.noteId) };
          deps.showToast(p.segments.length ? T.DONE : T.DONE_SILENT, 'info', action);
          if (settings().deleteAudio && p.segments.length) void get().deleteAudio(id);
        } else {
          save({ ...rec, status: rec.segments ? 'done' : 'error', error: p.error || T.FAILED });
          deps.showToast(T.failedToast(p.error), 'error');
        }
      }
      void runQueue();
    };

    const onDownload = (p: EventPayload<'whisper-download'>) => {
      const downloads = { ...get().downloads };
      if (!p.done) {
        downloads[p.id] = { received: p.received, total: p.total };
        set({ downloads });
        return;
      }
      delete downloads[p.id];
      set({ downloads });
      if (p.error && p.error !== T.CANCELLED) deps.showToast(p.error, 'error');
      if (!p.error) deps.showToast(T.modelReady(modelLabel(p.id)));
      void get()
        .refreshInfo()
        .then(async () => {
          if (p.error) return;
          const waiting = get().recordings.filter(
            (r) => r.status === 'recorded' && r.audioRel && !get().jobs[r.id] && r.error === T.NO_MODEL,
          );
          for (const r of waiting) await get().transcribe(r.id);
        });
    };

    const listenOnce = () => {
      if (listening) return;
      listening = true;
      deps.listen('rec-tick', (p) => {
        const live = get().live;
        if (!live || live.rel !== p.rel) return;
        set({ live: { ...live, elapsedMs: p.elapsedMs, paused: p.paused, mic: p.mic, sys: p.sys } });
      });
      deps.listen('rec-warning', (warning) => deps.showToast(warning, 'error'));
      deps.listen('whisper-progress', (p) => {
        const job = get().jobs[p.jobId];
        if (!job || job.pct === null) return;
        set({ jobs: { ...get().jobs, [p.jobId]: { pct: p.pct, device: p.device ?? job.device } } });
      });
      deps.listen('whisper-done', onDone);
      deps.listen('whisper-download', onDownload);
    };

    /** A recording that was cut off: the file tells how long it got. */
    const closeStale = async (rec: Recording): Promise<Recording> => {
      if (rec.audioRel && deps.isDesktop()) {
        try {
          const probed = await deps.invoke('rec_probe', { rel: rec.audioRel });
          return { ...rec, status: 'recorded', durationMs: probed.durationMs, size: probed.size };
        } catch {
          // No readable file: nothing to play or transcribe.
        }
      }
      return { ...rec, status: 'recorded', audioRel: null, size: 0 };
    };

    return {
      ...initialState(),

      async load() {
        listenOnce();
        await data.whenWritesDone();
        const recordings = (await data.query('SELECT * FROM nb_recordings ORDER BY created_at')).map(toRecording);
        let live: LiveRecording | null = null;
        if (deps.isDesktop()) {
          const status = await deps.invoke('rec_status', {}).catch(() => null);
          const rec = status ? recordings.find((r) => r.audioRel === status.rel) : undefined;
          if (status && rec) {
            const known = get().live;
            live = {
              recId: rec.id,
              noteId: rec.noteId,
              rel: status.rel,
              elapsedMs: status.elapsedMs,
              paused: status.paused,
              mic: known?.recId === rec.id ? known.mic : 0,
              sys: known?.recId === rec.id ? known.sys : 0,
              startedAt: now() - status.elapsedMs,
            };
          }
        }
        const elsewhere = new Set(await deps.rowsFromElsewhere().catch(() => [] as string[]));
        const closed: Recording[] = [];
        for (const [i, rec] of recordings.entries()) {
          if (rec.status !== 'recording' || rec.id === live?.recId || elsewhere.has(rec.id)) continue;
          recordings[i] = await closeStale(rec);
          closed.push(recordings[i]!);
        }
        set({ recordings, live, loaded: true });
        for (const rec of closed) save(rec);
        pushTranscripts();
        await get().refreshInfo();
        // Transcriptions waiting when the app last stopped carry on, in their order.
        if (!Object.keys(get().jobs).length) {
          let pending: string[] = [];
          try {
            pending = deps.pendingJobs.read();
          } catch {
            pending = [];
          }
          for (const id of pending) await get().transcribe(id);
        }
      },

      async refreshInfo() {
        if (!deps.isDesktop()) return;
        try {
          set({ info: await deps.invoke('whisper_info', {}) });
        } catch (e) {
          console.error('whisper_info:', e);
        }
      },

      async start(noteId) {
        if (get().live || get().busy) {
          deps.showToast(T.BUSY, 'error');
          return;
        }
        if (!deps.isDesktop()) {
          deps.showToast(T.ONLY_IN_APP, 'error');
          return;
        }
        set({ busy: true });
        try {
          const { sources, mic } = settings();
          const result = await deps.invoke('rec_start', {
            opts: {
              folder: noteFolder(noteId),
              name: recordingFileName(new Date(now())),
              mic: sources !== 'system',
              system: sources !== 'mic',
              micName: mic || null,
            },
          });
          const at = now();
          const rec: Recording = {
            id: newId(),
            noteId,
            audioRel: result.rel,
            durationMs: 0,
            size: 0,
            status: 'recording',
            model: null,
            device: null,
            lang: null,
            segments: null,
            error: null,
            createdAt: at,
            updatedAt: at,
          };
          set((s) => ({
            recordings: [...s.recordings, rec],
            live: {
              recId: rec.id,
              noteId,
              rel: result.rel,
              elapsedMs: 0,
              paused: false,
              mic: 0,
              sys: 0,
              startedAt: at,
            },
          }));
          void data.queueWrite(() => data.exec(INSERT, rowValues(rec)));
          for (const w of result.warnings ?? []) deps.showToast(w, 'error');
          void get().refreshInfo();
        } catch (e) {
          errorToast(e);
        } finally {
          set({ busy: false });
        }
      },

      setPaused(paused) {
        const live = get().live;
        if (!live) return;
        set({ live: { ...live, paused } });
        void deps.invoke('rec_pause', { paused }).catch((e: unknown) => console.error('rec_pause:', e));
      },

      async stop() {
        const live = get().live;
        if (!live || get().busy) return;
        set({ busy: true });
        let stopped = false;
        try {
          const result = await deps.invoke('rec_stop', {});
          set({ live: null });
          patch(live.recId, { status: 'recorded', durationMs: result.durationMs, size: result.size });
          stopped = true;
        } catch (e) {
          set({ live: null });
          const rec = find(live.recId);
          // Whatever the recorder managed to write is kept, with the length its header tells.
          if (rec) save(await closeStale(rec));
          errorToast(e);
        } finally {
          set({ busy: false });
        }
        if (stopped) await get().transcribe(live.recId);
      },

      async transcribe(id) {
        if (!get().info) await get().refreshInfo();
        const rec = find(id);
        if (!rec?.audioRel || rec.status === 'recording' || get().jobs[id]) return;
        const info = get().info;
        if (info && !info.available) {
          deps.showToast(T.ENGINE_MISSING, 'error');
          return;
        }
        if (!chooseModel(info, settings().model)) {
          if (rec.error !== T.NO_MODEL) patch(id, { error: T.NO_MODEL });
          deps.showToast(T.NEED_MODEL, 'error', { label: T.OPEN_SETTINGS, run: deps.openSettings });
          return;
        }
        if (rec.error === T.NO_MODEL) patch(id, { error: null });
        setJobs({ ...get().jobs, [id]: { pct: null, device: null } }, [...get().queue, id]);
        await runQueue();
      },

      cancel(id) {
        const job = get().jobs[id];
        if (!job) return;
        if (job.pct === null) {
          dropJob(id);
          return;
        }
        cancelled.add(id);
        void deps.invoke('whisper_cancel', { jobId: id }).catch(errorToast);
      },

      async deleteAudio(id) {
        const rec = find(id);
        if (!rec?.audioRel || get().jobs[id] || get().live?.recId === id) return;
        try {
          await deps.removeAttachmentFile(rec.audioRel);
        } catch (e) {
          errorToast(e);
          return;
        }
        patch(id, { audioRel: null, size: 0 });
      },

      deleteRecording(id) {
        const rec = find(id);
        if (!rec) return;
        if (get().live?.recId === id) {
          set({ live: null });
          void deps.invoke('rec_stop', {}).catch(() => undefined);
        }
        get().cancel(id);
        set((s) => ({ recordings: s.recordings.filter((r) => r.id !== id) }));
        pushTranscripts();
        const rel = rec.audioRel;
        void data
          .queueWrite(() => data.exec('DELETE FROM nb_recordings WHERE id = $1', [id]))
          .then(async () => {
            if (!rel) return;
            try {
              await deps.removeAttachmentFile(rel);
            } catch {
              await sleep(REMOVE_RETRY_MS);
              await deps.removeAttachmentFile(rel).catch((e: unknown) => console.error('Ao remover o áudio:', e));
            }
          });
      },

      async download(id) {
        if (!get().downloads[id]) set({ downloads: { ...get().downloads, [id]: { received: 0, total: 0 } } });
        try {
          await deps.invoke('whisper_download', { id });
        } catch (e) {
          const downloads = { ...get().downloads };
          delete downloads[id];
          set({ downloads });
          errorToast(e);
        }
      },

      cancelDownload(id) {
        void deps.invoke('whisper_cancel_download', { id }).catch(errorToast);
      },

      async removeModel(id) {
        try {
          await deps.invoke('whisper_remove_model', { id });
        } catch (e) {
          errorToast(e);
        }
        await get().refreshInfo();
      },
    };
  });
}

export type RecordingsStoreApi = ReturnType<typeof createRecordingsStore>;

/**
 * What a note deleted for good takes along: its running recording is stopped, its
 * transcriptions cancelled (a running one gets a moment to let go), its rows deleted.
 */
export function recordingsDeletionHook(
  store: RecordingsStoreApi,
  data: RecordingsData,
  deps: Pick<RecordingsDeps, 'invoke' | 'setTranscripts' | 'sleep'>,
) {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  return async (noteId: string) => {
    const s = store.getState();
    if (s.live?.noteId === noteId) {
      store.setState({ live: null });
      await deps.invoke('rec_stop', {}).catch(() => undefined);
    }
    const mine = store.getState().recordings.filter((r) => r.noteId === noteId);
    let running = false;
    for (const r of mine) {
      const job = store.getState().jobs[r.id];
      if (!job) continue;
      if (job.pct !== null) running = true;
      store.getState().cancel(r.id);
    }
    if (running) await sleep(CANCEL_GRACE_MS);
    store.setState((st) => ({ recordings: st.recordings.filter((r) => r.noteId !== noteId) }));
    deps.setTranscripts(transcriptsByNote(store.getState().recordings));
    await data.queueWrite(() => data.exec('DELETE FROM nb_recordings WHERE note_id = $1', [noteId]));
  };
}
