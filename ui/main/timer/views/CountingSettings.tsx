// Settings › "Cronômetro" › "Contagem": how the timer counts, for every task.

import { useEffect, useState } from 'react';
import { useStore } from 'zustand';

import '../../focus/focus.css';
import '../../settings/settings.css';

import { Switch } from '../../../shared/Switch';
import type { MainStore } from '../../store/types';
import { MODE_NAMES } from '../texts';
import { useTimerDeps } from './context';

/** Whole minutes from 1 to 120 ("2,5" rounds to 3); null for anything else. */
export function parseIdleMinutes(text: string): number | null {
  const value = Number(text.trim().replace(',', '.'));
  if (!text.trim() || !Number.isFinite(value)) return null;
  const minutes = Math.round(value);
  return minutes >= 1 && minutes <= 120 ? minutes : null;
}

const DEFAULT_IDLE_MINUTES = 5;
const NEW_TASK_MODES = ['all', 'focus'] as const;

export function CountingSettings() {
  const { store } = useTimerDeps();
  const settings = useStore(store as never, (s: MainStore) => s.settings);
  const set = (key: string, value: unknown) => store.getState().setSetting(key, value);
  const defaultMode = settings['timer.defaultMode'] === 'focus' ? 'focus' : 'all';
  return (
    <section className="focus-section tm-settings" aria-labelledby="timer-counting-title">
      <h3 id="timer-counting-title" className="focus-section-title">
        Contagem
      </h3>
      <p className="focus-text">Vale na hora, inclusive para o cronômetro que estiver rodando.</p>

      <div className="settings-row tm-settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">Inatividade</span>
          <span className="settings-row-hint">
            Sem mexer no mouse ou teclado por esse tempo, o Nuvra para de contar e desconta esses minutos.
          </span>
        </div>
        <IdleMinutes value={settings['timer.idleMinutes']} onSave={(m) => set('timer.idleMinutes', m)} />
      </div>

      <div className="settings-row tm-settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label" id="timer-default-mode">
            Modo de contagem das novas tarefas
          </span>
          <span className="settings-row-hint">
            Todo o tempo: qualquer janela conta, só a inatividade pausa. Apps de foco: conta só nos apps da lista
            abaixo. Escolher um programa na tarefa sempre usa Programa específico.
          </span>
        </div>
        <div className="settings-segmented" role="radiogroup" aria-labelledby="timer-default-mode">
          {NEW_TASK_MODES.map((mode) => (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={defaultMode === mode}
              className="settings-segment"
              onClick={() => set('timer.defaultMode', mode)}
            >
              {MODE_NAMES[mode]}
            </button>
          ))}
        </div>
      </div>

      <div className="settings-row tm-settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">Pausar ao mover para Em Revisão</span>
          <span className="settings-row-hint">
            Desligado, o cronômetro continua rodando enquanto você revisa a peça.
          </span>
        </div>
        <Switch
          checked={settings['timer.pauseOnReview'] !== false}
          label="Pausar ao mover para Em Revisão"
          onChange={(next) => set('timer.pauseOnReview', next)}
        />
      </div>

      <div className="settings-row tm-settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">Incluir tempo manual no SLA</span>
        </div>
        <Switch
          checked={settings['sla.manual'] !== false}
          label="Incluir tempo manual no SLA"
          onChange={(next) => set('sla.manual', next)}
        />
      </div>

      <p className="tm-footnote">
        Mover para Cliente ou Concluído sempre pausa. A lista de programas principais fica em Tarefas → Programas. Ao
        voltar de uma pausa por inatividade de até 15 min, a ilha pergunta "Estava trabalhando?".
      </p>
    </section>
  );
}

function IdleMinutes({ value, onSave }: { value: unknown; onSave(minutes: number): void }) {
  const stored = typeof value === 'number' && Number.isFinite(value) ? value : Number(value) || DEFAULT_IDLE_MINUTES;
  const [text, setText] = useState(String(stored));
  useEffect(() => setText(String(stored)), [stored]);
  const commit = () => {
    const minutes = parseIdleMinutes(text);
    if (minutes === null) {
      setText(String(stored));
      return;
    }
    setText(String(minutes));
    if (minutes !== stored) onSave(minutes);
  };
  return (
    <span className="tm-minutes">
      <input
        className="focus-input tm-minutes-input"
        inputMode="numeric"
        aria-label="Inatividade"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          if (e.key === 'Escape') {
            e.preventDefault();
            setText(String(stored));
          }
        }}
      />
      <span className="tm-minutes-unit">min</span>
    </span>
  );
}
