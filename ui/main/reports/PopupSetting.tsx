// Settings › "Pop-ups": whether finishing a task shows its report.

import { useStore } from 'zustand';

import { Switch } from '../../shared/Switch';
import type { MainStoreApi } from '../store';
import { completionReportOn } from './completion';

const LABEL = 'Relatório ao concluir';

export function reportPopupSetting(store: MainStoreApi) {
  return function ReportPopupSetting() {
    const on = useStore(store, (s) => completionReportOn(s.settings));
    return (
      <div className="settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">{LABEL}</span>
          <span className="settings-row-hint">
            Ao mover uma tarefa para uma coluna de concluídas, mostra quanto tempo ela levou e para onde o tempo foi.
          </span>
        </div>
        <Switch checked={on} label={LABEL} onChange={(next) => store.getState().setSetting('popups.report', next)} />
      </div>
    );
  };
}
