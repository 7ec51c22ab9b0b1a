// "Exportar (.md)": the note as a Markdown file where the user chooses.

import { attachmentsBase } from '../../shared/attachment-folder';
import { invoke } from '../../shared/bridge';
import { failureText } from '../../shared/errors';
import type { MainStoreApi } from '../store/store';
import type { NotebookApi } from './context';
import { exportFileName, noteMarkdown } from './markdown';
import { displayTitle } from './text';

export async function exportNote(
  id: string,
  notebook: () => ReturnType<NotebookApi['getState']>,
  main: () => ReturnType<MainStoreApi['getState']>,
) {
  notebook().flush();
  const note = notebook().notes.find((n) => n.id === id);
  if (!note) return;
  try {
    const base = await attachmentsBase().catch(() => '');
    const contents = noteMarkdown(note.title, note.html, base);
    const path = await invoke('dialog_save', {
      title: 'Exportar nota',
      defaultPath: exportFileName(displayTitle(note)),
      filters: [{ name: 'Markdown', extensions: ['md'] }],
    });
    if (!path) return;
    await invoke('write_text_file', { path, contents });
    main().showToast(`Nota exportada: ${path.split(/[/\\]/).pop()}`);
  } catch (e) {
    main().showToast(`Não foi possível exportar: ${failureText(e)}`, 'error');
  }
}
