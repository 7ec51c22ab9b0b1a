// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { createNotebookStore } from '../notebook/store';
import type { SummaryTask } from './summary';
import { TasksDialog } from './TasksDialog';
import { copySummaryPrompt, createSummaryTasks, exportTranscript, type ToolDeps } from './tools';

let t: TestStore;
let toasts: Array<[string, string | undefined]>;
beforeEach(async () => {
  pinClock(new Date(2026, 10, 5, 9, 0).getTime());
  t = await storeOnDb();
  toasts = [];
});
afterEach(() => setClock());

const SOURCE = {
  segments: [{ start: 0, end: 800, text: 'Oi.' }],
  createdAt: new Date(2026, 10, 5, 14, 0).getTime(),
  title: 'Kickoff',
};

describe('copying and exporting', () => {
  const deps = (over: Partial<ToolDeps> = {}, written: string[][] = [], dialogs: unknown[][] = []): ToolDeps => ({
    showToast: (text, tone) => toasts.push([text, tone]),
    copyText: async (text) => void written.push(['clip', text]),
    saveDialog: async (...args) => {
      dialogs.push(args);
      return '/tmp/saida';
    },
    writeTextFile: async (path, contents) => void written.push([path, contents]),
    ...over,
  });

  it('copies the prompt, or says it could not', async () => {
    const written: string[][] = [];
    await copySummaryPrompt(deps({}, written), SOURCE);
    expect(written[0]![1]).toContain('\n[00:00:00] Oi.\n');
    await copySummaryPrompt(
      deps({
        copyText: async () => {
          throw new Error('negado');
        },
      }),
      SOURCE,
    );
    expect(toasts).toEqual([
      ['Prompt copiado. Cole no Claude para resumir a reunião.', undefined],
      ['Não deu para copiar.', 'error'],
    ]);
  });

  it.each([
    [
      'txt',
      'Exportar transcrição',
      { name: 'Texto', extensions: ['txt'] },
      'Kickoff - 2026-11-05.txt',
      'Transcrição exportada',
    ],
    [
      'srt',
      'Exportar legenda',
      { name: 'Legenda SRT', extensions: ['srt'] },
      'Kickoff - 2026-11-05.srt',
      'Legenda exportada',
    ],
  ] as const)('exports %s through the save dialog', async (kind, title, filter, name, done) => {
    const written: string[][] = [];
    const dialogs: unknown[][] = [];
    await exportTranscript(deps({}, written, dialogs), SOURCE, kind);
    expect(dialogs).toEqual([[title, name, [filter]]]);
    expect(written).toHaveLength(1);
    expect(written[0]![0]).toBe('/tmp/saida');
    expect(written[0]![1]).toMatch(kind === 'srt' ? /^1\n00:00:00,000 --> 00:00:00,800\nOi\.\n\n$/ : /^Kickoff\n/);
    expect(toasts).toEqual([[done, undefined]]);
  });

  it('does nothing when the dialog is cancelled, and shows a failed write', async () => {
    const written: string[][] = [];
    await exportTranscript(deps({ saveDialog: async () => null }, written), SOURCE, 'txt');
    expect(written).toEqual([]);
    expect(toasts).toEqual([]);
    await exportTranscript(
      deps({
        writeTextFile: async () => {
          throw 'Não foi possível gravar o arquivo.';
        },
      }),
      SOURCE,
      'srt',
    );
    expect(toasts).toEqual([['Não foi possível gravar o arquivo.', 'error']]);
  });
});

