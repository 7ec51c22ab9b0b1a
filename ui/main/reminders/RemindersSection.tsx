// Settings › "Lembretes": on or off, a test notification, and how long before a deadline.

import { useCallback, useEffect, useState } from 'react';
import { useStore } from 'zustand';

import { Switch } from '../../shared/Switch';
import type { FrameStoreApi } from '../frame/frameStore';
import { OffsetRow } from './OffsetRow';
import { DEFAULT_OFFSETS, readOffsets } from './registry';

export const SECTION_HINT =
  'Notificações do Windows antes do prazo das tarefas, dos to-dos com horário e dos eventos do Calendário (cada evento pode ter tempos próprios). Continuam com o Nuvra na bandeja; clicar na notificação abre o item. Cada PC mostra os seus.';
const HOW_TO_ENABLE = ' Para ligar: Configurações do Windows › Sistema › Notificações › Nuvra.';
const MAX_OFFSETS = 5;
const ADD_CHOICES = [60, 30, 15, 2880, 0];

/** What keeps notifications from showing, for a `notify_status` answer other than "ok". */
export function blockedText(status: string): string {
  const why =
    status === 'app'
      ? 'As notificações do Nuvra estão desligadas no Windows.'
      : status === 'user'
        ? 'As notificações estão desligadas no Windows.'
        : status === 'policy'
          ? 'As notificações foram bloqueadas pela política da empresa.'
          : 'O Windows não está deixando o Nuvra mostrar notificações.';
  return why + HOW_TO_ENABLE;
}

/** The list as stored: no duplicates, largest first. */
export const tidyOffsets = (list: readonly number[]): number[] => [...new Set(list)].sort((a, b) => b - a);

/** The time "Adicionar tempo" adds to a list. */
export function nextOffset(list: readonly number[]): number {
  return ADD_CHOICES.find((m) => !list.includes(m)) ?? 60;
}

const isDefault = (list: readonly number[]) =>
  list.length === DEFAULT_OFFSETS.length && list.every((m, i) => m === DEFAULT_OFFSETS[i]);

export interface RemindersSectionDeps {
  store: FrameStoreApi;
  status(): Promise<string>;
  sendTest(): Promise<void>;
}

export function createRemindersSection({ store, status, sendTest }: RemindersSectionDeps) {
  return function RemindersSection() {
    const enabled = useStore(store, (s) => s.settings['reminders.enabled'] !== false);
    const stored = useStore(store, (s) => s.settings['reminders.offsets']);
    const offsets = readOffsets({ 'reminders.offsets': stored });
    const [state, setState] = useState('ok');
    const [testError, setTestError] = useState<string | null>(null);

    const refresh = useCallback(() => {
      status().then(setState, () => setState('ok'));
    }, []);
    useEffect(refresh, [refresh]);

    const save = (list: readonly number[]) => store.getState().setSetting('reminders.offsets', tidyOffsets(list));
    const test = () => {
      setTestError(null);
      sendTest()
        .catch((e: unknown) => setTestError(e instanceof Error ? e.message : String(e)))
        .finally(refresh);
    };

    return (
      <section className="settings-section rm-section" aria-labelledby="settings-reminders">
        <h3 id="settings-reminders" className="settings-section-title">
          Lembretes
        </h3>
        <p className="settings-section-text">{SECTION_HINT}</p>
        {state !== 'ok' && (
          <p className="rm-warning" role="alert">
            {blockedText(state)}
          </p>
        )}
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">Lembrar antes do prazo</span>
            <span className="settings-row-hint">
              Tarefa concluída não lembra. Se o PC estava desligado na hora, o Nuvra mostra ao abrir só o que ainda
              importa.
            </span>
          </div>
          <Switch
            checked={enabled}
            label="Lembrar antes do prazo"
            onChange={(on) => store.getState().setSetting('reminders.enabled', on)}
          />
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">Testar</span>
            <span className="settings-row-hint">Mostra uma notificação de exemplo agora.</span>
            {testError && (
              <span className="settings-row-hint is-error" role="alert">
                {testError}
              </span>
            )}
          </div>
          <button type="button" className="button rm-test" onClick={test}>
            <svg className="icon" width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
              <path
                d="M4 11.5V7.5a4 4 0 0 1 8 0v4l1.2 1.5H2.8zM6.5 14a1.6 1.6 0 0 0 3 0"
                fill="none"
                stroke="currentColor"
                strokeWidth="1.4"
                strokeLinejoin="round"
              />
            </svg>{' '}
            Mostrar lembrete de teste
          </button>
        </div>
        <div className="rm-group" role="group" aria-labelledby="settings-reminders-when">
          <div className="settings-row-text">
            <span id="settings-reminders-when" className="settings-row-label">
              Quando avisar
            </span>
            <span className="settings-row-hint">
              Tempos antes do prazo. Tarefa sem horário conta do fim do dia (Configurações › Tarefas).
            </span>
          </div>
          {offsets.length === 0 ? (
            <p className="rm-empty">Nenhum tempo: os lembretes não vão aparecer.</p>
          ) : (
            <div className="rm-offsets">
              {offsets.map((minutes, i) => (
                <OffsetRow
                  key={minutes}
                  minutes={minutes}
                  of="do prazo"
                  disabled={!enabled}
                  onChange={(next) => save(offsets.map((m, j) => (j === i ? next : m)))}
                  onRemove={() => save(offsets.filter((_, j) => j !== i))}
                />
              ))}
            </div>
          )}
          <div className="rm-offset-actions">
            <button
              type="button"
              className="button"
              disabled={offsets.length >= MAX_OFFSETS}
              onClick={() => save([...offsets, nextOffset(offsets)])}
            >
              Adicionar tempo
            </button>
            {!isDefault(offsets) && (
              <button type="button" className="button" onClick={() => save(DEFAULT_OFFSETS)}>
                Voltar ao padrão (1 dia e 3 horas)
              </button>
            )}
          </div>
        </div>
      </section>
    );
  };
}
