import { useEffect, useState } from 'react';
import { useStore } from 'zustand';

import '../settings.css';
import './google.css';

import type { StoreApi } from 'zustand/vanilla';
import { GOOGLE_TEXTS, type GoogleAccountState } from './account';

/** Settings › "Sincronização" › the Google account: who is connected, connect, cancel, disconnect. */
export function googleSection(store: StoreApi<GoogleAccountState>) {
  return function GoogleSection() {
    const { status, connecting, busy, lastError, load, connect, cancelConnect, disconnect } = useStore(store);
    const [confirming, setConfirming] = useState(false);
    useEffect(() => {
      void load();
    }, [load]);

    const connected = status?.connected === true;
    const who = [status?.name, status?.email].filter(Boolean).join(' · ');
    return (
      <section className="settings-section" aria-labelledby="settings-google">
        <h3 id="settings-google" className="settings-section-title">
          Conta Google
        </h3>
        {status && !status.configured && !connected ? (
          <p className="settings-section-text">{GOOGLE_TEXTS.notConfigured}</p>
        ) : null}
        {connected ? (
          <div className="settings-rows">
            <div className="settings-row" data-google="account">
              <div className="settings-row-text">
                <span className="settings-row-label">{status?.name || status?.email || 'Conta Google'}</span>
                <span className="settings-row-hint">{who}</span>
              </div>
              {confirming ? null : (
                <button type="button" className="button" disabled={busy} onClick={() => setConfirming(true)}>
                  {GOOGLE_TEXTS.disconnect}
                </button>
              )}
            </div>
            {confirming ? (
              <div className="settings-row" data-google="confirm">
                <span className="settings-row-hint">{GOOGLE_TEXTS.confirmDisconnect}</span>
                <div className="settings-row-buttons">
                  <button type="button" className="button" onClick={() => setConfirming(false)}>
                    {GOOGLE_TEXTS.cancel}
                  </button>
                  <button
                    type="button"
                    className="button is-danger"
                    disabled={busy}
                    onClick={() => {
                      setConfirming(false);
                      void disconnect();
                    }}
                  >
                    Desconectar
                  </button>
                </div>
              </div>
            ) : null}
          </div>
        ) : (
          <div className="settings-row" data-google="connect">
            <div className="settings-row-text">
              <span className="settings-row-label">Sincronize seus PCs pelo seu Google Drive</span>
              <span className={lastError ? 'settings-row-hint is-error' : 'settings-row-hint'}>
                {connecting
                  ? GOOGLE_TEXTS.waiting
                  : (lastError ?? 'O Nuvra só vê os arquivos que ele mesmo criar no Drive.')}
              </span>
            </div>
            {connecting ? (
              <button type="button" className="button" onClick={() => void cancelConnect()}>
                {GOOGLE_TEXTS.cancel}
              </button>
            ) : (
              <button
                type="button"
                className="button is-primary"
                disabled={!status?.configured}
                onClick={() => void connect()}
              >
                {GOOGLE_TEXTS.connect}
              </button>
            )}
          </div>
        )}
      </section>
    );
  };
}
