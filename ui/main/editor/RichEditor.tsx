import './editor.css';

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

import {
  fileKind,
  extensionOf,
  isImage,
  ONLY_IN_APP,
  pastedImageName,
  SIZE_LIMIT,
  sizeLimitMessage,
} from '../../shared/attachments';
import { DROP_HINT, useDropZone } from '../../shared/drop-zones';
import {
  fileChipHtml,
  imageFigureHtml,
  linkChipHtml,
  placeholderHtml,
  prepareInitialHtml,
} from '../../shared/editor/dialect';
import { fileSize } from '../../shared/format';
import { isWebAddress, linkService } from '../../shared/link-services';
import { ChipCard } from './ChipCard';
import {
  aroundCaret,
  blockStyleAt,
  caretAfter,
  deleteNode,
  emptyParagraph,
  ensureBlockAfter,
  focusRegion,
  htmlNode,
  liftListsOutOfParagraphs,
  looksEmpty,
  placeImage,
  rangeIn,
  replaceWithText,
  run,
  select,
  type BlockStyle,
} from './dom';
import { newImageWidth, TASK_MARGIN } from './geometry';
import { imageGesture, ImageTools, ImageViewer } from './ImageTools';
import { objectMenu } from './objectMenu';
import { RenameDialog } from './RenameDialog';
import { ensureServiceIconStyles } from './serviceIcons';
import { windowServices, type EditorServices } from './services';
import { NO_STATE, Toolbar, type SaveState, type ToolCommand, type ToolState } from './Toolbar';
import { failureText } from '../../shared/errors';

export const PICK_TITLE = 'Inserir arquivos na nota';

export interface RichEditorProps {
  /** Put into the region once, when the editor is made: owners re-create it for another note. */
  initialHtml: string;
  /** The region's whole HTML after every change. */
  onChange(html: string): void;
  placeholder?: string;
  ariaLabel?: string;
  saveState?: SaveState;
  /** A pasted web address becomes a link chip. */
  smartLinks?: boolean;
  /** Where inserted files are stored; without one, files cannot come in. */
  attachFolder?: string;
  toolbarEnd?: ReactNode;
  /** Shown between the toolbar and the text. */
  children?: ReactNode;
  services?: EditorServices;
}

const baseName = (path: string) => path.split(/[/\\]/).filter(Boolean).pop() ?? path;

type Incoming = { path: string } | { blob: Blob; name: string };

