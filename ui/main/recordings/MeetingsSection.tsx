// Settings › "Reuniões": what to record and with which microphone, whether to keep the audio,
// the language, and the speech models with their downloads.

import { useEffect, useState, type ComponentType } from 'react';
import { useStore } from 'zustand';

import type { RecDevice, WhisperInfo } from '../../shared/bridge-names';
import { fileSize } from '../../shared/format';
import { Switch } from '../../shared/Switch';
import { ConfirmDialog } from '../catalogues/ConfirmDialog';
import type { FrameStoreApi } from '../frame/frameStore';
import { chooseModel, meetSettings, MODELS, recommendedModel, type ModelEntry } from './models';
import type { RecordingsStoreApi } from './store';

export interface MeetingsSectionDeps {
  store: FrameStoreApi;
  recordings: RecordingsStoreApi;
  /** The input devices; empty when they cannot be listed. */
  devices(): Promise<RecDevice[]>;
  reveal(path: string): void;
}

const SOURCES = [
  { value: 'both', label: 'Microfone + sistema' },
  { value: 'mic', label: 'Só microfone' },
  { value: 'system', label: 'Só sistema' },
] as const;

const LANGS = [
  { value: 'pt', label: 'Português' },
  { value: 'en', label: 'Inglês' },
  { value: 'auto', label: 'Detectar' },
] as const;

const GB = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 1 });
const gb = (mb: number) => `${GB.format(mb / 1024)} GB`;

/** What the engine found on this computer, in one line. */
export function hardwareLine(info: WhisperInfo | null): string {
  const hw = info?.hardware;
  if (!hw) return 'Detectando…';
  return [
    hw.gpu ? `${hw.gpu} · ${gb(hw.vramMb)}` : 'Sem placa de vídeo dedicada',
    hw.vulkan ? 'Vulkan disponível' : 'sem Vulkan: usa o processador',
    `${hw.cores} núcleos`,
    `${Math.round(hw.ramMb / 1024)} GB de RAM`,
  ].join(' · ');
}

