// The speech models the user can pick, which one suits this computer, which one a
// transcription would use now, and how the meeting settings read.

import type { WhisperInfo } from '../../shared/bridge-names';

export interface ModelEntry {
  id: string;
  label: string;
  hint: string;
}

/** Smallest first. */
export const MODELS: readonly ModelEntry[] = [
  { id: 'base', label: 'Rápido', hint: 'Modelo base. Leve, bom para PCs simples; erra mais nomes e termos.' },
  { id: 'small', label: 'Equilibrado', hint: 'Modelo small. Boa precisão em português, roda bem no processador.' },
  {
    id: 'turbo-q5',
    label: 'Preciso',
    hint: 'Large v3 turbo comprimido. Quase a precisão máxima com metade do tamanho.',
  },
  { id: 'turbo', label: 'Máximo', hint: 'Large v3 turbo completo. O mais preciso; ideal com placa de vídeo.' },
];

export const modelLabel = (id: string | null | undefined) => MODELS.find((m) => m.id === id)?.label ?? id ?? '';

/** Which model suits the hardware the engine reported. */
export function recommendedModel(info: Pick<WhisperInfo, 'hardware'> | null): string {
  const hw = info?.hardware;
  if (!hw) return 'small';
  if (hw.vulkan && hw.vramMb >= 4000) return 'turbo';
  if (hw.vulkan && hw.vramMb >= 1800) return 'turbo-q5';
  if (hw.cores >= 8 && hw.ramMb >= 12000) return 'small';
  return 'base';
}

/**
 * The model a transcription would use now: the chosen one if installed, else the recommended
 * one if installed, else the largest installed; null when nothing is installed.
 */
export function chooseModel(info: WhisperInfo | null, chosen: string | null): string | null {
  if (!info) return null;
  const installed = new Set(info.models.filter((m) => m.installed).map((m) => m.id));
  if (chosen && installed.has(chosen)) return chosen;
  const recommended = recommendedModel(info);
  if (installed.has(recommended)) return recommended;
  return ['turbo', 'turbo-q5', 'small', 'base'].find((id) => installed.has(id)) ?? null;
}

export type Sources = 'both' | 'mic' | 'system';
export type MeetLang = 'pt' | 'en' | 'auto';

/** The meeting settings as the recorder and the queue use them; odd values read as defaults. */
export function meetSettings(settings: Record<string, unknown>) {
  const sources = settings['meet.sources'];
  const lang = settings['meet.lang'];
  const mic = settings['meet.mic'];
  const model = settings['meet.model'];
  const deleteAudio = settings['meet.deleteAudio'];
  return {
    sources: (sources === 'mic' || sources === 'system' ? sources : 'both') as Sources,
    mic: typeof mic === 'string' ? mic : '',
    deleteAudio: deleteAudio === true || deleteAudio === 'true',
    lang: (lang === 'en' || lang === 'auto' ? lang : 'pt') as MeetLang,
    model: typeof model === 'string' && model ? model : null,
  };
}