export function RichEditor({
  initialHtml,
  onChange,
  placeholder = 'Escreva aqui…',
  ariaLabel = 'Nota',
  saveState = 'idle',
  smartLinks = true,
  attachFolder,
  toolbarEnd,
  children,
  services = windowServices,
}: RichEditorProps) {
  const region = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const saved = useRef<Range | null>(null);
  const changed = useRef(onChange);
  changed.current = onChange;
  // A chip just made by pasting, which Ctrl+Z turns back into its address.
  const pastedChip = useRef<HTMLElement | null>(null);
  const [tools, setTools] = useState<ToolState>(NO_STATE);
  const [empty, setEmpty] = useState(true);
  const [card, setCard] = useState<{ chip: HTMLElement; renaming: boolean } | null>(null);
  const [hovered, setHovered] = useState<HTMLElement | null>(null);
  const [viewing, setViewing] = useState<HTMLElement | null>(null);
  const [renaming, setRenaming] = useState<HTMLElement | null>(null);
  const [moveLine, setMoveLine] = useState<number | null>(null);

  const el = () => region.current!;

  const report = () => {
    const r = region.current;
    if (!r) return;
    setEmpty(looksEmpty(r));
    changed.current(r.innerHTML);
  };

  /** Shows a stored image once its file is on this computer. */
  const refreshImage = async (figure: Element) => {
    const rel = figure.getAttribute('data-file');
    const img = figure.querySelector('img');
    if (!rel || !img) return;
    const url = await services.fileUrl(rel).catch(() => '');
    if (url && figure.isConnected) img.src = url;
  };

  // The note, once: cleaned, with no placeholder or loading chip left from an earlier session.
  useLayoutEffect(() => {
    // Drawn by React, which does not render from inside another render's commit.
    queueMicrotask(() => ensureServiceIconStyles());
    const r = el();
    r.innerHTML = prepareInitialHtml(initialHtml);
    // Typing starts in a paragraph, not in bare text at the region's top.
    if (!r.firstChild) r.innerHTML = '<p><br></p>';
    if (r.lastElementChild?.matches('figure.rt-img')) ensureBlockAfter(r, r.lastElementChild);
    setEmpty(looksEmpty(r));
    r.querySelectorAll('figure.rt-img').forEach((f) => void refreshImage(f));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The toolbar follows the caret, and the caret's place is kept for the toolbar's commands.
  const refreshTools = () => {
    const r = region.current;
    const range = r && rangeIn(r);
    if (!r || !range) return;
    saved.current = range.cloneRange();
    const state = (c: string) => {
      try {
        return document.queryCommandState(c);
      } catch {
        return false;
      }
    };
    const taskList = aroundCaret(r, 'ul')?.classList.contains('tasks') ?? false;
    const inUl = !!aroundCaret(r, 'ul');
    const next: ToolState = {
      bold: state('bold'),
      italic: state('italic'),
      underline: state('underline'),
      strikeThrough: state('strikeThrough'),
      numbers: state('insertOrderedList'),
      bullets: inUl && !taskList,
      tasks: taskList,
      justifyCenter: state('justifyCenter'),
      block: blockStyleAt(r),
    };
    // Most carets change nothing here, and a render of the editor costs a long note dearly.
    setTools((now) => ((Object.keys(next) as (keyof ToolState)[]).every((k) => now[k] === next[k]) ? now : next));
  };
  const tracking = useRef(refreshTools);
  tracking.current = refreshTools;
  useEffect(() => {
    const onSelection = () => tracking.current();
    document.addEventListener('selectionchange', onSelection);
    return () => document.removeEventListener('selectionchange', onSelection);
  }, []);

  /** Ctrl+Z right after pasting an address: the chip goes back to being the address. */
  const undoPastedChip = (): boolean => {
    const chip = pastedChip.current;
    pastedChip.current = null;
    if (!chip?.isConnected) return false;
    replaceWithText(chip, chip.getAttribute('href') ?? '');
    report();
    return true;
  };

  const command = (c: ToolCommand) => {
    if (c === 'undo' && undoPastedChip()) return;
    const r = el();
    focusRegion(r, saved.current);
    run('defaultParagraphSeparator', 'p');
    const list = aroundCaret(r, 'ul');
    if (c === 'tasks') {
      if (list?.classList.contains('tasks')) run('insertUnorderedList');
      else if (list) list.classList.add('tasks');
      else {
        run('insertUnorderedList');
        aroundCaret(r, 'ul')?.classList.add('tasks');
      }
    } else if (c === 'bullets' && list?.classList.contains('tasks')) {
      list.classList.remove('tasks');
    } else {
      const names: Record<ToolCommand, string> = {
        bold: 'bold',
        italic: 'italic',
        underline: 'underline',
        strikeThrough: 'strikeThrough',
        bullets: 'insertUnorderedList',
        numbers: 'insertOrderedList',
        tasks: 'insertUnorderedList',
        justifyLeft: 'justifyLeft',
        justifyCenter: 'justifyCenter',
        removeFormat: 'removeFormat',
        undo: 'undo',
        redo: 'redo',
      };
      run(names[c]);
    }
    liftListsOutOfParagraphs(r);
    report();
    // A command on a bare caret changes no selection, so no selection event tells the toolbar.
    refreshTools();
  };

  const setBlock = (style: BlockStyle) => {
    focusRegion(el(), saved.current);
    run('defaultParagraphSeparator', 'p');
    run('formatBlock', style);
    report();
    refreshTools();
  };

  /** Colours as inline styles, for this one command. */
  const paint = (name: 'foreColor' | 'hiliteColor', color: string | null) => {
    const r = el();
    focusRegion(r, saved.current);
    const value = color ?? (name === 'foreColor' ? getComputedStyle(r).color : 'transparent');
    run('styleWithCSS', 'true');
    run(name, value);
    run('styleWithCSS', 'false');
    report();
  };

  // ---- link chips

  const insertLinkChip = (url: string, pasted: boolean) => {
    const r = el();
    focusRegion(r, saved.current);
    const { id, kind } = linkService(url);
    const range = rangeIn(r);
    if (!range || range.startContainer === r) run('formatBlock', 'p');
    const before = new Set(r.querySelectorAll('a.rt-link'));
    run('insertHTML', `${linkChipHtml({ href: url, svc: id, name: kind, loading: true })}\u00a0`);
    const chip = [...r.querySelectorAll<HTMLElement>('a.rt-link')].find((c) => !before.has(c));
    report();
    if (!chip) return;
    if (pasted) pastedChip.current = chip;
    void services.linkTitle(url).then((title) => {
      if (!chip.isConnected) return;
      chip.removeAttribute('data-loading');
      const name = chip.querySelector('.rt-name');
      if (title && chip.getAttribute('data-named') !== '1' && name) name.textContent = title;
      report();
    });
  };

  // ---- files

  const insertFiles = (items: readonly Incoming[], at?: Range | null) => {
    if (!attachFolder) return;
    if (!services.isDesktop()) return services.toast(ONLY_IN_APP, 'error');
    const r = el();
    // Where the placeholders go, one after the other: the drop point, else the caret, else
    // the end of the note; never as bare text at the region's top.
    const caret =
      at ?? rangeIn(r) ?? (saved.current && r.contains(saved.current.startContainer) ? saved.current : null);
    let cursor = caret?.cloneRange() ?? null;
    if (!cursor) {
      const last = r.lastElementChild?.matches('p') ? r.lastElementChild : r.appendChild(emptyParagraph());
      cursor = document.createRange();
      cursor.selectNodeContents(last);
      cursor.collapse(false);
    }
    if (cursor.startContainer === r) {
      const p = emptyParagraph();
      cursor.insertNode(p);
      cursor.selectNodeContents(p);
      cursor.collapse(true);
    }
    cursor.deleteContents();
    for (const item of items) {
      if ('blob' in item && item.blob.size > SIZE_LIMIT) {
        services.toast(sizeLimitMessage(item.blob.size), 'error');
        continue;
      }
      const name = 'path' in item ? baseName(item.path) : item.name;
      const placeholder = htmlNode(placeholderHtml(name));
      cursor.insertNode(placeholder);
      cursor.setStartAfter(placeholder);
      cursor.collapse(true);
      const store =
        'path' in item
          ? services.attachFromPath(item.path, attachFolder)
          : services.attachBytes(item.blob, name, attachFolder);
      void store.then(
        async (stored) => {
          if (!placeholder.isConnected) return;
          if (isImage(stored.name)) {
            const url = await services.fileUrl(stored.rel, false);
            const width = await naturalWidth(url);
            if (!placeholder.isConnected) return;
            const figure = htmlNode(
              imageFigureHtml({ rel: stored.rel, name: stored.name, align: 'left', width: newImageWidth(width) }),
            );
            placeImage(r, placeholder, figure);
            const img = figure.querySelector('img');
            if (img && url) img.src = url;
          } else {
            const chip = htmlNode(
              fileChipHtml({
                rel: stored.rel,
                kind: fileKind(stored.name),
                ext: extensionOf(stored.name).slice(0, 4) || 'arq',
                name: stored.name,
                size: fileSize(stored.size),
              }),
            );
            placeholder.replaceWith(chip, '\u00a0');
          }
          report();
        },
        (e: unknown) => {
          placeholder.remove();
          report();
          services.toast(failureText(e), 'error');
        },
      );
    }
    if (document.activeElement === r) select(cursor);
    report();
  };

  const pickFiles = async () => {
    const keep = saved.current?.cloneRange() ?? null;
    try {
      const paths = await services.pickFiles(PICK_TITLE);
      if (paths.length)
        insertFiles(
          paths.map((path) => ({ path })),
          keep,
        );
    } catch (e) {
      services.toast(failureText(e), 'error');
    }
  };

  // Files from the file manager, at the caret under the point they were dropped at.
  const dropping = useDropZone(attachFolder ? services.dropZones() : null, body, (paths, point) => {
    const r = el();
    const range = document.caretRangeFromPoint?.(point.x, point.y);
    insertFiles(
      paths.map((path) => ({ path })),
      range && r.contains(range.startContainer) ? range : null,
    );
  });

  // ---- the region's events

  const onPaste = (e: React.ClipboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    const data = e.clipboardData;
    const files = [...(data?.files ?? [])];
    if (files.length && attachFolder) {
      insertFiles(
        files.map((f) => ({ blob: f, name: !f.name || f.name === 'image.png' ? pastedImageName(f.type) : f.name })),
      );
      return;
    }
    const text = data?.getData('text/plain') ?? '';
    const trimmed = text.trim();
    if (smartLinks && isWebAddress(trimmed)) insertLinkChip(trimmed, true);
    else if (text) {
      run('insertText', text);
      report();
    }
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z' && pastedChip.current) {
      if (undoPastedChip()) {
        e.preventDefault();
        return;
      }
    }
    pastedChip.current = null;
  };

  const onInput = (e: React.FormEvent<HTMLDivElement>) => {
    pastedChip.current = null;
    // A new task item does not inherit the tick of the one it was split from.
    if ((e.nativeEvent as InputEvent).inputType === 'insertParagraph') {
      const li = aroundCaret(el(), 'ul.tasks > li');
      if (li && !(li.textContent ?? '').trim()) setDone(li, false);
    }
    report();
  };

  /** Within the left margin of a task item: the press ticks it instead of moving the caret. */
  const taskItemAtMargin = (e: React.MouseEvent): HTMLElement | null => {
    const li = (e.target as Element).closest?.('ul.tasks > li') as HTMLElement | null;
    if (!li || !el().contains(li)) return null;
    return e.clientX - li.getBoundingClientRect().left <= TASK_MARGIN ? li : null;
  };

  const onMouseDown = (e: React.MouseEvent) => {
    if (taskItemAtMargin(e)) e.preventDefault();
  };

  // A press on an image moves it or opens the viewer; never a text selection.
  const onPointerDown = (e: React.PointerEvent) => {
    const img = (e.target as Element).closest?.('figure.rt-img img');
    const figure = img?.parentElement;
    if (e.button !== 0 || !img || !figure || !el().contains(figure)) return;
    e.preventDefault();
    imageGesture(e.nativeEvent, figure, el(), body.current!, {
      showLine: setMoveLine,
      view: () => setViewing(figure),
      moved: () => {
        setHovered(null);
        report();
      },
    });
  };

  const openAddress = (url: string) =>
    void services
      .openUrl(url)
      .catch((err: unknown) => services.toast(`Não foi possível abrir: ${failureText(err)}`, 'error'));

  const onClick = (e: React.MouseEvent) => {
    const li = taskItemAtMargin(e);
    if (li) {
      e.preventDefault();
      setDone(li, !li.classList.contains('done'));
      report();
      return;
    }
    const target = e.target as Element;
    const chip = target.closest('a.rt-link') as HTMLElement | null;
    const link = target.closest('a[href]') as HTMLAnchorElement | null;
    const file = target.closest('.rt-file') as HTMLElement | null;
    if (link) e.preventDefault();
    if (chip) {
      if (e.ctrlKey || e.metaKey) openAddress(chip.getAttribute('href') ?? '');
      else setCard(card?.chip === chip ? null : { chip, renaming: false });
    } else if (link) {
      if (e.ctrlKey || e.metaKey) openAddress(link.getAttribute('href') ?? '');
    } else if (file && services.isDesktop()) {
      const rel = file.getAttribute('data-file') ?? '';
      void services
        .openAttachment(rel)
        .catch((err: unknown) => services.toast(`Não foi possível abrir: ${failureText(err)}`, 'error'));
    }
  };

  const removeObject = (node: HTMLElement) => {
    if (card?.chip === node) setCard(null);
    if (hovered === node) setHovered(null);
    deleteNode(node);
    report();
  };

  const chipToText = (chip: HTMLElement) => {
    setCard(null);
    replaceWithText(chip, chip.getAttribute('href') ?? '');
    report();
  };

  const onContextMenu = (e: React.MouseEvent) => {
    const target = (e.target as Element).closest('.rt-link, .rt-img, .rt-file') as HTMLElement | null;
    if (!target || !el().contains(target)) return;
    e.preventDefault();
    e.stopPropagation();
    objectMenu(
      target,
      { x: e.clientX, y: e.clientY },
      {
        services,
        openCard: (chip, renamingChip) => setCard({ chip, renaming: renamingChip }),
        view: setViewing,
        rename: setRenaming,
        remove: removeObject,
        toText: chipToText,
        openAddress,
      },
    );
  };

  // Pasted or dragged-in browser files (not the file manager's, which come as paths).
  const onDrop = (e: React.DragEvent) => {
    const files = [...(e.dataTransfer?.files ?? [])];
    if (!files.length) return;
    e.preventDefault();
    if (!attachFolder) return;
    const range = document.caretRangeFromPoint?.(e.clientX, e.clientY);
    insertFiles(
      files.map((f) => ({ blob: f, name: f.name || pastedImageName(f.type) })),
      range && el().contains(range.startContainer) ? range : null,
    );
  };

  const onMouseOver = (e: React.MouseEvent) => {
    const figure = (e.target as Element).closest?.('figure.rt-img') as HTMLElement | null;
    if (figure && el().contains(figure)) setHovered(figure);
  };

  return (
    <div className={`rt-editor${dropping ? ' is-dropping' : ''}`}>
      <Toolbar
        state={tools}
        onCommand={command}
        onBlock={setBlock}
        onColor={(c) => paint('foreColor', c)}
        onHighlight={(c) => paint('hiliteColor', c)}
        onInsertFile={attachFolder ? () => void pickFiles() : undefined}
        end={toolbarEnd}
        saveState={saveState}
      />
      {children}
      <div className="rt-body" ref={body} data-drop-hint={DROP_HINT}>
        <div
          ref={region}
          className={`rt-region${empty ? ' is-empty' : ''}`}
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-label={ariaLabel}
          data-placeholder={placeholder}
          spellCheck
          onInput={onInput}
          onPaste={onPaste}
          onKeyDown={onKeyDown}
          onMouseDown={onMouseDown}
          onPointerDown={onPointerDown}
          onClick={onClick}
          onContextMenu={onContextMenu}
          onDrop={onDrop}
          onMouseOver={onMouseOver}
        />
        {hovered?.isConnected && (
          <ImageTools
            figure={hovered}
            region={el()}
            body={body.current!}
            onLeave={() => setHovered(null)}
            onChange={report}
            onView={() => setViewing(hovered)}
            onRemove={() => removeObject(hovered)}
          />
        )}
        {moveLine !== null && <div className="rt-move-line" style={{ top: moveLine - 1 }} aria-hidden="true" />}
        {card?.chip.isConnected && (
          <ChipCard
            chip={card.chip}
            renaming={card.renaming}
            body={body.current!}
            onClose={(backToText) => {
              if (backToText) {
                el().focus({ preventScroll: true });
                caretAfter(card.chip);
              }
              setCard(null);
            }}
            onChange={report}
            onOpen={() => openAddress(card.chip.getAttribute('href') ?? '')}
            onToText={() => chipToText(card.chip)}
            onRemove={() => removeObject(card.chip)}
            toast={services.toast}
          />
        )}
      </div>
      {viewing && <ImageViewer figure={viewing} services={services} onClose={() => setViewing(null)} />}
      {renaming && (
        <RenameDialog
          initial={
            renaming.matches('.rt-img')
              ? (renaming.getAttribute('data-name') ?? '')
              : (renaming.querySelector('.rt-file-name')?.textContent ?? '')
          }
          onCancel={() => setRenaming(null)}
          onSave={(name) => {
            if (renaming.matches('.rt-img')) {
              renaming.setAttribute('data-name', name);
              renaming.querySelector('img')?.setAttribute('alt', name);
            } else {
              const label = renaming.querySelector('.rt-file-name');
              if (label) label.textContent = name;
              renaming.setAttribute('title', `${name} — clique para abrir`);
            }
            setRenaming(null);
            report();
          }}
        />
      )}
    </div>
  );
}

/** Ticks or unticks a task item, leaving no empty class behind (the stored form has none). */
function setDone(li: Element, done: boolean): void {
  li.classList.toggle('done', done);
  if (!li.classList.length) li.removeAttribute('class');
}

/** An image's natural width, 0 when it cannot be read. */
function naturalWidth(url: string): Promise<number> {
  if (!url) return Promise.resolve(0);
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(0);
    img.src = url;
  });
}
