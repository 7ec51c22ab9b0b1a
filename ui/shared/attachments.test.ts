import { describe, expect, it } from 'vitest';

import {
  createAttachments,
  extensionOf,
  fileKind,
  fileUrlOf,
  NOT_HERE,
  ONLY_IN_APP,
  SIZE_LIMIT,
  pastedImageName,
  sizeLimitMessage,
  type AttachmentDeps,
} from './attachments';

describe('names and kinds', () => {
  it.each([
    ['foto.PNG', 'png', 'image'],
    ['layout final.psd', 'psd', 'design'],
    ['marca.afdesign', '', 'design'], // longer than an extension, still a kind
    ['corte.prproj', 'prproj', 'video'],
    ['arquivo.tar.gz', 'gz', 'zip'],
    ['planilha.xlsx', 'xlsx', 'sheet'],
    ['LEIAME', '', 'file'],
    ['.env', 'env', 'file'],
    ['nome.extensaolonga', '', 'file'],
    ['fim.', '', 'file'],
    ['música.FLAC', 'flac', 'audio'],
  ])('%s has the extension "%s" and the kind %s', (name, ext, kind) => {
    expect(extensionOf(name)).toBe(ext);
    expect(fileKind(name)).toBe(kind);
  });

  it.each([
    ['image/png', 'imagem-20260305-090407.png'],
    ['image/jpeg', 'imagem-20260305-090407.jpg'],
    ['image/svg+xml', 'imagem-20260305-090407.svg'],
    ['image/webp', 'imagem-20260305-090407.webp'],
    ['', 'imagem-20260305-090407.png'],
    ['imagem', 'imagem-20260305-090407.png'],
  ])('a pasted %s is named %s', (mime, name) => {
    expect(pastedImageName(mime, new Date(2026, 2, 5, 9, 4, 7))).toBe(name);
  });

  it('writes the limit and the address of a stored file', () => {
    expect(sizeLimitMessage(1610612736)).toBe('O arquivo tem 1,5 GB e o limite é 1 GB.');
    expect(fileUrlOf('tasks/t1/Relatório final #2.pdf')).toBe(
      'nuvra-app://ui/anexos/tasks/t1/Relat%C3%B3rio%20final%20%232.pdf',
    );
    // A name cannot become a path on the way.
    expect(fileUrlOf('notas/n1/a%2F..%2Fb.png')).toBe('nuvra-app://ui/anexos/notas/n1/a%252F..%252Fb.png');
  });
});

const blobBytes = new WeakMap<Blob, Uint8Array>();

/** The folder's operations with a stand-in for the native side that keeps files in a map. */
function setUp(desktop = true) {
  const files = new Map<string, number>();
  // Files another computer uploaded: replication downloads them on demand.
  const onDrive = new Set<string>();
  // What the engine would have written for each upload.
  const handed = new Map<string, Buffer>();
  let uploads = 0;
  const saved = new Map<string, Buffer>();
  const log: string[] = [];
  const deps: AttachmentDeps = {
    isDesktop: () => desktop,
    invoke: (async (name: string, args: Record<string, unknown>) => {
      log.push(name);
      switch (name) {
        case 'attach_base':
          return '/dados/anexos';
        case 'attach_copy': {
          const rel = `${args.folder}/${String(args.src).split('/').pop()}`;
          files.set(rel, 3);
          return { rel, name: rel.split('/').pop(), size: 3 };
        }
        case 'attach_rename': {
          const rel = String(args.rel).replace(/[^/]+$/, String(args.name));
          files.set(rel, files.get(String(args.rel))!);
          files.delete(String(args.rel));
          return { rel, name: args.name, size: 3 };
        }
        case 'sync_file_info':
          return files.has(String(args.rel)) ? { rel: args.rel, size: 3, modified: 1 } : null;
        case 'sync_ensure_file':
          if (!onDrive.has(String(args.rel))) return false;
          files.set(String(args.rel), 3);
          return true;
        case 'attach_bytes_begin':
          return `u${++uploads}`;
        case 'attach_save_bytes': {
          const body = args.upload ? handed.get(String(args.upload))! : Buffer.alloc(0);
          const name = decodeURIComponent(String(args.name));
          const rel = `${decodeURIComponent(String(args.folder))}/${name}`;
          files.set(rel, body.length);
          saved.set(rel, body);
          return { rel, name, size: body.length };
        }
        case 'attach_remove_file':
          files.delete(String(args.rel));
          return null;
        default:
          return null;
      }
    }) as AttachmentDeps['invoke'],
    handOver: (blob, upload) => {
      log.push(`hand over ${upload}`);
      handed.set(upload, Buffer.from(blobBytes.get(blob) ?? []));
      return () => log.push(`release ${upload}`);
    },
    registerFile: async (rel) => void log.push(`register ${rel}`),
    forgetFile: async (rel) => void log.push(`forget ${rel}`),
    forgetFolder: async (folder) => void log.push(`forget ${folder}/`),
    renameFile: async (a, b) => void log.push(`rename ${a} → ${b}`),
  };
  return { a: createAttachments(deps), files, saved, log, onDrive };
}

