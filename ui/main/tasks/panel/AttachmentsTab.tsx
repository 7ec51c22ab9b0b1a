import { useEffect, useState, type KeyboardEvent } from 'react';
import { create } from 'zustand';

import {
  attachFromPath,
  copyAttachmentToClipboard,
  openAttachment,
  removeAttachmentFile,
  renameAttachmentFile,
  revealAttachment,
} from '../../../shared/attachment-folder';
import { ONLY_IN_APP, taskFolder } from '../../../shared/attachments';
import { invoke, isDesktop } from '../../../shared/bridge';
import { FileIcon } from '../../../shared/FileIcon';
import { fileSize, relativeTime } from '../../../shared/format';
import { addressWithoutScheme, isWebAddress, linkService } from '../../../shared/link-services';
import { linkTitle } from '../../../shared/link-titles';
import { ServiceIcon } from '../../../shared/ServiceIcon';
import type { Attachment } from '../../store/types';
import type { DetailsStore } from '../../store/details';
import type { MainStore } from '../../store/types';
import { useActions, useDetails } from './context';
import { failureText } from '../../../shared/errors';

export const PICK_TITLE = 'Anexar arquivos à tarefa';
export const CONFIRM_REMOVE = 'Remover? Clique de novo';

/** Copies under way, by task: they outlive the tab when the user moves on. */
const usePending = create<{ copies: { key: number; taskId: string; name: string }[] }>(() => ({ copies: [] }));
let pendingKey = 0;

const baseName = (path: string) => path.split(/[/\\]/).filter(Boolean).pop() ?? path;

/**
 * Copies the files into the task's folder, all at once, and lists each as it lands; a failure
 * is a toast and takes nothing else down.
 */
export function attachPaths(
  taskId: string,
  paths: readonly string[],
  stores: { main: () => MainStore; details: () => DetailsStore },
): Promise<void> {
  if (!isDesktop()) {
    stores.main().showToast(ONLY_IN_APP, 'error');
    return Promise.resolve();
  }
  return Promise.all(
    paths.map(async (path) => {
      const key = ++pendingKey;
      usePending.setState((s) => ({ copies: [...s.copies, { key, taskId, name: baseName(path) }] }));
      try {
        const stored = await attachFromPath(path, taskFolder(taskId));
        // A task deleted meanwhile keeps no row: its folder goes with it.
        if (stores.main().tasks.some((t) => t.id === taskId)) stores.details().addStoredFile(taskId, stored);
      } catch (e) {
        stores.main().showToast(failureText(e), 'error');
      } finally {
        usePending.setState((s) => ({ copies: s.copies.filter((c) => c.key !== key) }));
      }
    }),
  ).then(() => undefined);
}

