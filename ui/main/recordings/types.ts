// A recording as the store holds it, and the store's state.

import type { TranscriptSegment, WhisperDevice, WhisperInfo } from '../../shared/bridge-names';

export type RecordingStatus = 'recording' | 'recorded' | 'done' | 'error';

export interface Recording {
  id: string;
  noteId: string;
  /** The WAV file in the attachments folder; null once the audio was deleted. */
  audioRel: string | null;
  durationMs: number;
  size: number;
  status: RecordingStatus;
  model: string | null;
  device: WhisperDevice | null;
  lang: string | null;
  segments: TranscriptSegment[] | null;
  /** The last error, or "sem-modelo" while waiting for a model. */
  error: string | null;
  createdAt: number;
  updatedAt: number;
}

export interface LiveRecording {
  recId: string;
  noteId: string;
  rel: string;
  elapsedMs: number;
  paused: boolean;
  mic: number;
  sys: number;
  startedAt: number;
}

export interface Job {
  /** null while queued. */
  pct: number | null;
  device: WhisperDevice | null;
}

export interface RecordingsState {
  loaded: boolean;
  /** By creation, oldest first. */
  recordings: Recording[];
  live: LiveRecording | null;
  /** A start or a stop under way. */
  busy: boolean;
  jobs: Record<string, Job>;
  /** Ids waiting for their turn, in order. */
  queue: string[];
  info: WhisperInfo | null;
  downloads: Record<string, { received: number; total: number }>;
}

export interface RecordingsActions {
  load(): Promise<void>;
  refreshInfo(): Promise<void>;
  start(noteId: string): Promise<void>;
  setPaused(paused: boolean): void;
  stop(): Promise<void>;
  transcribe(id: string): Promise<void>;
  cancel(id: string): void;
  deleteAudio(id: string): Promise<void>;
  deleteRecording(id: string): void;
  download(id: string): Promise<void>;
  cancelDownload(id: string): void;
  removeModel(id: string): Promise<void>;
}

export type RecordingsStore = RecordingsState & RecordingsActions;
