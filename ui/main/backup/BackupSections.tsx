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
        <ButtonRow
          label={T.backup}
          hint={T.backupHint}
          button={T.backup}
          disabled={saving}
          onClick={() => void backup()}
        />
        <ButtonRow
          label={T.restore}
          hint={T.restoreHint}
          button={T.restoreButton}
          disabled={picking || restoring}
          onClick={() => void pick()}
        />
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
        <ButtonRow label={T.where} hint={path ?? '…'} path button={T.openFolder} onClick={reveal} />
      </div>
    </section>
  );
}

/** A row of a section: its label and hint, and the one button that acts on it. */
function ButtonRow(props: {
  label: string;
  hint: string;
  /** The hint is a file path: it may break anywhere. */
  path?: boolean;
  button: string;
  disabled?: boolean;
  onClick(): void;
}) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <span className="settings-row-label">{props.label}</span>
        <span className={props.path ? 'settings-row-hint bk-path' : 'settings-row-hint'}>{props.hint}</span>
      </div>
      <button type="button" className="button" disabled={props.disabled} onClick={props.onClick}>
        {props.button}
      </button>
    </div>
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
        <ButtonRow label={T.autoFolder} hint={T.autoFolderHint} button={T.openFolder} onClick={reveal} />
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
