// The open note: its folder, pin, star, copy and deletion; the title; when it was made and
// edited; its linked tasks; and its text in the editor.

import { useEffect, useRef, useState, type ComponentType } from 'react';

import { noteFolder } from '../../shared/attachments';
import { relativeTime } from '../../shared/format';
import { matchScore } from '../../shared/text-match';
import { RichEditor } from '../editor';
import { openMenu, type MenuEntry } from '../menu';
import type { Task } from '../store/types';
import { useMainState, useNotebook, useNotesActions } from './context';
import { Icon } from './icons';
import type { NbNote } from './types';

export const TITLE_SAVE_MS = 400;

/** What other parts put into an open note: at the end of its toolbar, and above its text. */
export interface NoteSlots {
  toolbarEnd?: ComponentType<{ noteId: string }>;
  aboveText?: ComponentType<{ noteId: string }>;
}

let slots: NoteSlots = {};

/** Set once, before the page is drawn (the meetings bring their button and cards). */
export function setNoteSlots(next: NoteSlots): void {
  slots = next;
}
/** A note this new, with nothing in it, gets the caret in its title. */
const FRESH_MS = 3000;

export function NotePane() {
  const { notebook } = useNotesActions();
  const openId = useNotebook((s) => s.openNoteId);
  const note = useNotebook((s) => s.notes.find((n) => n.id === s.openNoteId) ?? null);
  if (!openId || !note)
    return (
      <section className="nb-pane is-empty" aria-label="Nota">
        <strong>Nenhuma nota aberta</strong>
        <span>Escolha uma nota na lista ou crie uma nova.</span>
        <button type="button" className="button" onClick={() => notebook().openNote(notebook().createNote())}>
          Nova nota
        </button>
      </section>
    );
  return <OpenNote key={note.id} note={note} />;
}

function OpenNote({ note }: { note: NbNote }) {
  const { notebook, main } = useNotesActions();
  const folders = useNotebook((s) => s.folders);
  const saving = useNotebook((s) => s.saving[note.id]);
  const body = useRef<HTMLDivElement>(null);

  return (
    <section className="nb-pane" aria-label="Nota">
      <div className="nb-pane-bar">
        <select
          className="nb-folder-select"
          aria-label="Pasta"
          value={note.folderId ?? ''}
          onChange={(e) => notebook().patchNote(note.id, { folderId: e.target.value || null })}
        >
          <option value="">Sem pasta</option>
          {folders.map((f) => (
            <option key={f.id} value={f.id}>
              {f.name}
            </option>
          ))}
        </select>
        <span className="nb-list-space" />
        <button
          type="button"
          className={`nb-icon${note.pinned ? ' is-on' : ''}`}
          aria-pressed={note.pinned}
          aria-label={note.pinned ? 'Desafixar' : 'Fixar no topo'}
          title={note.pinned ? 'Desafixar' : 'Fixar no topo'}
          onClick={() => notebook().patchNote(note.id, { pinned: !note.pinned })}
        >
          <Icon name="pin" filled={note.pinned} />
        </button>
        <button
          type="button"
          className={`nb-icon${note.fav ? ' is-on' : ''}`}
          aria-pressed={note.fav}
          aria-label={note.fav ? 'Tirar das favoritas' : 'Adicionar às favoritas'}
          title={note.fav ? 'Tirar das favoritas' : 'Adicionar às favoritas'}
          onClick={() => notebook().patchNote(note.id, { fav: !note.fav })}
        >
          <Icon name="star" filled={note.fav} />
        </button>
        <button
          type="button"
          className="nb-icon"
          aria-label="Duplicar nota"
          title="Duplicar nota"
          onClick={() => {
            const copy = notebook().duplicateNote(note.id);
            if (copy) notebook().openNote(copy);
            main().showToast('Nota duplicada');
          }}
        >
          <Icon name="copy" />
        </button>
        <button
          type="button"
          className="nb-icon is-danger"
          aria-label="Excluir nota (Del)"
          title="Excluir nota (Del)"
          onClick={() => notebook().trashNote(note.id)}
        >
          <Icon name="trash" />
        </button>
      </div>
      <div className="nb-pane-scroll" ref={body}>
        <TitleField note={note} />
        <p className="nb-meta">
          {`Criada em ${new Date(note.createdAt).toLocaleDateString('pt-BR')} · editada ${relativeTime(note.updatedAt)}`}
          {note.source === 'lavrin' && ' · importada do Lavrin'}
        </p>
        <LinkedTasks note={note} />
        <RichEditor
          initialHtml={note.html}
          onChange={(html) => notebook().saveHtml(note.id, html)}
          saveState={saving === undefined ? 'idle' : saving ? 'saving' : 'saved'}
          attachFolder={noteFolder(note.id)}
          toolbarEnd={slots.toolbarEnd && <slots.toolbarEnd noteId={note.id} />}
        >
          {slots.aboveText && <slots.aboveText noteId={note.id} />}
        </RichEditor>
      </div>
    </section>
  );
}