describe('the folder through the native side', () => {
  it('registers stored files, follows renames and forgets before removing', async () => {
    const { a, log } = setUp();
    const stored = await a.attachFromPath('/home/ana/brief.pdf', 'tasks/t1');
    expect(stored.rel).toBe('tasks/t1/brief.pdf');
    const renamed = await a.renameAttachmentFile(stored.rel, 'resumo.pdf');
    await a.removeAttachmentFile(renamed.rel);
    await a.removeAttachmentFolder('tasks/t1');
    expect(log).toEqual([
      'attach_copy',
      'register tasks/t1/brief.pdf',
      'attach_rename',
      'rename tasks/t1/brief.pdf → tasks/t1/resumo.pdf',
      'forget tasks/t1/resumo.pdf',
      'attach_remove_file',
      'forget tasks/t1/',
      'attach_remove_dir',
    ]);
  });

  it('refuses to reveal or rename a file that is not on this computer', async () => {
    const { a, log } = setUp();
    await expect(a.revealAttachment({ rel: 'tasks/t1/longe.pdf' })).rejects.toThrow(NOT_HERE);
    await expect(a.renameAttachmentFile('tasks/t1/longe.pdf', 'x')).rejects.toThrow(NOT_HERE);
    expect(log).toEqual(['sync_file_info', 'sync_ensure_file', 'sync_file_info', 'sync_ensure_file']);
    await a.attachFromPath('/home/ana/foto.png', 'notas/n1');
    await a.revealAttachment({ rel: 'notas/n1/foto.png' });
    await a.openAttachment('notas/n1/foto.png');
    expect(log.slice(-3)).toEqual(['attach_base', 'reveal_file', 'open_path']);
    await expect(a.openAttachment('notas/n1/longe.png')).rejects.toThrow(NOT_HERE);
  });

  it('fetches a file another computer uploaded once, then knows it is here', async () => {
    const { a, log, onDrive, files } = setUp();
    onDrive.add('tasks/t2/de-outro-pc.pdf');
    expect(await a.ensureLocalFile('tasks/t2/de-outro-pc.pdf')).toBe(true);
    expect(files.has('tasks/t2/de-outro-pc.pdf')).toBe(true);
    expect(await a.ensureLocalFile('tasks/t2/de-outro-pc.pdf')).toBe(true);
    expect(log).toEqual(['sync_file_info', 'sync_ensure_file']);
  });

  it('hands a page’s bytes over under the id it was given, and stores them under the name', async () => {
    const { a, saved, log } = setUp();
    const bytes = new Uint8Array(3000).map((_, i) => (i * 7) % 251);
    const blob = new Blob([bytes]);
    blobBytes.set(blob, bytes);
    const stored = await a.attachBytes(blob, 'água & "sal".png', 'notas/n 1');
    expect(stored).toEqual({ rel: 'notas/n 1/água & "sal".png', name: 'água & "sal".png', size: 3000 });
    expect(Buffer.compare(saved.get(stored.rel)!, Buffer.from(bytes))).toBe(0);
    expect(log).toEqual([
      'attach_bytes_begin',
      'hand over u1',
      'attach_save_bytes',
      `register ${stored.rel}`,
      'release u1',
    ]);

    log.length = 0;
    const empty = await a.attachBytes(new Blob([]), 'vazio.txt', 'notas/n1');
    expect(empty.size).toBe(0);
    expect(log).toEqual(['attach_save_bytes', 'register notas/n1/vazio.txt']);
    // Over the limit nothing is sent.
    log.length = 0;
    await expect(a.attachBytes({ size: SIZE_LIMIT + 1 } as Blob, 'x.mov', 'notas/n1')).rejects.toThrow(
      'O arquivo tem 1 GB e o limite é 1 GB.',
    );
    expect(log).toEqual([]);
  });

  it('does nothing outside the desktop shell', async () => {
    const { a, log } = setUp(false);
    expect(await a.attachmentsBase()).toBe('');
    expect(await a.fileUrl('tasks/t1/a.png')).toBe('');
    await a.removeAttachmentFile('tasks/t1/a.png');
    await a.removeAttachmentFolder('tasks/t1');
    await expect(a.attachBytes(new Blob(['x']), 'a.txt', 'notas/n1')).rejects.toThrow(ONLY_IN_APP);
    expect(log).toEqual([]);
  });
});
