// The window's recordings: the store on the document's bridge and data layer, loaded once the
// notebook is, following note deletions, and its views in the notes page and the settings.

import { create } from 'zustand';

import { ensureLocalFile, removeAttachmentFile } from '../../shared/attachment-folder';
import { fileUrlOf } from '../../shared/attachments';
import { invoke, isDesktop, listen } from '../../shared/bridge';
import { dataLayer, newId, registerFile, rowsCreatedElsewhere } from '../../shared/db';
import { now } from '../../shared/clock';
import { useMainStore } from '../store';
import { onNoteDeleted } from '../notebook/store';
import { setNoteSlots, useNotebookStore } from '../notebook/window';
import { htmlToMarkdown } from '../notebook/markdown';
import { meetingsSettings } from './MeetingsSection';
import { createRecordingViews } from './NoteRecordings';
import { createRecordingsStore, recordingsDeletionHook } from './store';
import { TasksDialog } from './TasksDialog';
import { createSummaryTasks, type ToolDeps } from './tools';

// Kept on this computer only: the ids waiting for a transcription, so a restart carries on.
const QUEUE_KEY = 'nuvra.transcricoes.fila';

const pendingJobs = {
  read(): string[] {
    const parsed: unknown = JSON.parse(localStorage.getItem(QUEUE_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === 'string') : [];
  },
  write(ids: string[]) {
    localStorage.setItem(QUEUE_KEY, JSON.stringify(ids));
  },
};

type Invoke = Parameters<typeof createRecordingsStore>[1]['invoke'];
const bridgeInvoke: Invoke = (name, args) => invoke(name, ...([args] as never));

export const useRecordingsStore = createRecordingsStore(dataLayer, {
  invoke: bridgeInvoke,
  listen: (event, handler) => listen(event, handler),
  isDesktop,
  settings: () => useMainStore.getState().settings,
  showToast: (text, tone, action) => useMainStore.getState().showToast(text, tone, action),
  openSettings: () => useMainStore.getState().setPage('settings', 'meetings'),
  openNote: (id) => useNotebookStore.getState().openNote(id),
  isNoteShown: (id) => useMainStore.getState().page === 'notes' && useNotebookStore.getState().openNoteId === id,
  setTranscripts: (byNote) => useNotebookStore.getState().setTranscripts(byNote),
  // Until replication fetches files another computer made, this only tells whether it is here.
  ensureLocalFile,
  removeAttachmentFile,
  registerFile,
  rowsFromElsewhere: async () => rowsCreatedElsewhere(await dataLayer.getDb(), 'nb_recordings'),
  pendingJobs,
});

const tools: ToolDeps = {
  showToast: (text, tone, action) => useMainStore.getState().showToast(text, tone, action),
  copyText: async (text) => {
    if (!navigator.clipboard) throw new Error('sem área de transferência');
    await navigator.clipboard.writeText(text);
  },
  saveDialog: (title, defaultPath, filters) => invoke('dialog_save', { title, defaultPath, filters }),
  writeTextFile: async (path, contents) => void (await invoke('write_text_file', { path, contents })),
};

/** The note whose "Criar tarefas do resumo" is open. */
const useTasksDialog = create<{ noteId: string | null }>(() => ({ noteId: null }));

const addTaskNote = (taskId: string, html: string) => {
  const at = now();
  void dataLayer.queueWrite(() =>
    dataLayer.exec('INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ($1, $2, $3, $4, $4)', [
      newId(),
      taskId,
      html,
      at,
    ]),
  );
};

const noteOf = (id: string) => useNotebookStore.getState().notes.find((n) => n.id === id);

const views = createRecordingViews({
  store: useRecordingsStore,
  settings: () => useMainStore.getState().settings,
  useSettings: (select) => useMainStore((s) => select(s.settings)),
  useNoteTitle: (noteId) => useNotebookStore((s) => s.notes.find((n) => n.id === noteId)?.title ?? ''),
  showToast: (text, tone) => useMainStore.getState().showToast(text, tone),
  fileUrl: fileUrlOf,
  ensureLocalFile,
  tools,
  openTasksDialog: (noteId) => useTasksDialog.setState({ noteId }),
});

function AboveNoteText({ noteId }: { noteId: string }) {
  const dialogFor = useTasksDialog((s) => s.noteId);
  return (
    <views.NoteRecordings noteId={noteId}>
      {dialogFor === noteId && (
        <TasksDialog
          readClipboard={async () => (isDesktop() ? invoke('clipboard_text') : navigator.clipboard.readText())}
          noteMarkdown={() => htmlToMarkdown(noteOf(noteId)?.html ?? '', '')}
          onClose={() => useTasksDialog.setState({ noteId: null })}
          onCreate={(tasks) =>
            createSummaryTasks(
              {
                createTask: (fields) => useMainStore.getState().createTask(fields),
                linkTask: (note, task) => useNotebookStore.getState().linkTask(note, task),
                addTaskNote,
                showToast: (text) => useMainStore.getState().showToast(text),
              },
              noteId,
              noteOf(noteId)?.title ?? '',
              tasks,
            )
          }
        />
      )}
    </views.NoteRecordings>
  );
}

export const meetingsSettingsContent = meetingsSettings({
  store: useMainStore,
  recordings: useRecordingsStore,
  devices: async () => (isDesktop() ? invoke('rec_devices') : []),
  reveal: (path) => void invoke('reveal_file', { path }).catch(() => undefined),
});

let started = false;

/** Call once, after the notebook was started: the recordings load once the notes are in. */
export function startRecordings(): void {
  if (started) return;
  started = true;
  setNoteSlots({ toolbarEnd: views.RecordButton, aboveText: AboveNoteText });
  onNoteDeleted(
    recordingsDeletionHook(useRecordingsStore, dataLayer, {
      invoke: bridgeInvoke,
      setTranscripts: (b) => useNotebookStore.getState().setTranscripts(b),
    }),
  );
  const load = () =>
    void useRecordingsStore
      .getState()
      .load()
      .catch((e: unknown) => console.error('Ao carregar as gravações:', e));
  if (useNotebookStore.getState().loaded) load();
  else {
    const stop = useNotebookStore.subscribe((s) => {
      if (!s.loaded) return;
      stop();
      load();
    });
  }
  // For the end-to-end tests, like the other stores.
  (window as unknown as { nuvraRecordings: unknown }).nuvraRecordings = useRecordingsStore;
}
