// Files in the attachments folder as the documents see them: by their path below the folder
// ("tasks/t1/foto.png"), stored, renamed and removed by the native side, with the file
// registry kept in step for replication. Outside the desktop shell there is no folder: the
// functions that need it do nothing or answer "".

import type { CommandArgs, CommandName, CommandResult, StoredFile } from './bridge-names';
import { fileSize } from './format';

export type { StoredFile };

/** The largest file the folder takes: exactly 1 GiB is accepted. */
export const SIZE_LIMIT = 1073741824;

export const taskFolder = (id: string) => `tasks/${id}`;
export const noteFolder = (id: string) => `notas/${id}`;

/** "O arquivo tem 1,5 GB e o limite é 1 GB." */
export const sizeLimitMessage = (bytes: number) => `O arquivo tem ${fileSize(bytes)} e o limite é 1 GB.`;

export const NOT_HERE = 'Esse arquivo ainda não chegou neste PC. Confira a internet ou espere o outro PC sincronizar.';

/** The 1 to 6 letters or digits after the last "." at the end of the name, lower-cased. */
export function extensionOf(name: string): string {
  return /\.([\p{L}\p{N}]{1,6})$/u.exec(name)?.[1]?.toLowerCase() ?? '';
}

const KINDS = {
  image: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'avif', 'ico'],
  design: ['psd', 'ai', 'indd', 'fig', 'xd', 'sketch', 'eps', 'cdr', 'afdesign', 'afphoto'],
  video: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'prproj', 'aep'],
  audio: ['mp3', 'wav', 'm4a', 'ogg', 'flac', 'aac'],
  pdf: ['pdf'],
  zip: ['zip', 'rar', '7z', 'tar', 'gz'],
  sheet: ['xls', 'xlsx', 'csv', 'ods'],
  doc: ['doc', 'docx', 'odt', 'rtf', 'txt', 'md'],
  slides: ['ppt', 'pptx', 'odp', 'key'],
  font: ['ttf', 'otf', 'woff', 'woff2'],
} as const;

export type FileKind = keyof typeof KINDS | 'file';

export const isImage = (name: string) => (KINDS.image as readonly string[]).includes(extensionOf(name));

/** The icon a file gets, by its extension (read up to 8 characters: "afdesign" is one). */
export function fileKind(name: string): FileKind {
  const ext = /\.([\p{L}\p{N}]{1,8})$/u.exec(name)?.[1]?.toLowerCase() ?? '';
  for (const [kind, list] of Object.entries(KINDS))
    if ((list as readonly string[]).includes(ext)) return kind as FileKind;
  return 'file';
}

/** "imagem-20261215-093005.png": a name for a pasted image, from its type and the local time. */
export function pastedImageName(mime: string, at: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const stamp =
    `${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}-` +
    `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  const sub = /^[^/]+\/(.+)$/.exec(mime.trim())?.[1]?.toLowerCase();
  const ext = !sub ? 'png' : sub === 'jpeg' ? 'jpg' : sub === 'svg+xml' ? 'svg' : sub;
  return `imagem-${stamp}.${ext}`;
}

/** The address a document shows a stored file at (an image's source, a player's). */
export function fileUrlOf(rel: string): string {
  return `nuvra-app://ui/anexos/${rel.split(/[/\\]/).map(encodeURIComponent).join('/')}`;
}

export const ONLY_IN_APP = 'Anexar arquivos só funciona no app.';

/**
 * Has the engine download the blob under the name `upload` (the shell writes it where the
 * native side expects it); answers how to let the blob go once it is stored.
 */
export function downloadBlob(blob: Blob, upload: string): () => void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = upload;
  a.click();
  return () => URL.revokeObjectURL(url);
}

export interface AttachmentDeps {
  /** Hands a page's blob to the native side as upload `upload`; answers its release. */
  handOver(blob: Blob, upload: string): () => void;
  invoke<N extends CommandName>(name: N, args: CommandArgs<N>): Promise<CommandResult<N>>;
  isDesktop(): boolean;
  registerFile(rel: string, size: number): Promise<unknown>;
  forgetFile(rel: string): Promise<unknown>;
  forgetFolder(folder: string): Promise<unknown>;
  renameFile(oldRel: string, newRel: string, size: number): Promise<unknown>;
}

