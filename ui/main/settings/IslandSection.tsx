// Settings › "Ilha": whether the island shows, whether it stays pinned at the top centre,
// bringing it back there, and what it shows beside the clock.

import { useState } from 'react';
import { useStore } from 'zustand';

import './settings.css';

import { invoke } from '../../shared/bridge';
import { errorMessage } from '../../shared/errors';
import { Switch } from '../../shared/Switch';
import type { FrameStoreApi } from '../frame/frameStore';

export const islandSettingsTexts = {
  title: 'Ilha',
  intro:
    'A pílula no topo da tela, por cima de tudo. Passe o mouse para ver a tarefa e os botões; ela não tira o foco do Photoshop.',
  show: 'Mostrar a ilha',
  showHint: 'Também dá para ligar e desligar pelo ícone do Nuvra na bandeja.',
  pin: 'Fixar ilha no centro superior',
  pinnedHint: 'A ilha fica no centro do topo da tela e não dá para arrastar.',
  freeHint:
    'Arraste a ilha pela pílula para qualquer lugar da tela, em qualquer monitor. Duplo clique nela volta ao centro.',
  recenter: 'Recentralizar',
  recenterHint: 'Volta a ilha para o centro do topo do monitor onde ela está.',
  extra: 'Item ao lado do cronômetro',
  extraHint:
    'Tempo da tarefa contra quanto o tipo costuma levar (mediana do SLA), o cliente, ou um mini gráfico do foco da sessão.',
} as const;

const EXTRAS = [
  { value: 'sla', label: 'SLA do tipo' },
  { value: 'client', label: 'Cliente' },
  { value: 'focus', label: 'Foco' },
] as const;

export function islandSettings(store: FrameStoreApi) {
  return function IslandSettings() {
    const T = islandSettingsTexts;
    const settings = useStore(store, (s) => s.settings);
    const set = (key: string, value: unknown) => store.getState().setSetting(key, value);
    const enabled = settings['island.enabled'] !== false;
    const pinned = settings['island.pinned'] === true;
    const extra = EXTRAS.some((e) => e.value === settings['island.extra']) ? settings['island.extra'] : 'sla';
    // Only a failure replaces the hint; outside the desktop app that is the only answer.
    const [recenterError, setRecenterError] = useState<string | null>(null);
    const recenter = () => {
      setRecenterError(null);
      invoke('island_recenter').catch((e: unknown) => setRecenterError(errorMessage(e)));
    };
    return (
      <section className="settings-section" aria-labelledby="settings-island">
        <h3 id="settings-island" className="settings-section-title">
          {T.title}
        </h3>
        <p className="settings-section-text">{T.intro}</p>
        <div className="settings-rows">
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label">{T.show}</span>
              <span className="settings-row-hint">{T.showHint}</span>
            </div>
            <Switch checked={enabled} label={T.show} onChange={(on) => set('island.enabled', on)} />
          </div>
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label">{T.pin}</span>
              <span className="settings-row-hint">{pinned ? T.pinnedHint : T.freeHint}</span>
            </div>
            <Switch checked={pinned} label={T.pin} onChange={(on) => set('island.pinned', on)} />
          </div>
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label">{T.recenter}</span>
              <span className={recenterError ? 'settings-row-hint is-error' : 'settings-row-hint'}>
                {recenterError ?? T.recenterHint}
              </span>
            </div>
            <button type="button" className="button" disabled={!enabled} onClick={recenter}>
              {T.recenter}
            </button>
          </div>
          <div className="settings-row">
            <div className="settings-row-text">
              <span className="settings-row-label" id="settings-island-extra">
                {T.extra}
              </span>
              <span className="settings-row-hint">{T.extraHint}</span>
            </div>
            <div className="settings-segmented" role="radiogroup" aria-labelledby="settings-island-extra">
              {EXTRAS.map((e) => (
                <button
                  key={e.value}
                  type="button"
                  role="radio"
                  aria-checked={extra === e.value}
                  className="settings-segment"
                  onClick={() => set('island.extra', e.value)}
                >
                  {e.label}
                </button>
              ))}
            </div>
          </div>
        </div>
      </section>
    );
  };
}
