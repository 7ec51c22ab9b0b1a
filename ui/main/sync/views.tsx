// Replication on screen: the side-bar indicator, the first-sync dialog and the status rows of
// Settings › "Sincronização".

import { useEffect, useReducer, useState } from 'react';
import { useStore } from 'zustand';

import { relativeTime } from '../../shared/format';
import type { SyncClient, SyncMode } from './engine';
import { lastSyncLine, SYNC_TEXTS, syncDetails, syncStatusLabel } from './texts';

import './sync.css';

/** Re-renders every 30 s, so that relative times stay true. */
function useTick(ms = 30_000) {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  }, [ms]);
}

/** `reconnect` signs in again (the account's own flow), offered when access expired. */
export function syncViews(client: SyncClient, openSettings: () => void, reconnect?: () => void) {
  function SyncIndicator() {
    const state = useStore(client.store, (s) => s.state);
    useTick();
    if (state.status === 'off') return null;
    const label = syncStatusLabel(state);
    const time = state.status === 'idle' && state.lastSync > 0 ? relativeTime(state.lastSync) : null;
    return (
      <button
        type="button"
        className={`sync-indicator is-${state.status}`}
        data-sync-status={state.status}
        title={[label, ...syncDetails(state)].join('\n')}
        onClick={openSettings}
      >
        <span className="sync-indicator-dot" aria-hidden="true" />
        <span className="sync-indicator-label">{time ?? label}</span>
      </button>
    );
  }

  function FirstSyncDialog({ onClose }: { onClose(): void }) {
    const state = useStore(client.store, (s) => s.state);
    const [mode, setMode] = useState<SyncMode>('merge');
    const chosen = SYNC_TEXTS.modes.find((m) => m.mode === mode)!;
    return (
      <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
        <div
          className="dialog sync-first"
          role="dialog"
          aria-modal="true"
          aria-label={SYNC_TEXTS.dialogTitle}
          onKeyDown={(e) => e.key === 'Escape' && onClose()}
        >
          <div className="dialog-header">
            <h2 className="dialog-title">{SYNC_TEXTS.dialogTitle}</h2>
          </div>
          <div className="dialog-body">
            <p className="dialog-text">{SYNC_TEXTS.dialogText(state.choice ?? [])}</p>
            {SYNC_TEXTS.modes.map((m) => (
              <label key={m.mode} className="sync-first-mode" data-sync-mode={m.mode}>
                <input type="radio" name="sync-mode" checked={mode === m.mode} onChange={() => setMode(m.mode)} />
                <span>
                  <strong>{m.label}</strong>
                  {m.note ? <em className="sync-first-note"> {m.note}</em> : null}
                  <span className="sync-first-text">{m.text}</span>
                </span>
              </label>
            ))}
          </div>
          <div className="dialog-actions">
            <button
              type="button"
              className={mode === 'local' ? 'button is-danger' : 'button is-primary'}
              data-sync-choose={mode}
              onClick={() => {
                onClose();
                void client.choose(mode);
              }}
            >
              {chosen.button}
            </button>
          </div>
        </div>
      </div>
    );
  }

  /** Opens the dialog whenever the engine starts waiting for the decision. */
  function FirstSyncPrompt() {
    const status = useStore(client.store, (s) => s.state.status);
    const [open, setOpen] = useState(false);
    useEffect(() => setOpen(status === 'choice'), [status]);
    return open ? <FirstSyncDialog onClose={() => setOpen(false)} /> : null;
  }

  function SyncSection() {
    const state = useStore(client.store, (s) => s.state);
    const [name, setName] = useState<string | null>(null);
    const [nameError, setNameError] = useState<string | null>(null);
    const [choosing, setChoosing] = useState(false);
    useTick();
    useEffect(() => {
      if (state.status === 'off') return;
      let live = true;
      client.deviceName().then(
        (n) => live && setName((current) => current ?? n),
        () => undefined,
      );
      return () => {
        live = false;
      };
    }, [state.status]);
    if (state.status === 'off') return null;
    const others = state.devices.filter((d) => !d.self);
    const saveName = () => {
      const n = (name ?? '').trim();
      if (!n) return setNameError(SYNC_TEXTS.blankName);
      setNameError(null);
      client.setDeviceName(n).catch((e: unknown) => setNameError(String(e instanceof Error ? e.message : e)));
    };
    return (
      <section className="settings-section" aria-labelledby="settings-sync-status">
        <h3 id="settings-sync-status" className="settings-section-title">
          {syncStatusLabel(state)}
        </h3>
        <div className="settings-rows">
          <div className="settings-row" data-sync="status">
            <div className="settings-row-text">
              {syncDetails(state).map((line) => (
                <span
                  key={line}
                  className={state.status === 'error' ? 'settings-row-hint is-error' : 'settings-row-hint'}
                >
                  {line}
                </span>
              ))}
            </div>
            {state.status === 'auth' && reconnect ? (
              <button type="button" className="button" onClick={reconnect}>
                {SYNC_TEXTS.reconnect}
              </button>
            ) : state.status === 'choice' ? (
              <button type="button" className="button" onClick={() => setChoosing(true)}>
                {SYNC_TEXTS.choose}
              </button>
            ) : null}
          </div>
          <div className="settings-row" data-sync="last">
            <div className="settings-row-text">
              <span className="settings-row-label">{SYNC_TEXTS.lastSync}</span>
              <span className="settings-row-hint">{lastSyncLine(state.lastSync)}</span>
            </div>
            {state.status === 'auth' || state.status === 'choice' ? null : (
              <button
                type="button"
                className="button"
                data-sync="now"
                disabled={state.status === 'syncing'}
                onClick={() => void client.syncNow()}
              >
                {SYNC_TEXTS.syncNow}
              </button>
            )}
          </div>
          <div className="settings-row" data-sync="name">
            <label className="settings-row-text">
              <span className="settings-row-label">{SYNC_TEXTS.deviceName}</span>
              <input
                className="tp-input"
                value={name ?? ''}
                onChange={(e) => setName(e.target.value)}
                onBlur={saveName}
                onKeyDown={(e) => e.key === 'Enter' && saveName()}
              />
              {nameError ? <span className="settings-row-hint is-error">{nameError}</span> : null}
            </label>
          </div>
          {others.length ? (
            <div className="settings-row" data-sync="devices">
              <div className="settings-row-text">
                <span className="settings-row-label">{SYNC_TEXTS.otherPcs}</span>
                {others.map((d) => (
                  <span key={d.id} className="settings-row-hint">
                    {d.name} · {d.lastSync > 0 ? relativeTime(d.lastSync) : SYNC_TEXTS.never}
                  </span>
                ))}
              </div>
            </div>
          ) : null}
          <p className="settings-section-text">{SYNC_TEXTS.notSynced}</p>
        </div>
        {choosing ? <FirstSyncDialog onClose={() => setChoosing(false)} /> : null}
      </section>
    );
  }

  return { SyncIndicator, FirstSyncPrompt, SyncSection };
}

/** The section in the browser test mode, where there is no engine. */
export function SyncAppOnly() {
  return (
    <section className="settings-section">
      <p className="settings-section-text">{SYNC_TEXTS.appOnly}</p>
    </section>
  );
}
