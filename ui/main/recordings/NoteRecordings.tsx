// A note's meetings on screen: the record button of its toolbar, the live panel while it
// records, and one card per recording with its player, transcript and tools.

import './recordings.css';

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';

import { fileSize } from '../../shared/format';
import { openMenu, type MenuEntry } from '../menu';
import { modelLabel, meetSettings } from './models';
import type { RecordingsStoreApi } from './store';
import { clockTime, transcriptBlocks, type Block } from './summary';
import * as T from './texts';
import { copySummaryPrompt, exportTranscript, type ToolDeps } from './tools';
import type { Recording } from './types';
import { cardTitle, elapsedLabel, meterPercent, recordingLength, statusLine } from './view';

export interface RecordingViewDeps {
  store: RecordingsStoreApi;
  settings(): Record<string, unknown>;
  useSettings<T>(select: (settings: Record<string, unknown>) => T): T;
  /** The note's title as stored. */
  useNoteTitle(noteId: string): string;
  showToast(text: string, tone?: 'info' | 'error'): void;
  /** The player's address of a stored file (nothing is fetched). */
  fileUrl(rel: string): string;
  ensureLocalFile(rel: string): Promise<boolean>;
  tools: ToolDeps;
  /** Opens "Criar tarefas do resumo" for a note. */
  openTasksDialog(noteId: string): void;
}

const DOWNLOAD_NOTICE_MS = 500;
const REMINDER_MS = 15_000;

