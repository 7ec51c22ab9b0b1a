import { useEffect } from 'react';
import { useStore } from 'zustand';

import './settings.css';

import { Switch } from '../../shared/Switch';
import { autostartStore } from './autostart';

/** Settings › "Inicialização". */
export function StartupSection() {
  const { on, busy, hint, failed, load, toggle } = useStore(autostartStore);
  useEffect(() => {
    void load();
  }, [load]);

  return (
    <section className="settings-section" aria-labelledby="settings-startup">
      <h3 id="settings-startup" className="settings-section-title">
        Inicialização
      </h3>
      <div className="settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">Iniciar com o Windows</span>
          <span className={failed ? 'settings-row-hint is-error' : 'settings-row-hint'}>{hint}</span>
        </div>
        <Switch checked={on} disabled={busy} label="Iniciar com o Windows" onChange={() => void toggle()} />
      </div>
    </section>
  );
}
