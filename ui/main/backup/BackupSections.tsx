// Settings › Dados › "Backup" and Settings › Sincronização › "Backups automáticos".

import { useEffect, useState, type ComponentType } from 'react';

import '../settings/settings.css';
import './backup.css';

import { errorMessage } from '../../shared/errors';
import type { BackupOps, PickedBackup } from './backup';

export const BACKUP_SECTION_TEXTS = {
  title: 'Backup',
  hint: 'Uma cópia completa dos seus dados num arquivo. Para manter vários PCs iguais o tempo todo, use Sincronização.',
  backup: 'Fazer backup',
  backupHint: 'Salva uma cópia completa do banco (tarefas, tempos, notas, configurações) num arquivo .sqlite.',
  saved: 'Backup salvo: ',
  backupFailed: 'Não foi possível fazer o backup: ',
  restore: 'Restaurar backup',
  restoreHint:
    'Troca todos os dados deste computador pelos do backup. Uma cópia dos dados atuais fica guardada na pasta do banco.',
  restoreButton: 'Restaurar…',
  confirm: (name: string) => `Restaurar ${name}? Os dados atuais serão substituídos e o Nuvra vai reiniciar.`,
  cancel: 'Cancelar',
  restoreAndRestart: 'Restaurar e reiniciar',
  where: 'Onde o banco fica',
  openFolder: 'Abrir pasta',
  autoTitle: 'Backups automáticos',
  autoHint:
    'Uma vez por dia e antes da primeira sincronização, o Nuvra guarda uma cópia do banco neste PC. Ficam os 7 mais recentes.',
  autoFolder: 'Pasta dos backups',
  autoFolderHint: 'Para restaurar um deles, use Dados → Restaurar backup.',
  browserOnly: 'No modo de teste do navegador não há backup: ele só funciona no app.',
} as const;

const T = BACKUP_SECTION_TEXTS;

type Toast = (text: string, tone?: 'info' | 'error') => void;

export interface BackupSectionDeps {
  ops: BackupOps;
  showToast: Toast;
  isDesktop: () => boolean;
}

/** A path's last component, whichever separator it uses. */
export const fileNameOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;

function BrowserNote({ id, title }: { id: string; title: string }) {
  return (
    <section className="settings-section" aria-labelledby={id}>
      <h3 id={id} className="settings-section-title">
        {title}
      </h3>
      <p className="settings-section-text bk-browser">{T.browserOnly}</p>
    </section>
  );
}

export function BackupSection({ ops, showToast, isDesktop }: BackupSectionDeps) {
  const desktop = isDesktop();
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState(false);
  const [chosen, setChosen] = useState<PickedBackup | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [path, setPath] = useState<string | null>(null);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    ops.dbPath().then(
      (p) => live && setPath(p),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [desktop, ops]);

  if (!desktop) return <BrowserNote id="settings-backup" title={T.title} />;

  const backup = async () => {
    setSaving(true);
    try {
      const written = await ops.backupToFile();
      if (written) showToast(T.saved + fileNameOf(written));
    } catch (e) {
      showToast(T.backupFailed + errorMessage(e), 'error');
    } finally {
      setSaving(false);
    }
  };
  const pick = async () => {
    setPicking(true);
    try {
      const picked = await ops.pickBackup();
      if (picked) setChosen(picked);
    } catch (e) {
      showToast(errorMessage(e), 'error');
    } finally {
      setPicking(false);
    }
  };
  const restore = async () => {
    if (!chosen) return;
    setRestoring(true);
    try {
      await ops.restoreBackup(chosen.path);
    } catch (e) {
      showToast(errorMessage(e), 'error');
      setRestoring(false);
    }
  };
  const reveal = () => void ops.revealDbFolder().catch((e: unknown) => showToast(errorMessage(e), 'error'));

  return (
    <section className="settings-section bk-section" aria-labelledby="settings-backup">
      <h3 id="settings-backup" className="settings-section-title">
        {T.title}
      </h3>
      <p className="settings-section-text">{T.hint}</p>
      <div className="settings-rows">
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">{T.backup}</span>
            <span className="settings-row-hint">{T.backupHint}</span>
          </div>
          <button type="button" className="button" disabled={saving} onClick={() => void backup()}>
            {T.backup}
          </button>
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">{T.restore}</span>
            <span className="settings-row-hint">{T.restoreHint}</span>
          </div>
          <button type="button" className="button" disabled={picking || restoring} onClick={() => void pick()}>
            {T.restoreButton}
          </button>
        </div>
        {chosen && (
          <div className="bk-confirm" role="alert">
            <span className="bk-confirm-text">{T.confirm(fileNameOf(chosen.path))}</span>
            <div className="bk-confirm-buttons">
              <button type="button" className="button" disabled={restoring} onClick={() => setChosen(null)}>
                {T.cancel}
              </button>
              <button type="button" className="button is-danger" disabled={restoring} onClick={() => void restore()}>
                {T.restoreAndRestart}
              </button>
            </div>
          </div>
        )}
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">{T.where}</span>
            <span className="settings-row-hint bk-path">{path ?? '…'}</span>
          </div>
          <button type="button" className="button" onClick={reveal}>
            {T.openFolder}
          </button>
        </div>
      </div>
    </section>
  );
}

export function AutoBackupSection({ ops, showToast, isDesktop }: BackupSectionDeps) {
  if (!isDesktop()) return <BrowserNote id="settings-auto-backup" title={T.autoTitle} />;
  const reveal = () => void ops.revealBackups().catch((e: unknown) => showToast(errorMessage(e), 'error'));
  return (
    <section className="settings-section bk-section" aria-labelledby="settings-auto-backup">
      <h3 id="settings-auto-backup" className="settings-section-title">
        {T.autoTitle}
      </h3>
      <p className="settings-section-text">{T.autoHint}</p>
      <div className="settings-rows">
        <div className="settings-row">
          <div className="settings-row-text">
            <span className="settings-row-label">{T.autoFolder}</span>
            <span className="settings-row-hint">{T.autoFolderHint}</span>
          </div>
          <button type="button" className="button" onClick={reveal}>
            {T.openFolder}
          </button>
        </div>
      </div>
    </section>
  );
}

/** The two sections bound to their operations, for the settings page's content. */
export function backupSections(deps: BackupSectionDeps): { data: ComponentType[]; sync: ComponentType[] } {
  const Backup = () => <BackupSection {...deps} />;
  const Auto = () => <AutoBackupSection {...deps} />;
  return { data: [Backup], sync: [Auto] };
}