export function createRecordingViews(deps: RecordingViewDeps) {
  const { store } = deps;
  const useRec = <T,>(select: (s: ReturnType<RecordingsStoreApi['getState']>) => T) => useStore(store, select);

  function RecordButton({ noteId }: { noteId: string }) {
    const live = useRec((s) => s.live);
    const busy = useRec((s) => s.busy);
    if (live?.noteId === noteId)
      return (
        <span
          className={`rec-indicator${live.paused ? ' is-paused' : ''}`}
          role="status"
          title={live.paused ? 'Pausado' : 'Gravando'}
        >
          <span className="rec-indicator-dot" aria-hidden="true" />
          {elapsedLabel(live.elapsedMs)}
        </span>
      );
    const elsewhere = !!live;
    return (
      <button
        type="button"
        className="rt-tool rec-button"
        disabled={busy || elsewhere}
        title={
          elsewhere
            ? 'Já existe uma gravação em andamento em outra nota'
            : 'Gravar reunião (microfone e áudio do computador)'
        }
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => void store.getState().start(noteId)}
      >
        <span className="rec-button-dot" aria-hidden="true" />
        Gravar reunião
      </button>
    );
  }

  function LivePanel() {
    const live = useRec((s) => s.live)!;
    const sources = deps.useSettings((s) => meetSettings(s).sources);
    const [reminder, setReminder] = useState(() => live.elapsedMs < REMINDER_MS);
    useEffect(() => {
      if (!reminder) return;
      const timer = setTimeout(() => setReminder(false), REMINDER_MS);
      return () => clearTimeout(timer);
    }, [reminder]);
    const meter = (label: string, level: number) => {
      const pct = meterPercent(level, live.paused);
      return (
        <div className="rec-meter">
          <span className="rec-meter-label">{label}</span>
          <span
            className="rec-meter-track"
            role="meter"
            aria-label={label}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={pct}
          >
            <span className="rec-meter-fill" style={{ width: `${pct}%` }} />
          </span>
        </div>
      );
    };
    return (
      <section className={`rec-live${live.paused ? ' is-paused' : ''}`} aria-label="Gravação em andamento">
        <div className="rec-live-head">
          <span className="rec-indicator-dot" aria-hidden="true" />
          <strong>{live.paused ? 'Pausado' : 'Gravando'}</strong>
          <span className="rec-live-time">{elapsedLabel(live.elapsedMs)}</span>
          <span className="rec-space" />
          <button type="button" className="button" onClick={() => store.getState().setPaused(!live.paused)}>
            {live.paused ? 'Retomar' : 'Pausar'}
          </button>
          <button type="button" className="button is-danger" onClick={() => void store.getState().stop()}>
            Parar
          </button>
        </div>
        <div className="rec-meters">
          {sources !== 'system' && meter('Microfone', live.mic)}
          {sources !== 'mic' && meter('Sistema', live.sys)}
        </div>
        {reminder && (
          <p className="rec-reminder" role="note">
            Avise os participantes de que a reunião está sendo gravada.
            <button type="button" className="rec-link" onClick={() => setReminder(false)}>
              Fechar lembrete
            </button>
          </p>
        )}
      </section>
    );
  }

  /** The audio player; `seek` lets the transcript's blocks play from their start. */
  function useAudioFile(rec: Recording) {
    const audio = useRef<HTMLAudioElement>(null);
    const [position, setPosition] = useState(0);
    const [playing, setPlaying] = useState(false);
    const ready = async (): Promise<boolean> => {
      if (!rec.audioRel) return false;
      let slow: ReturnType<typeof setTimeout> | undefined = setTimeout(
        () => deps.showToast(T.DOWNLOADING_AUDIO),
        DOWNLOAD_NOTICE_MS,
      );
      try {
        const here = await deps.ensureLocalFile(rec.audioRel).catch(() => false);
        if (!here) deps.showToast(T.PLAYER_AUDIO_NOT_HERE, 'error');
        return here;
      } finally {
        clearTimeout(slow);
        slow = undefined;
      }
    };
    const seek = async (ms: number, play: boolean) => {
      const el = audio.current;
      if (!el || !(await ready())) return;
      el.currentTime = ms / 1000;
      setPosition(ms);
      if (play) await el.play().catch((e: unknown) => deps.showToast(String(e), 'error'));
    };
    const toggle = async () => {
      const el = audio.current;
      if (!el) return;
      if (!el.paused) {
        el.pause();
        return;
      }
      if (await ready()) await el.play().catch((e: unknown) => deps.showToast(String(e), 'error'));
    };
    const element = rec.audioRel ? (
      <audio
        ref={audio}
        preload="none"
        src={deps.fileUrl(rec.audioRel)}
        onTimeUpdate={(e) => setPosition(e.currentTarget.currentTime * 1000)}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onEnded={() => setPlaying(false)}
      />
    ) : null;
    return { element, position, playing, seek, toggle };
  }

  function Player({ rec, player }: { rec: Recording; player: ReturnType<typeof useAudioFile> }) {
    if (!rec.audioRel)
      return rec.segments?.length ? (
        <p className="rec-note">O áudio desta gravação foi excluído; a transcrição continua aqui.</p>
      ) : null;
    return (
      <div className="rec-player">
        {player.element}
        <button
          type="button"
          className="rec-play"
          aria-label={player.playing ? 'Pausar áudio' : 'Tocar áudio'}
          title={player.playing ? 'Pausar áudio' : 'Tocar áudio'}
          onClick={() => void player.toggle()}
        >
          {player.playing ? '❚❚' : '▶'}
        </button>
        <span className="rec-time">{clockTime(player.position)}</span>
        <input
          type="range"
          className="rec-slider"
          aria-label="Posição do áudio"
          min={0}
          max={Math.max(rec.durationMs, 500)}
          step={500}
          value={Math.min(player.position, rec.durationMs)}
          onChange={(e) => void player.seek(Number(e.target.value), player.playing)}
        />
        <span className="rec-time">{clockTime(rec.durationMs)}</span>
        <span className="rec-size">{fileSize(rec.size)}</span>
      </div>
    );
  }

  function Transcript({
    rec,
    blocks,
    player,
  }: {
    rec: Recording;
    blocks: Block[];
    player: ReturnType<typeof useAudioFile>;
  }) {
    const current = player.playing
      ? blocks.findIndex((b, i) => player.position >= b.start && player.position < (blocks[i + 1]?.start ?? Infinity))
      : -1;
    return (
      <div className="rec-transcript">
        {blocks.map((b, i) => (
          <p key={`${b.start}-${i}`} className={`rec-block${i === current ? ' is-current' : ''}`}>
            <button
              type="button"
              className="rec-stamp"
              disabled={!rec.audioRel}
              title={rec.audioRel ? 'Tocar a partir daqui' : 'Sem áudio'}
              onClick={() => void player.seek(b.start, true)}
            >
              [{clockTime(b.start)}]
            </button>{' '}
            {b.text}
          </p>
        ))}
        {rec.model && (
          <p className="rec-footer">
            {`Transcrito no PC · modelo ${modelLabel(rec.model)} · ${rec.device === 'cpu' ? 'processador' : 'placa de vídeo'}`}
          </p>
        )}
      </div>
    );
  }

  function RecordingCard({ rec }: { rec: Recording }) {
    const job = useRec((s) => s.jobs[rec.id]);
    const title = deps.useNoteTitle(rec.noteId);
    const [open, setOpen] = useState(true);
    const player = useAudioFile(rec);
    const blocks = rec.segments?.length ? transcriptBlocks(rec.segments) : [];
    const hasSegments = !!rec.segments?.length;
    const source = () => ({ segments: rec.segments ?? [], createdAt: rec.createdAt, title });
    const s = () => store.getState();
    const copy = () => void copySummaryPrompt(deps.tools, source());
    const makeTasks = () => deps.openTasksDialog(rec.noteId);

    const menu = (at: { x: number; y: number }) => {
      const entries: MenuEntry[] = [];
      if (hasSegments)
        entries.push(
          { kind: 'item', label: 'Copiar para resumir no Claude', run: copy },
          { kind: 'item', label: 'Criar tarefas do resumo', run: makeTasks },
          { kind: 'separator' },
          { kind: 'item', label: 'Exportar .txt', run: () => void exportTranscript(deps.tools, source(), 'txt') },
          {
            kind: 'item',
            label: 'Exportar .srt (legenda)',
            run: () => void exportTranscript(deps.tools, source(), 'srt'),
          },
          { kind: 'separator' },
        );
      if (rec.audioRel && !job)
        entries.push({
          kind: 'item',
          label: hasSegments || rec.status === 'done' || rec.status === 'error' ? 'Transcrever de novo' : 'Transcrever',
          run: () => void s().transcribe(rec.id),
        });
      if (job) entries.push({ kind: 'item', label: 'Cancelar transcrição', run: () => s().cancel(rec.id) });
      if (rec.audioRel && hasSegments && !job)
        entries.push({
          kind: 'item',
          label: 'Excluir o áudio (manter a transcrição)',
          confirm: 'Clique de novo para excluir o áudio',
          danger: true,
          run: () => void s().deleteAudio(rec.id),
        });
      entries.push({
        kind: 'item',
        label: 'Excluir gravação',
        confirm: 'Clique de novo para excluir',
        danger: true,
        run: () => s().deleteRecording(rec.id),
      });
      openMenu(entries, at);
    };

    const line = statusLine(rec, job);
    return (
      <article className="rec-card" aria-label={cardTitle(rec.createdAt)} data-recording-id={rec.id}>
        <header className="rec-card-head">
          <button type="button" className="rec-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
            <span className="rec-card-title">{cardTitle(rec.createdAt)}</span>
            <span className="rec-card-length">{recordingLength(rec.durationMs)}</span>
          </button>
          <span className="rec-space" />
          {!hasSegments && rec.audioRel && !job && (
            <button type="button" className="button is-small" onClick={() => void s().transcribe(rec.id)}>
              Transcrever
            </button>
          )}
          {job && (
            <button type="button" className="button is-small" onClick={() => s().cancel(rec.id)}>
              Cancelar
            </button>
          )}
          <button
            type="button"
            className="nb-icon rec-more"
            aria-label="Mais opções"
            title="Mais opções"
            onClick={(e) => {
              const r = e.currentTarget.getBoundingClientRect();
              menu({ x: r.left, y: r.bottom + 4 });
            }}
          >
            ⋯
          </button>
        </header>
        {open && (
          <div className="rec-card-body">
            {line && <p className="rec-status">{line}</p>}
            {job && job.pct !== null && (
              <span
                className="rec-progress"
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={job.pct}
              >
                <span style={{ width: `${job.pct}%` }} />
              </span>
            )}
            {rec.status === 'error' && rec.error && rec.error !== T.NO_MODEL && (
              <p className="rec-error">
                {rec.error}
                {rec.audioRel && !job && (
                  <button type="button" className="rec-link" onClick={() => void s().transcribe(rec.id)}>
                    Tentar de novo
                  </button>
                )}
              </p>
            )}
            {hasSegments && !job && (
              <div className="rec-tools">
                <button type="button" className="button is-small" onClick={copy}>
                  Copiar para resumir no Claude
                </button>
                <button type="button" className="button is-small" onClick={makeTasks}>
                  Criar tarefas do resumo
                </button>
              </div>
            )}
            <Player rec={rec} player={player} />
            {hasSegments && <Transcript rec={rec} blocks={blocks} player={player} />}
          </div>
        )}
      </article>
    );
  }

  /** Between the note's toolbar and its text: the live panel, then the recordings, newest first. */
  function NoteRecordings({ noteId, children }: { noteId: string; children?: ReactNode }) {
    const live = useRec((s) => s.live);
    const all = useRec((s) => s.recordings);
    const mine = all.filter((r) => r.noteId === noteId && r.id !== live?.recId).reverse();
    if (!mine.length && live?.noteId !== noteId) return <>{children}</>;
    return (
      <div className="rec-area">
        {live?.noteId === noteId && <LivePanel key={live.recId} />}
        {mine.map((r) => (
          <RecordingCard key={r.id} rec={r} />
        ))}
        {children}
      </div>
    );
  }

  return { RecordButton, NoteRecordings };
}