export function AttachmentsTab() {
  const stores = useActions();
  const { main, details } = stores;
  const taskId = useDetails((s) => s.taskId);
  const attachments = useDetails((s) => s.attachments);
  const loading = useDetails((s) => s.loading);
  const copies = usePending((s) => s.copies).filter((c) => c.taskId === taskId);
  const [address, setAddress] = useState('');

  const addLink = (text: string) => {
    const url = text.trim();
    if (!isWebAddress(url)) {
      main().showToast('Cole um endereço da web completo, começando com http:// ou https://.', 'error');
      return false;
    }
    const { kind } = linkService(url);
    const id = details().addLink(url, kind);
    if (!id) return false;
    void linkTitle(url).then((title) => {
      // The page's title names the link unless the user named it meanwhile.
      const now = details().attachments.find((a) => a.id === id);
      if (title && now?.name === kind) details().renameAttachment(id, title);
    });
    return true;
  };

  // Ctrl+V outside a field: a web address becomes a link of the task.
  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target?.closest('input, textarea, [contenteditable="true"]')) return;
      const text = e.clipboardData?.getData('text/plain')?.trim() ?? '';
      if (!isWebAddress(text)) return;
      e.preventDefault();
      addLink(text);
    };
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  });

  const pick = async () => {
    if (!taskId) return;
    if (!isDesktop()) return main().showToast(ONLY_IN_APP, 'error');
    try {
      const paths = await invoke('dialog_open', { title: PICK_TITLE, multiple: true });
      if (paths?.length) await attachPaths(taskId, paths, stores);
    } catch (e) {
      main().showToast(failureText(e), 'error');
    }
  };

  return (
    <section className="tp-section tp-attachments">
      <div className="tp-attach-bar">
        <button type="button" className="button" onClick={() => void pick()}>
          Anexar arquivos
        </button>
        <form
          className="tp-attach-link"
          onSubmit={(e) => {
            e.preventDefault();
            if (addLink(address)) setAddress('');
          }}
        >
          <input
            className="tp-input"
            aria-label="Endereço do link"
            placeholder="Colar um link"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
          />
          <button type="submit" className="button" disabled={!address.trim()}>
            Adicionar link
          </button>
        </form>
      </div>
      <p className="tp-hint">Arraste arquivos para o painel, ou cole um endereço com Ctrl+V para adicionar um link.</p>
      {!loading && attachments.length === 0 && copies.length === 0 && <p className="tp-empty">Nenhum anexo ainda.</p>}
      <ul className="tp-attach-list" aria-label="Anexos">
        {attachments.map((a) => (
          <AttachmentRow key={a.id} attachment={a} />
        ))}
        {copies.map((c) => (
          <li key={c.key} className="tp-attach is-pending">
            <FileIcon name={c.name} />
            <span className="tp-attach-main">
              <span className="tp-attach-name">{`Copiando ${c.name}…`}</span>
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function AttachmentRow({ attachment: a }: { attachment: Attachment }) {
  const { main, details } = useActions();
  const [editing, setEditing] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const isLink = a.kind === 'link';
  const service = isLink ? linkService(a.target) : null;
  const where = a.stored ? { rel: a.target } : { path: a.target };

  const attempt = (job: () => Promise<unknown>, done?: string) =>
    job().then(
      () => done && main().showToast(done),
      (e: unknown) => main().showToast(failureText(e), 'error'),
    );

  const open = () =>
    isLink
      ? invoke('open_url', { url: a.target }).catch((e: unknown) =>
          main().showToast(`Não foi possível abrir: ${failureText(e)}`, 'error'),
        )
      : attempt(() => (a.stored ? openAttachment(a.target) : invoke('open_path', { path: a.target })));

  const copy = () =>
    isLink
      ? navigator.clipboard.writeText(a.target).then(
          () => main().showToast('Link copiado'),
          () => main().showToast('Não foi possível copiar o link.', 'error'),
        )
      : attempt(() => copyAttachmentToClipboard(where), 'Arquivo copiado');

  const rename = async (typed: string) => {
    setEditing(null);
    const name = typed.trim();
    if (!name || name === a.name) return;
    if (!a.stored) return details().renameAttachment(a.id, name);
    try {
      const stored = await renameAttachmentFile(a.target, name);
      details().renameAttachment(a.id, stored.name, stored.rel);
    } catch (e) {
      main().showToast(failureText(e), 'error');
    }
  };

  const remove = () => {
    details().removeAttachment(a.id);
    // The row first: a file that cannot go now is registered again by the next sync.
    if (a.stored) void attempt(() => removeAttachmentFile(a.target));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void rename(e.currentTarget.value);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setEditing(null);
    }
  };

  const detail = isLink
    ? a.name === service!.kind
      ? addressWithoutScheme(a.target)
      : `${service!.kind} · ${addressWithoutScheme(a.target)}`
    : a.stored
      ? `${a.size == null ? '' : `${fileSize(a.size)} · `}${relativeTime(a.createdAt)}`
      : a.target;

  return (
    <li className="tp-attach" data-kind={a.kind}>
      {isLink ? <ServiceIcon id={service!.id} size={28} /> : <FileIcon name={a.name} />}
      <span className="tp-attach-main">
        {editing === null ? (
          <button
            type="button"
            className="tp-attach-name"
            title={isLink ? a.target : a.name}
            onClick={() => void open()}
          >
            {a.name}
          </button>
        ) : (
          <input
            className="tp-input tp-attach-rename"
            aria-label="Novo nome"
            autoFocus
            value={editing}
            onChange={(e) => setEditing(e.target.value)}
            onKeyDown={onKeyDown}
            onBlur={(e) => void rename(e.target.value)}
          />
        )}
        <span className="tp-attach-detail">{detail}</span>
      </span>
      <span className="tp-attach-actions">
        <button type="button" className="tp-link" onClick={() => void open()}>
          Abrir
        </button>
        {!isLink && (
          <button type="button" className="tp-link" onClick={() => void attempt(() => revealAttachment(where))}>
            Mostrar na pasta
          </button>
        )}
        <button type="button" className="tp-link" onClick={() => void copy()}>
          {isLink ? 'Copiar link' : 'Copiar'}
        </button>
        <button type="button" className="tp-link" onClick={() => setEditing(a.name)}>
          Renomear
        </button>
        <button
          type="button"
          className={`tp-link${asking ? ' is-danger' : ''}`}
          onBlur={() => setAsking(false)}
          onClick={() => (asking ? remove() : setAsking(true))}
        >
          {asking ? CONFIRM_REMOVE : 'Remover'}
        </button>
      </span>
    </li>
  );
}
