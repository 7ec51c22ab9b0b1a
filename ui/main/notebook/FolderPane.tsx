// The folder pane: the views with their counts, the folders (made, renamed and deleted in
// place), and the import from the other notes app.

import { useMemo, useState } from 'react';

import { ConfirmDialog } from '../catalogues/ConfirmDialog';
import { openMenu } from '../menu';
import { useNotebook, useNotesActions } from './context';
import { LavrinDialog } from './LavrinDialog';
import { viewCounts } from './order';
import type { NbFolder, NotebookView } from './types';

const sameView = (a: NotebookView, b: NotebookView) =>
  a.kind === b.kind && (a.kind !== 'folder' || (b.kind === 'folder' && a.id === b.id));

export function FolderPane() {
  const { notebook } = useNotesActions();
  const notes = useNotebook((s) => s.notes);
  const folders = useNotebook((s) => s.folders);
  const view = useNotebook((s) => s.view);
  const counts = useMemo(() => viewCounts(notes, folders), [notes, folders]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<NbFolder | null>(null);
  const [importing, setImporting] = useState(false);

  const row = (label: string, v: NotebookView, count: number, extra?: { folder: NbFolder }) => {
    const active = sameView(view, v);
    return (
      <li
        key={v.kind === 'folder' ? v.id : v.kind}
        className={`nb-view${active ? ' is-active' : ''}`}
        onContextMenu={
          extra
            ? (e) => {
                e.preventDefault();
                folderMenu(extra.folder, { x: e.clientX, y: e.clientY });
              }
            : undefined
        }
      >
        {extra && renaming === extra.folder.id ? (
          <RenameField
            initial={extra.folder.name}
            onDone={(name) => {
              if (name !== null) notebook().renameFolder(extra.folder.id, name);
              setRenaming(null);
            }}
          />
        ) : (
          <button
            type="button"
            className="nb-view-button"
            aria-current={active || undefined}
            onClick={() => notebook().setView(v)}
          >
            <span className="nb-view-label">{label}</span>
            <span className="nb-view-count">{count}</span>
          </button>
        )}
        {extra && renaming !== extra.folder.id && (
          <span className="nb-view-tools">
            <button
              type="button"
              className="nb-icon"
              aria-label="Renomear"
              title="Renomear"
              onClick={() => setRenaming(extra.folder.id)}
            >
              ✎
            </button>
            <button
              type="button"
              className="nb-icon"
              aria-label="Excluir pasta"
              title="Excluir pasta"
              onClick={() => setDeleting(extra.folder)}
            >
              ×
            </button>
          </span>
        )}
      </li>
    );
  };

  const folderMenu = (folder: NbFolder, at: { x: number; y: number }) =>
    openMenu(
      [
        {
          kind: 'item',
          label: 'Nova nota nesta pasta',
          run: () => {
            notebook().setView({ kind: 'folder', id: folder.id });
            notebook().openNote(notebook().createNote({ folderId: folder.id }));
          },
        },
        { kind: 'item', label: 'Abrir pasta', run: () => notebook().setView({ kind: 'folder', id: folder.id }) },
        { kind: 'item', label: 'Renomear', run: () => setRenaming(folder.id) },
        { kind: 'separator' },
        {
          kind: 'item',
          label: 'Excluir pasta',
          danger: true,
          confirm: 'Excluir? Notas vão para Sem pasta',
          run: () => notebook().deleteFolder(folder.id),
        },
      ],
      at,
    );

  return (
    <nav className="nb-folders" aria-label="Pastas de notas">
      <ul className="nb-views">
        {row('Todas as notas', { kind: 'all' }, counts.all)}
        {row('Favoritas', { kind: 'fav' }, counts.fav)}
      </ul>
      <div className="nb-folders-head">
        <span>Pastas</span>
        <button
          type="button"
          className="nb-link"
          onClick={() => {
            const id = notebook().createFolder('Nova pasta');
            notebook().setView({ kind: 'folder', id });
            setRenaming(id);
          }}
        >
          Nova
        </button>
      </div>
      <ul className="nb-views">
        {folders.map((f) => row(f.name, { kind: 'folder', id: f.id }, counts.folders[f.id] ?? 0, { folder: f }))}
        {row('Sem pasta', { kind: 'loose' }, counts.loose)}
      </ul>
      <span className="nb-folders-space" />
      <button type="button" className="nb-link nb-import" onClick={() => setImporting(true)}>
        Importar do Lavrin
      </button>
      {deleting && (
        <ConfirmDialog
          text={`Excluir a pasta “${deleting.name}”? As notas dela continuam em “Sem pasta”.`}
          confirmLabel="Excluir pasta"
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            notebook().deleteFolder(deleting.id);
            setDeleting(null);
          }}
        />
      )}
      {importing && <LavrinDialog onClose={() => setImporting(false)} />}
    </nav>
  );
}

/** A name typed in place: Enter or leaving commits, Escape or a blank name cancels (null). */
export function RenameField({ initial, onDone }: { initial: string; onDone(name: string | null): void }) {
  const [text, setText] = useState(initial);
  let done = false;
  const finish = (value: string | null) => {
    if (done) return;
    done = true;
    onDone(value === null || !value.trim() ? null : value.trim());
  };
  return (
    <input
      className="nb-rename"
      aria-label="Nome da pasta"
      data-inline-text
      autoFocus
      value={text}
      onFocus={(e) => e.target.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(text)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(text);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
    />
  );
}
