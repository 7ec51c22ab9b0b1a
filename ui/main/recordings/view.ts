// How a recording reads on screen: its header, its status line, the live clock and meters.

import { NO_MODEL } from './texts';
import type { Job, Recording } from './types';

const two = (n: number) => String(n).padStart(2, '0');

/** The live clock: "mm:ss", or "h:mm:ss" from one hour on. */
export function elapsedLabel(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(s / 3600);
  const rest = `${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
  return h ? `${h}:${rest}` : rest;
}

/** "45 s", "12 min", "1 h 05". */
export function recordingLength(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min`;
  return `${Math.floor(s / 3600)} h ${two(Math.floor((s % 3600) / 60))}`;
}

export function cardTitle(createdAt: number): string {
  const d = new Date(createdAt);
  return `Reunião · ${two(d.getDate())}/${two(d.getMonth() + 1)} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** A meter's fill in whole percent: the square root lifts quiet speech into view. */
export function meterPercent(level: number, paused: boolean): number {
  if (paused || !(level > 0)) return 0;
  return Math.min(100, Math.round(Math.sqrt(level) * 140));
}

/** The line under a card's header; null when the transcript speaks for itself. */
export function statusLine(rec: Recording, job: Job | undefined): string | null {
  if (job) {
    if (job.pct === null) return 'Na fila para transcrever';
    const where = job.device === 'gpu' ? ' na placa de vídeo' : job.device === 'cpu' ? ' no processador' : '';
    return `Transcrevendo${where} · ${job.pct}%`;
  }
  if (rec.status === 'error') return 'Erro na transcrição';
  if (rec.status === 'done') return rec.segments?.length ? null : 'Nenhuma fala reconhecida';
  if (rec.error === NO_MODEL) return 'Esperando um modelo de transcrição';
  if (rec.status === 'recorded' && !rec.segments?.length) return 'Não transcrita';
  return null;
}