function Segmented<V extends string>({
  labelId,
  options,
  value,
  onChange,
}: {
  labelId: string;
  options: ReadonlyArray<{ value: V; label: string }>;
  value: V;
  onChange(v: V): void;
}) {
  return (
    <div className="settings-segmented" role="radiogroup" aria-labelledby={labelId}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={value === o.value}
          className="settings-segment"
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function meetingsSettings(deps: MeetingsSectionDeps): ComponentType[] {
  const { store, recordings } = deps;
  const setSetting = (key: string, value: unknown) => store.getState().setSetting(key, value);

  function RecordingSettings() {
    const meet = meetSettings(useStore(store, (s) => s.settings));
    const [devices, setDevices] = useState<RecDevice[]>([]);
    useEffect(() => {
      let live = true;
      deps.devices().then(
        (list) => live && setDevices(list),
        () => live && setDevices([]),
      );
      return () => {
        live = false;
      };
    }, []);
    return (
      <section className="settings-section rec-settings" aria-labelledby="settings-meet-rec">
        <h3 id="settings-meet-rec" className="settings-section-title">
          Gravação
        </h3>
        <p className="settings-section-text">A gravação fica só na página Notas, junto da nota da reunião.</p>
        <div className="settings-rows">
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label" id="settings-meet-sources">
                O que gravar
              </span>
              <span className="settings-row-hint">
                Microfone e sistema juntos gravam a sua voz e a dos outros participantes (o som que sai no PC). O som do
                sistema inclui notificações que tocarem durante a reunião.
              </span>
            </div>
            <Segmented
              labelId="settings-meet-sources"
              options={SOURCES}
              value={meet.sources}
              onChange={(v) => setSetting('meet.sources', v)}
            />
          </div>
          {meet.sources !== 'system' && (
            <div className="settings-row">
              <div className="settings-row-text">
                <span className="settings-row-label">Microfone</span>
                <span className="settings-row-hint">
                  Se o escolhido não estiver conectado na hora, o Nuvra usa o padrão do Windows e avisa.
                </span>
              </div>
              <select
                className="rec-select"
                aria-label="Microfone"
                value={meet.mic}
                onChange={(e) => setSetting('meet.mic', e.target.value)}
              >
                <option value="">Padrão do Windows</option>
                {/* A chosen microphone that is not connected now stays chosen. */}
                {meet.mic && !devices.some((d) => d.name === meet.mic) && <option value={meet.mic}>{meet.mic}</option>}
                {devices.map((d) => (
                  <option key={d.name} value={d.name}>
                    {d.name}
                  </option>
                ))}
              </select>
            </div>
          )}
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label">Excluir o áudio depois de transcrever</span>
              <span className="settings-row-hint">
                Guarda só a transcrição (cada hora de áudio ocupa cerca de 115 MB). Dá também para excluir o áudio de
                uma gravação pelo menu dela.
              </span>
            </div>
            <Switch
              checked={meet.deleteAudio}
              label="Excluir o áudio depois de transcrever"
              onChange={(on) => setSetting('meet.deleteAudio', on)}
            />
          </div>
        </div>
      </section>
    );
  }

  function ModelRow({
    model,
    info,
    chosen,
    inUse,
  }: {
    model: ModelEntry;
    info: WhisperInfo | null;
    chosen: string;
    inUse: string | null;
  }) {
    const download = useStore(recordings, (s) => s.downloads[model.id]);
    const [confirming, setConfirming] = useState(false);
    const entry = info?.models.find((m) => m.id === model.id);
    const installed = !!entry?.installed;
    const r = recordings.getState;
    return (
      <div className="settings-row rec-model" data-model={model.id}>
        <input
          type="radio"
          name="meet-model"
          aria-label={model.label}
          checked={chosen === model.id}
          onChange={() => setSetting('meet.model', model.id)}
        />
        <div className="settings-row-text">
          <span className="settings-row-label">
            {model.label}
            {recommendedModel(info) === model.id && info && <span className="rec-badge">Recomendado para este PC</span>}
            {inUse === model.id && <span className="rec-badge is-on">Em uso</span>}
          </span>
          <span className="settings-row-hint">
            {model.hint}
            {entry ? ` · ${fileSize(entry.size)}` : ''}
          </span>
          {download && (
            <span className="rec-download">
              <span
                className="rec-progress"
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={download.total ? Math.round((download.received / download.total) * 100) : undefined}
              >
                <span style={{ width: download.total ? `${(download.received / download.total) * 100}%` : '0%' }} />
              </span>
              <span className="settings-row-hint">
                {download.total ? `${fileSize(download.received)} de ${fileSize(download.total)}` : 'Conectando…'}
              </span>
            </span>
          )}
        </div>
        {download ? (
          <button type="button" className="button" onClick={() => r().cancelDownload(model.id)}>
            Cancelar
          </button>
        ) : installed ? (
          <button type="button" className="button" onClick={() => setConfirming(true)}>
            Remover
          </button>
        ) : (
          <button
            type="button"
            className={chosen === model.id ? 'button is-primary' : 'button'}
            disabled={!info?.available}
            onClick={() => void r().download(model.id)}
          >
            Baixar
          </button>
        )}
        {confirming && (
          <ConfirmDialog
            text={`Remover o modelo ${model.label} do PC? Dá para baixar de novo depois.`}
            confirmLabel="Remover"
            onCancel={() => setConfirming(false)}
            onConfirm={() => {
              setConfirming(false);
              void r().removeModel(model.id);
            }}
          />
        )}
      </div>
    );
  }

  function TranscriptionSettings() {
    const meet = meetSettings(useStore(store, (s) => s.settings));
    const info = useStore(recordings, (s) => s.info);
    const recording = useStore(recordings, (s) => !!s.live);
    const transcribing = useStore(recordings, (s) => Object.keys(s.jobs).length > 0);
    useEffect(() => void recordings.getState().refreshInfo(), []);
    const chosen = meet.model ?? recommendedModel(info);
    const inUse = chooseModel(info, meet.model);
    return (
      <section className="settings-section rec-settings" aria-labelledby="settings-meet-tr">
        <h3 id="settings-meet-tr" className="settings-section-title">
          Transcrição
        </h3>
        <p className="settings-section-text">
          Roda no seu PC com o whisper.cpp: o áudio nunca vai para a internet. Usa a placa de vídeo (NVIDIA, AMD ou
          Intel, via Vulkan) quando há uma compatível; senão, o processador.
        </p>
        <div className="settings-rows">
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label" id="settings-meet-lang">
                Idioma
              </span>
              <span className="settings-row-hint">
                Português por padrão. Detectar sozinho serve para reuniões em outra língua.
              </span>
            </div>
            <Segmented
              labelId="settings-meet-lang"
              options={LANGS}
              value={meet.lang}
              onChange={(v) => setSetting('meet.lang', v)}
            />
          </div>
          <div className="settings-row rec-models-head">
            <div className="settings-row-text">
              <span className="settings-row-label">Modelo</span>
              <span className="settings-row-hint">{hardwareLine(info)}</span>
              {info && !info.available && (
                <span className="settings-row-hint is-error">
                  O motor de transcrição não veio junto com esta versão do app.
                </span>
              )}
              {(recording || transcribing) && (
                <span className="settings-row-hint">
                  {recording ? 'Gravação em andamento.' : 'Transcrição em andamento.'} Trocar o modelo vale para as
                  próximas transcrições.
                </span>
              )}
            </div>
          </div>
          {MODELS.map((m) => (
            <ModelRow key={m.id} model={m} info={info} chosen={chosen} inUse={inUse} />
          ))}
          {info?.modelsDir && (
            <div className="settings-row">
              <button type="button" className="button" onClick={() => deps.reveal(info.modelsDir)}>
                Mostrar a pasta dos modelos
              </button>
            </div>
          )}
        </div>
      </section>
    );
  }

  return [RecordingSettings, TranscriptionSettings];
}