/** Saved 400 ms after the last keystroke; at once when the pane closes or shows another note. */
function TitleField({ note }: { note: NbNote }) {
  const { notebook } = useNotesActions();
  const [text, setText] = useState(note.title);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const field = useRef<HTMLInputElement>(null);

  const save = () => {
    clearTimeout(timer.current);
    const value = pending.current;
    pending.current = null;
    if (value !== null && value !== notebook().notes.find((n) => n.id === note.id)?.title)
      notebook().setTitle(note.id, value);
  };

  useEffect(() => {
    if (!note.title && !note.html && Date.now() - note.createdAt < FRESH_MS) field.current?.focus();
    return () => {
      save();
      notebook().flush();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <input
      ref={field}
      className="nb-title"
      aria-label="Título"
      placeholder="Título"
      data-inline-text
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        pending.current = e.target.value;
        clearTimeout(timer.current);
        timer.current = setTimeout(save, TITLE_SAVE_MS);
      }}
      onKeyDown={(e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        save();
        const region = document.querySelector<HTMLElement>('.nb-pane .rt-region');
        region?.focus();
      }}
    />
  );
}

/** The note's tasks as chips, and the picker to link one more. */
function LinkedTasks({ note }: { note: NbNote }) {
  const { notebook, main } = useNotesActions();
  const tasks = useMainState((s) => s.tasks);
  const statuses = useMainState((s) => s.statuses);
  const clients = useMainState((s) => s.clients);
  const projects = useMainState((s) => s.projects);
  const done = new Set(statuses.filter((s) => s.kind === 'done').map((s) => s.id));
  const linked = note.taskIds.map((id) => tasks.find((t) => t.id === id)).filter((t): t is Task => !!t);

  const hintOf = (t: Task) => {
    const parts = [
      clients.find((c) => c.id === t.clientId)?.name,
      projects.find((p) => p.id === t.projectId)?.name,
    ].filter(Boolean);
    return `${parts.join(' · ')}${done.has(t.statusId) ? `${parts.length ? ' · ' : ''}concluída` : ''}`;
  };

  const pick = (at: { x: number; y: number }) => {
    let query = '';
    const candidates = () => {
      const free = tasks
        .filter((t) => !t.archivedAt && !note.taskIds.includes(t.id))
        .sort((a, b) => Number(done.has(a.statusId)) - Number(done.has(b.statusId)) || b.updatedAt - a.updatedAt);
      const ranked = query.trim()
        ? free
            .map((t) => ({ t, score: matchScore(query, `${t.title} ${hintOf(t)}`) + matchScore(query, t.title) }))
            .filter((x) => x.score > 0)
            .sort((a, b) => b.score - a.score)
            .map((x) => x.t)
        : free;
      return ranked.slice(0, 60);
    };
    openMenu(() => {
      const list = candidates();
      const entries: MenuEntry[] = [
        {
          kind: 'input',
          placeholder: 'Buscar tarefa pelo nome ou cliente',
          onChange: (text) => void (query = text),
          onSubmit: () => {
            const first = candidates()[0];
            if (first) notebook().linkTask(note.id, first.id);
          },
        },
        ...(list.length
          ? list.map((t): MenuEntry => ({
              kind: 'item',
              label: t.title,
              hint: hintOf(t),
              run: () => notebook().linkTask(note.id, t.id),
            }))
          : [{ kind: 'label', text: 'Nenhuma tarefa encontrada' } as MenuEntry]),
      ];
      return entries;
    }, at);
  };

  return (
    <div className="nb-links">
      {linked.map((t) => {
        const color = clients.find((c) => c.id === t.clientId)?.color ?? 'var(--subtle)';
        return (
          <span
            key={t.id}
            className={`nb-task-chip${done.has(t.statusId) ? ' is-done' : ''}`}
            style={{ ['--client' as string]: color }}
          >
            <button type="button" className="nb-task-open" title="Abrir a tarefa" onClick={() => main().openTask(t.id)}>
              {t.title}
            </button>
            <button
              type="button"
              className="nb-task-unlink"
              aria-label="Desvincular"
              title="Desvincular"
              onClick={() => notebook().unlinkTask(note.id, t.id)}
            >
              ×
            </button>
          </span>
        );
      })}
      <button
        type="button"
        className="nb-link nb-link-picker"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          pick({ x: r.left, y: r.bottom + 4 });
        }}
      >
        {linked.length ? 'Vincular outra' : 'Vincular a uma tarefa'}
      </button>
    </div>
  );
}
