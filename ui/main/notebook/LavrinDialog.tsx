// Importing the other notes app's JSON export: what it brings, how to make the file, and the
// file picker. The plan is made apart (lavrin.ts) and applied to the store in one go.

import { useRef } from 'react';

import { newId } from '../../shared/db';
import { failureText } from '../../shared/errors';
import { now } from '../../shared/clock';
import { DialogFrame } from '../frame/DialogFrame';
import { useNotesActions } from './context';
import { importToast, planLavrinImport } from './lavrin';

export function LavrinDialog({ onClose }: { onClose(): void }) {
  const { notebook, main } = useNotesActions();
  const picker = useRef<HTMLInputElement>(null);

  const importFile = async (file: File) => {
    try {
      const { notes, folders } = notebook();
      const plan = planLavrinImport(await file.text(), { notes, folders }, now(), newId);
      if (plan.notes.length || plan.folders.length) notebook().applyImport(plan);
      main().showToast(importToast(plan));
      onClose();
    } catch (e) {
      main().showToast(failureText(e), 'error');
    }
  };

  return (
    <DialogFrame title="Importar do Lavrin" className="nb-import-dialog" onClose={onClose}>
      <div className="dialog-body">
        <p className="dialog-text">
          Traz as pastas e as notas do Lavrin, com fixadas, favoritas e datas. As notas de exemplo do Lavrin ficam de
          fora, e importar de novo não cria cópias.
        </p>
        <ol className="nb-import-steps">
          <li>No Lavrin, abra Configurações e clique em Escolher pasta.</li>
          <li>Escolha qualquer pasta. O Lavrin grava ali o arquivo lavrin-notas.json.</li>
          <li>Volte aqui e escolha esse arquivo.</li>
        </ol>
      </div>
      <div className="dialog-actions">
        <input
          ref={picker}
          type="file"
          accept=".json,application/json"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            if (file) void importFile(file);
          }}
        />
        <button type="button" className="button is-primary" autoFocus onClick={() => picker.current?.click()}>
          Escolher arquivo
        </button>
      </div>
    </DialogFrame>
  );
}
