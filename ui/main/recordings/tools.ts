// The summary tools' actions: the prompt to the clipboard, the exports through the save
// dialog, and the tasks of a pasted summary created and linked to the note.

import type { FileFilter } from '../../shared/bridge-names';
import { failureText } from '../../shared/errors';
import type { NewTaskFields, ToastAction } from '../store/types';
import {
  exportName,
  shownTitle,
  srtFile,
  summaryPrompt,
  taskNoteHtml,
  transcriptFile,
  type SummaryTask,
  type TranscriptSource,
} from './summary';

export interface ToolDeps {
  showToast(text: string, tone?: 'info' | 'error', action?: ToastAction): void;
  copyText(text: string): Promise<void>;
  /** The path chosen, null when the dialog was cancelled. */
  saveDialog(title: string, defaultPath: string, filters: FileFilter[]): Promise<string | null>;
  writeTextFile(path: string, contents: string): Promise<void>;
}

export async function copySummaryPrompt(deps: ToolDeps, source: TranscriptSource): Promise<void> {
  try {
    await deps.copyText(summaryPrompt(source));
    deps.showToast('Prompt copiado. Cole no Claude para resumir a reunião.');
  } catch {
    deps.showToast('Não deu para copiar.', 'error');
  }
}

const EXPORTS = {
  txt: { title: 'Exportar transcrição', filter: 'Texto', done: 'Transcrição exportada', make: transcriptFile },
  srt: {
    title: 'Exportar legenda',
    filter: 'Legenda SRT',
    done: 'Legenda exportada',
    make: (s: TranscriptSource) => srtFile(s.segments),
  },
} as const;

export async function exportTranscript(deps: ToolDeps, source: TranscriptSource, kind: 'txt' | 'srt'): Promise<void> {
  const e = EXPORTS[kind];
  try {
    const path = await deps.saveDialog(e.title, exportName(source.title, source.createdAt, kind), [
      { name: e.filter, extensions: [kind] },
    ]);
    if (!path) return;
    await deps.writeTextFile(path, e.make(source));
    deps.showToast(e.done);
  } catch (err) {
    deps.showToast(failureText(err), 'error');
  }
}

export interface TaskCreation {
  createTask(fields: NewTaskFields): string;
  linkTask(noteId: string, taskId: string): void;
  addTaskNote(taskId: string, html: string): void;
  showToast(text: string): void;
}

export const createButtonLabel = (n: number) => (n === 1 ? 'Criar 1 tarefa' : `Criar ${n} tarefas`);

/** Each task made bare (title and due date only), linked to the note, with a note of its origin. */
export function createSummaryTasks(
  deps: TaskCreation,
  noteId: string,
  noteTitle: string,
  tasks: SummaryTask[],
): number {
  let made = 0;
  for (const t of tasks) {
    const id = deps.createTask({
      title: t.title,
      dueDate: t.due,
      typeId: null,
      clientId: null,
      projectId: null,
      programExe: null,
      estimateMin: null,
      tagIds: [],
      priority: 0,
    });
    if (!id) continue;
    deps.linkTask(noteId, id);
    deps.addTaskNote(id, taskNoteHtml(t.owner, shownTitle(noteTitle)));
    made++;
  }
  if (made)
    deps.showToast(made === 1 ? '1 tarefa criada e vinculada à nota' : `${made} tarefas criadas e vinculadas à nota`);
  return made;
}