describe('creating the tasks of a summary', () => {
  it('creates bare tasks with their due dates, links them to the note and notes their origin', async () => {
    const notebook = createNotebookStore(t.data, {
      showToast: () => undefined,
      showNotesPage: () => undefined,
      removeAttachmentFolder: () => undefined,
    });
    await notebook.getState().load();
    const noteId = notebook.getState().createNote({ title: 'R&D <semanal>' });
    t.store.getState().setSetting('timer.defaultMode', 'all');
    const tasks: SummaryTask[] = [
      { title: 'Enviar a proposta', owner: 'Ana', due: '2026-11-20' },
      { title: 'Revisar', owner: null, due: null },
    ];
    const made = createSummaryTasks(
      {
        createTask: (f) => t.s.createTask(f),
        linkTask: (n, id) => notebook.getState().linkTask(n, id),
        addTaskNote: (taskId, html) =>
          void t.data.queueWrite(() =>
            t.data.exec('INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ($1, $2, $3, 1, 1)', [
              `nota-${taskId}`,
              taskId,
              html,
            ]),
          ),
        showToast: (text) => toasts.push([text, undefined]),
      },
      noteId,
      'R&D <semanal>',
      tasks,
    );
    await t.settle();
    expect(made).toBe(2);
    const rows = await t.rows<{
      id: string;
      title: string;
      due_date: string | null;
      priority: number;
      type_id: null;
      client_id: null;
      status_id: string;
    }>('SELECT id, title, due_date, priority, type_id, client_id, status_id FROM tasks ORDER BY title');
    const todo = t.s.statuses.find((s) => s.kind === 'todo')!.id;
    expect(rows.map(({ id: _, ...r }) => r)).toEqual([
      {
        title: 'Enviar a proposta',
        due_date: '2026-11-20',
        priority: 0,
        type_id: null,
        client_id: null,
        status_id: todo,
      },
      { title: 'Revisar', due_date: null, priority: 0, type_id: null, client_id: null, status_id: todo },
    ]);
    expect(notebook.getState().notes[0]!.taskIds.sort()).toEqual(rows.map((r) => r.id).sort());
    const notes = await t.rows<{ task_id: string; html: string }>('SELECT task_id, html FROM notes');
    expect(notes.find((n) => n.task_id === rows[0]!.id)!.html).toBe(
      '<p><b>Responsável:</b> Ana</p><p>Criada a partir da reunião “R&amp;D &lt;semanal&gt;”.</p>',
    );
    expect(notes.find((n) => n.task_id === rows[1]!.id)!.html).toBe(
      '<p>Criada a partir da reunião “R&amp;D &lt;semanal&gt;”.</p>',
    );
    expect(toasts).toEqual([['2 tarefas criadas e vinculadas à nota', undefined]]);
  });
});

describe('the tasks dialog', () => {
  let view: Rendered | null = null;
  afterEach(() => view?.unmount());

  const typeInto = (field: HTMLTextAreaElement, value: string) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    act(() => {
      setter.call(field, value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };

  async function open(clipboard: string, markdown = '') {
    const created: SummaryTask[][] = [];
    let closed = 0;
    view = render(
      <TasksDialog
        readClipboard={async () => clipboard}
        noteMarkdown={() => markdown}
        onCreate={(tasks) => created.push(tasks)}
        onClose={() => closed++}
      />,
    );
    await settle();
    await settle();
    return { created, closed: () => closed };
  }

  const createButton = () => view!.get<HTMLButtonElement>('.dialog-actions .is-primary');

  it('fills itself from the clipboard, and creates only the ticked tasks', async () => {
    const { created, closed } = await open('## Tarefas\n- [ ] Um | Responsável: Ana\n- [ ] Dois\n');
    expect(view!.get<HTMLTextAreaElement>('textarea').value).toContain('Um | Responsável');
    expect(view!.texts('.rec-task-title')).toEqual(['Um', 'Dois']);
    expect(createButton().textContent).toBe('Criar 2 tarefas');
    click(view!.get('.rec-task-list input'));
    expect(createButton().textContent).toBe('Criar 1 tarefa');
    click(createButton());
    expect(created).toEqual([[{ title: 'Dois', owner: null, due: null }]]);
    expect(closed()).toBe(1);
  });

  it('falls back to the note, read without Markdown escapes, and ticks everything again when the text changes', async () => {
    await open('texto qualquer', '\\#\\# Tarefas\n\\- \\[ \\] Ligar para a gráfica');
    expect(view!.texts('.rec-task-title')).toEqual(['Ligar para a gráfica']);
    click(view!.get('.rec-task-list input'));
    expect(createButton().disabled).toBe(true);
    typeInto(view!.get<HTMLTextAreaElement>('textarea'), '- [ ] A\n- [x] B');
    expect(createButton().textContent).toBe('Criar 2 tarefas');
    typeInto(view!.get<HTMLTextAreaElement>('textarea'), 'nada aqui');
    expect(view!.texts('.rec-note')).toEqual(['Nenhuma tarefa encontrada nesse texto.']);
  });
});