/** The folder's operations over the bridge and the file registry. */
export function createAttachments(deps: AttachmentDeps) {
  let base: Promise<string> | null = null;
  // Files known to be on this computer; a rename or removal forgets its path.
  const present = new Set<string>();

  const attachmentsBase = (): Promise<string> => {
    if (!deps.isDesktop()) return Promise.resolve('');
    base ??= deps.invoke('attach_base', {}).catch((e: unknown) => {
      base = null; // asked again next time
      throw e;
    });
    return base;
  };

  const absolutePath = async (rel: string) => {
    const b = await attachmentsBase();
    return b ? `${b}/${rel.replace(/\\/g, '/')}` : '';
  };

  /** Whether the file is on this computer, downloaded by replication when it is missing. */
  const ensureLocalFile = async (rel: string): Promise<boolean> => {
    if (!deps.isDesktop()) return false;
    if (present.has(rel)) return true;
    const info = await deps.invoke('sync_file_info', { rel });
    // Added on another computer: the engine fetches it from Drive once that one uploaded it.
    const here = info !== null || (await deps.invoke('sync_ensure_file', { rel }));
    if (here) present.add(rel);
    return here;
  };

  const requireLocal = async (rel: string) => {
    if (!(await ensureLocalFile(rel))) throw new Error(NOT_HERE);
  };

  const absoluteOf = async (x: { rel: string } | { path: string }) => {
    if ('path' in x) return x.path;
    await requireLocal(x.rel);
    return absolutePath(x.rel);
  };

  return {
    attachmentsBase,
    absolutePath,
    ensureLocalFile,
    requireLocal,

    /** The address to show the file at, once it is on this computer; "" outside the shell. */
    async fileUrl(rel: string, ensure = true): Promise<string> {
      if (!deps.isDesktop()) return '';
      if (ensure) await ensureLocalFile(rel);
      return fileUrlOf(rel);
    },

    /** Copies a file of the computer into `folder`; the registry learns of it once stored. */
    async attachFromPath(src: string, folder: string): Promise<StoredFile> {
      const stored = await deps.invoke('attach_copy', { src, folder });
      present.add(stored.rel);
      await deps.registerFile(stored.rel, stored.size);
      return stored;
    },

    /**
     * Stores a file of the page (pasted, dragged in from a browser) in `folder`. The engine
     * itself writes it, as a download of the blob under an id the native side gave.
     */
    async attachBytes(blob: Blob, name: string, folder: string): Promise<StoredFile> {
      if (blob.size > SIZE_LIMIT) throw new Error(sizeLimitMessage(blob.size));
      if (!deps.isDesktop()) throw new Error(ONLY_IN_APP);
      const upload = blob.size ? await deps.invoke('attach_bytes_begin', {}) : undefined;
      const url = upload ? deps.handOver(blob, upload) : null;
      try {
        const stored = await deps.invoke('attach_save_bytes', {
          name: encodeURIComponent(name),
          folder: encodeURIComponent(folder),
          ...(upload ? { upload } : {}),
        });
        present.add(stored.rel);
        await deps.registerFile(stored.rel, stored.size);
        return stored;
      } finally {
        url?.();
      }
    },

    async renameAttachmentFile(rel: string, name: string): Promise<StoredFile> {
      await requireLocal(rel);
      const stored = await deps.invoke('attach_rename', { rel, name });
      present.delete(rel);
      present.add(stored.rel);
      if (stored.rel !== rel) await deps.renameFile(rel, stored.rel, stored.size);
      return stored;
    },

    /** The registry forgets first: a failed removal leaves a file the next sync registers again. */
    async removeAttachmentFile(rel: string): Promise<void> {
      if (!deps.isDesktop()) return;
      present.delete(rel);
      await deps.forgetFile(rel);
      await deps.invoke('attach_remove_file', { rel });
    },

    async removeAttachmentFolder(folder: string): Promise<void> {
      if (!deps.isDesktop()) return;
      for (const rel of present) if (rel.startsWith(`${folder}/`)) present.delete(rel);
      await deps.forgetFolder(folder);
      await deps.invoke('attach_remove_dir', { folder });
    },

    /** Opens the file with the program its type is associated with. */
    async openAttachment(rel: string): Promise<void> {
      await deps.invoke('open_path', { path: await absoluteOf({ rel }) });
    },

    async revealAttachment(x: { rel: string } | { path: string }): Promise<void> {
      await deps.invoke('reveal_file', { path: await absoluteOf(x) });
    },

    async copyAttachmentToClipboard(x: { rel: string } | { path: string }): Promise<void> {
      await deps.invoke('copy_files_to_clipboard', { paths: [await absoluteOf(x)] });
    },
  };
}

export type Attachments = ReturnType<typeof createAttachments>;
