// The list of notes: its header (folders toggle, view, count, order, new note, search), the
// entries, the manual order by dragging or by keyboard between "Fixadas" and "Outras notas",
// and each entry's menu.

import {
  memo,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';

import { relativeTime } from '../../shared/format';
import { openMenu, type MenuEntry } from '../menu';
import { evenTops, sliceInView, useViewport } from '../tasks/windowing';
import { shortcutLabel } from '../shortcuts';
import { useMainState, useNotebook, useNotesActions } from './context';
import { exportNote } from './exportNote';
import { notesInView, sortNotes } from './order';
import { searchNotes } from './search';
import { displayTitle, taskProgress } from './text';
import { Icon } from './icons';
import type { NbNote, NotebookState, NotesSort } from './types';

export const SORTS: ReadonlyArray<{ value: NotesSort; label: string }> = [
  { value: 'manual', label: 'Ordem manual' },
  { value: 'recent', label: 'Data de edição' },
  { value: 'created', label: 'Data de criação' },
  { value: 'title', label: 'Nome' },
];

export const sortOf = (settings: Record<string, unknown>): NotesSort => {
  const v = settings['notes.sort'];
  return v === 'recent' || v === 'created' || v === 'title' ? v : 'manual';
};

/** The notes the list shows, in its order. */
export function visibleNotes(state: NotebookState, settings: Record<string, unknown>, query: string): NbNote[] {
  const inView = notesInView(state.notes, state.folders, state.view);
  return query.trim() ? searchNotes(inView, query) : sortNotes(inView, sortOf(settings));
}

const DRAG_START = 5;
/** Every entry has this height (notes.css), so a long list draws only what is in view. */
export const ENTRY_HEIGHT = 84;
const OVERSCAN = 900;

interface Drag {
  id: string;
  /** Where it would land: the group and the index in it. */
  pinned: boolean;
  index: number;
  /** Picked up with the keyboard. */
  keys: boolean;
}

export function NoteList({ query, onQuery }: { query: string; onQuery(q: string): void }) {
  const { notebook, main } = useNotesActions();
  const state = useNotebook((s) => s);
  const settings = useMainState((s) => s.settings);
  const tasks = useMainState((s) => s.tasks);
  const sort = sortOf(settings);
  const list = useMemo(
    () => visibleNotes(state, settings, query),
    [state.notes, state.folders, state.view, settings, query],
  );
  const [drag, setDrag] = useState<Drag | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const canDrag = sort === 'manual' && !query.trim();

  const pinned = list.filter((n) => n.pinned);
  const others = list.filter((n) => !n.pinned);
  // While dragging, the note shows where it would land.
  const [shownPinned, shownOthers] = useMemo(() => {
    if (!drag) return [pinned, others];
    const byId = new Map(list.map((n) => [n.id, n]));
    const p = pinned.filter((n) => n.id !== drag.id);
    const o = others.filter((n) => n.id !== drag.id);
    (drag.pinned ? p : o).splice(Math.min(drag.index, (drag.pinned ? p : o).length), 0, byId.get(drag.id)!);
    return [p, o];
  }, [drag, list]);
  const showGroups = canDrag && (pinned.length > 0 || drag !== null);
  const view = useViewport();
  const windowedGroup = useRef<HTMLUListElement>(null);

  /** The entries of the long group that meet the view, with room kept for the rest. */
  const windowed = (items: readonly NbNote[]) => {
    const from = windowedGroup.current?.offsetTop ?? 0;
    const slice = sliceInView(evenTops(items.length, ENTRY_HEIGHT), view.top - from, view.height || 800, OVERSCAN);
    return (
      <ul ref={windowedGroup} style={{ paddingTop: slice.before, paddingBottom: slice.after }}>
        {items.slice(slice.start, slice.end).map(entry)}
      </ul>
    );
  };

  // Moving an entry in the list moves its element, which loses the focus: the keys that carry
  // it must keep reaching it.
  useEffect(() => {
    if (!drag?.keys) return;
    const el = box.current?.querySelector<HTMLElement>(`[data-note-id="${drag.id}"]`);
    el?.focus({ preventScroll: true });
    el?.scrollIntoView({ block: 'nearest' });
  }, [drag]);

  const title = (() => {
    const v = state.view;
    if (v.kind === 'all') return 'Todas as notas';
    if (v.kind === 'fav') return 'Favoritas';
    if (v.kind === 'loose') return 'Sem pasta';
    return state.folders.find((f) => f.id === v.id)?.name ?? 'Todas as notas';
  })();

  // The lists as they are now, for handlers that outlive the render that made them (a drag).
  const current = useRef({ pinned, others });
  const dragged = useRef(false);
  current.current = { pinned, others };

  /** The two groups without the carried note, and with it where it would land. */
  const placed = (d: Drag) => {
    const p = current.current.pinned.filter((n) => n.id !== d.id).map((n) => n.id);
    const o = current.current.others.filter((n) => n.id !== d.id).map((n) => n.id);
    const group = d.pinned ? p : o;
    group.splice(Math.min(d.index, group.length), 0, d.id);
    return [...p, ...o];
  };

  const drop = (d: Drag) => {
    setDrag(null);
    notebook().reorderNotes(placed(d), d.id, d.pinned);
  };

  /** Where the pointer is: an entry of a group (before or after it), or a group's empty part. */
  const targetAt = (x: number, y: number, id: string): Pick<Drag, 'pinned' | 'index'> | null => {
    const el = document.elementFromPoint(x, y);
    const entry = el?.closest<HTMLElement>('[data-note-id]');
    const group = el?.closest<HTMLElement>('[data-group]');
    if (!group) return null;
    const inPinned = group.dataset.group === 'pinned';
    const ids = (inPinned ? current.current.pinned : current.current.others).map((n) => n.id).filter((n) => n !== id);
    if (!entry) return { pinned: inPinned, index: ids.length };
    if (entry.dataset.noteId === id) return null;
    const r = entry.getBoundingClientRect();
    const i = ids.indexOf(entry.dataset.noteId!);
    return { pinned: inPinned, index: i + (y > r.top + r.height / 2 ? 1 : 0) };
  };

  const onPointerDown = (e: ReactPointerEvent, note: NbNote) => {
    if (!canDrag || e.button !== 0) return;
    const start = { x: e.clientX, y: e.clientY };
    let moving = false;
    let last: Drag | null = null;
    const move = (ev: PointerEvent) => {
      if (!moving && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < DRAG_START) return;
      moving = true;
      const t = targetAt(ev.clientX, ev.clientY, note.id);
      if (!t) return;
      last = { id: note.id, ...t, keys: false };
      setDrag(last);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (moving) {
        // The click that ends a drag opens nothing.
        dragged.current = true;
        setTimeout(() => (dragged.current = false), 0);
      }
      if (moving && last) drop(last);
      else setDrag(null);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onKeyDown = (e: KeyboardEvent, note: NbNote) => {
    if (drag?.keys) {
      // The places it can go, in order: each place among the pinned (P + 1 of them), then each
      // among the others; stepping past the last pinned place crosses into the others.
      const P = shownPinned.filter((n) => n.id !== drag.id).length;
      const O = shownOthers.filter((n) => n.id !== drag.id).length;
      const place = drag.pinned ? drag.index : P + 1 + drag.index;
      if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        const to = Math.max(0, Math.min(P + O + 1, place + (e.key === 'ArrowUp' ? -1 : 1)));
        setDrag({ ...drag, pinned: to <= P, index: to <= P ? to : to - P - 1 });
      } else if (e.key === ' ' || e.key === 'Enter') {
        e.preventDefault();
        drop(drag);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        setDrag(null);
      }
      return;
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      notebook().openNote(note.id);
    } else if (e.key === ' ' && canDrag) {
      e.preventDefault();
      const group = note.pinned ? pinned : others;
      setDrag({ id: note.id, pinned: note.pinned, index: group.findIndex((n) => n.id === note.id), keys: true });
    }
  };

  const menu = (note: NbNote, at: { x: number; y: number }) => {
    const n = () => notebook();
    const linked = note.taskIds.map((id) => tasks.find((t) => t.id === id)).filter((t) => !!t);
    const doneStatuses = new Set(
      main()
        .statuses.filter((s) => s.kind === 'done')
        .map((s) => s.id),
    );
    const recent = tasks
      .filter((t) => !t.archivedAt && !doneStatuses.has(t.statusId) && !note.taskIds.includes(t.id))
      .sort((a, b) => b.updatedAt - a.updatedAt)
      .slice(0, 8);
    const toggle = (taskId: string): MenuEntry => ({
      kind: 'item',
      label: tasks.find((t) => t.id === taskId)?.title ?? '',
      checked: n()
        .notes.find((x) => x.id === note.id)
        ?.taskIds.includes(taskId),
      keepOpen: true,
      run: () => {
        const now = n().notes.find((x) => x.id === note.id);
        if (now?.taskIds.includes(taskId)) n().unlinkTask(note.id, taskId);
        else n().linkTask(note.id, taskId);
      },
    });
    openMenu(
      () => [
        { kind: 'item', label: 'Abrir', run: () => n().openNote(note.id) },
        {
          kind: 'item',
          label: 'Renomear',
          run: () => {
            n().openNote(note.id);
            requestAnimationFrame(() => document.querySelector<HTMLInputElement>('.nb-title')?.select());
          },
        },
        {
          kind: 'item',
          label: 'Duplicar',
          run: () => {
            const copy = n().duplicateNote(note.id);
            if (copy) n().openNote(copy);
            main().showToast('Nota duplicada');
          },
        },
        { kind: 'separator' },
        {
          kind: 'item',
          label: note.pinned ? 'Desafixar' : 'Fixar no topo',
          run: () => n().patchNote(note.id, { pinned: !note.pinned }),
        },
        {
          kind: 'item',
          label: note.fav ? 'Tirar das favoritas' : 'Adicionar às favoritas',
          run: () => n().patchNote(note.id, { fav: !note.fav }),
        },
        {
          kind: 'submenu',
          label: 'Mover para pasta',
          entries: [
            {
              kind: 'item',
              label: 'Sem pasta',
              checked: !note.folderId,
              run: () => n().patchNote(note.id, { folderId: null }),
            },
            ...n().folders.map((f): MenuEntry => ({
              kind: 'item',
              label: f.name,
              checked: note.folderId === f.id,
              run: () => n().patchNote(note.id, { folderId: f.id }),
            })),
          ],
        },
        {
          kind: 'submenu',
          label: 'Vincular a tarefa',
          entries: [
            {
              kind: 'item',
              label: 'Buscar tarefa…',
              run: () => {
                n().openNote(note.id);
                requestAnimationFrame(() => document.querySelector<HTMLButtonElement>('.nb-link-picker')?.click());
              },
            },
            ...(linked.length
              ? [{ kind: 'label', text: 'Vinculadas' } as MenuEntry, ...linked.map((t) => toggle(t!.id))]
              : []),
            ...(recent.length
              ? [{ kind: 'label', text: 'Recentes' } as MenuEntry, ...recent.map((t) => toggle(t.id))]
              : []),
          ],
        },
        { kind: 'item', label: 'Exportar (.md)', run: () => void exportNote(note.id, notebook, main) },
        { kind: 'separator' },
        {
          kind: 'item',
          label: 'Excluir nota',
          hint: shortcutLabel('notes.delete'),
          danger: true,
          run: () => n().trashNote(note.id),
        },
      ],
      at,
    );
  };

  // Handlers for the entries, read at the moment of the event: entries stay memoised, so a
  // keystroke in one note re-renders that note's entry only.
  const handlers = useRef({ onPointerDown, onKeyDown, menu, open: (id: string) => undefined as void });
  handlers.current = {
    onPointerDown,
    onKeyDown,
    menu,
    open: (id: string) => {
      if (!drag && !dragged.current) notebook().openNote(id);
    },
  };

  const entry = (note: NbNote) => (
    <NoteEntry
      key={note.id}
      note={note}
      open={state.openNoteId === note.id}
      dragging={drag?.id === note.id}
      folderName={
        state.view.kind !== 'folder' && note.folderId
          ? state.folders.find((f) => f.id === note.folderId)?.name
          : undefined
      }
      handlers={handlers}
    />
  );

  const empty =
    list.length === 0 &&
    (query.trim() ? (
      <div className="nb-empty">
        <strong>Nada encontrado</strong>
        <span>{`Nenhuma nota tem “${query.trim()}”.`}</span>
      </div>
    ) : state.view.kind === 'fav' ? (
      <div className="nb-empty">
        <strong>Nenhuma favorita ainda</strong>
        <span>Abra uma nota e clique na estrela para guardá-la aqui.</span>
      </div>
    ) : (
      <div className="nb-empty">
        <strong>Nenhuma nota aqui</strong>
        <button type="button" className="button" onClick={() => notebook().openNote(notebook().createNote())}>
          Nova nota
        </button>
      </div>
    ));

  const nav = settings['notes.nav'] !== false && settings['notes.nav'] !== 'false';
  return (
    <section className="nb-list" aria-label="Notas" ref={box}>
      <header className="nb-list-head">
        <div className="nb-list-row">
          <button
            type="button"
            className={`nb-icon${nav ? ' is-on' : ''}`}
            aria-label={nav ? 'Esconder pastas' : 'Mostrar pastas'}
            title={nav ? 'Esconder pastas' : 'Mostrar pastas'}
            onClick={() => main().setSetting('notes.nav', !nav)}
          >
            <Icon name="folders" />
          </button>
          <h2 className="nb-list-title">
            {title} <span className="nb-list-count">{list.length}</span>
          </h2>
          <span className="nb-list-space" />
          <button
            type="button"
            className="nb-icon nb-new"
            aria-label="Nova nota (Ctrl+T)"
            title="Nova nota (Ctrl+T)"
            onClick={() => notebook().openNote(notebook().createNote())}
          >
            <Icon name="plus" />
          </button>
        </div>
        <div className="nb-search">
          <input
            className="tp-input"
            type="search"
            aria-label="Buscar notas"
            placeholder="Buscar notas"
            value={query}
            onChange={(e) => onQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && query) {
                e.preventDefault();
                e.stopPropagation();
                onQuery('');
              }
            }}
          />
          {query && (
            <button
              type="button"
              className="nb-icon"
              aria-label="Limpar busca"
              title="Limpar busca"
              onClick={() => onQuery('')}
            >
              ×
            </button>
          )}
        </div>
        <div className="nb-list-row nb-sort-row">
          <span className="nb-list-space" />
          <select
            className="nb-sort"
            aria-label="Ordenar notas"
            title="Ordenar notas (as fixadas ficam sempre no topo; arrastar só em Ordem manual)"
            value={sort}
            onChange={(e) => main().setSetting('notes.sort', e.target.value)}
          >
            {SORTS.map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </div>
      </header>
      <div className="nb-list-body" role="listbox" aria-label="Lista de notas" ref={view.ref}>
        {empty}
        {showGroups ? (
          <>
            <div className="nb-group" data-group="pinned">
              <h3 className="nb-group-title">Fixadas</h3>
              <ul>{shownPinned.map(entry)}</ul>
              {shownPinned.length === 0 && <p className="nb-group-hint">Solte aqui para fixar</p>}
            </div>
            <div className="nb-group" data-group="others">
              <h3 className="nb-group-title">Outras notas</h3>
              {windowed(shownOthers)}
              {shownOthers.length === 0 && <p className="nb-group-hint">Solte aqui para desafixar</p>}
            </div>
          </>
        ) : (
          <div className="nb-group" data-group="others">
            {windowed(canDrag ? shownOthers : list)}
          </div>
        )}
      </div>
    </section>
  );
}

type EntryHandlers = {
  onPointerDown(e: ReactPointerEvent, note: NbNote): void;
  onKeyDown(e: KeyboardEvent, note: NbNote): void;
  menu(note: NbNote, at: { x: number; y: number }): void;
  open(id: string): void;
};

const NoteEntry = memo(function NoteEntry({
  note,
  open,
  dragging,
  folderName,
  handlers,
}: {
  note: NbNote;
  open: boolean;
  dragging: boolean;
  folderName: string | undefined;
  handlers: { current: EntryHandlers };
}) {
  const progress = taskProgress(note.html);
  return (
    <li
      className={`nb-entry${open ? ' is-open' : ''}${dragging ? ' is-dragging' : ''}`}
      data-note-id={note.id}
      tabIndex={0}
      role="option"
      aria-selected={open}
      onClick={() => handlers.current.open(note.id)}
      onPointerDown={(e) => handlers.current.onPointerDown(e, note)}
      onKeyDown={(e) => handlers.current.onKeyDown(e, note)}
      onContextMenu={(e) => {
        e.preventDefault();
        handlers.current.menu(note, { x: e.clientX, y: e.clientY });
      }}
    >
      <div className="nb-entry-head">
        {note.pinned && (
          <span className="nb-mark" title="Fixada">
            <Icon name="pin" filled />
          </span>
        )}
        {note.fav && (
          <span className="nb-mark is-fav" title="Favorita">
            <Icon name="star" filled />
          </span>
        )}
        <span className={`nb-entry-title${note.title.trim() ? '' : ' is-blank'}`}>{displayTitle(note)}</span>
      </div>
      <p className={`nb-entry-text${note.text ? '' : ' is-empty'}`}>
        {note.text ? note.text.slice(0, 180) : 'Nota vazia'}
      </p>
      <div className="nb-entry-meta">
        <span>{relativeTime(note.updatedAt)}</span>
        {folderName && <span>{folderName}</span>}
        {note.taskIds.length > 0 && (
          <span>{note.taskIds.length === 1 ? '1 tarefa' : `${note.taskIds.length} tarefas`}</span>
        )}
        {progress && (
          <span
            className={progress.done === progress.total ? 'is-complete' : undefined}
          >{`${progress.done}/${progress.total}`}</span>
        )}
      </div>
    </li>
  );
});
