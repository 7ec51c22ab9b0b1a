// The right-click menu of every text field in the window (cut, copy, paste, select all), the
// page's own "Copiar" for selected text, and no engine menu anywhere else.

import { pastedImageName } from '../../shared/attachments';
import { errorText } from '../../shared/errors';
import { openMenu, tidy, useMenu, type MenuEntry } from './menu';

export interface TextMenuDeps {
  /** The desktop clipboard's text, read natively: the last way to read it. */
  clipboardText(): Promise<string>;
  openUrl(url: string): Promise<unknown>;
  showToast(text: string, tone?: 'info' | 'error'): void;
}

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'email', 'tel', 'password', 'number']);
// The editor's embedded objects open menus of their own.
const EDITOR_OBJECTS = '.rt-link, .rt-img, .rt-file';

type Field = HTMLInputElement | HTMLTextAreaElement;

/** What was selected when the menu opened: the menu takes the focus, its items give it back. */
type Snapshot =
  | { kind: 'field'; target: Element; field: Field; start: number | null; end: number | null; text: string }
  | { kind: 'editable'; target: Element; region: HTMLElement; range: Range | null; text: string; link: string | null };

type Found = { kind: 'field'; field: Field } | { kind: 'editable'; region: HTMLElement } | 'leave' | null;

function elementOf(target: EventTarget | null): Element | null {
  const node = target as Node | null;
  if (!node || typeof node.nodeType !== 'number') return null;
  return node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement;
}

/** The outermost editable element holding `el`, or null when `el` is not editable. */
function editableRegionOf(el: Element): HTMLElement | null {
  const editable = (e: Element | null | undefined): e is HTMLElement =>
    !!e && e.getAttribute('contenteditable') !== 'false';
  let host: HTMLElement | null = el.closest<HTMLElement>('[contenteditable]');
  if (!editable(host)) return null;
  for (;;) {
    const up: HTMLElement | null | undefined = host.parentElement?.closest<HTMLElement>('[contenteditable]');
    if (!editable(up)) return host;
    host = up;
  }
}

function findTextTarget(el: Element | null): Found {
  if (!el) return null;
  // The open menu's own search field stays with the menu.
  if (el.closest('.ctx-menu-layer') || el.closest(EDITOR_OBJECTS)) return 'leave';
  const view = el.ownerDocument.defaultView!;
  if (el instanceof view.HTMLTextAreaElement) return { kind: 'field', field: el };
  if (el instanceof view.HTMLInputElement) {
    if (!TEXT_INPUT_TYPES.has(el.type)) return null;
    // Such a field reads as plain text until it is being edited; until then, what holds it answers.
    if (el.hasAttribute('data-inline-text') && el.ownerDocument.activeElement !== el) return null;
    return { kind: 'field', field: el };
  }
  const region = editableRegionOf(el);
  return region ? { kind: 'editable', region } : null;
}

function fieldSelection(field: Field): { start: number | null; end: number | null; text: string } {
  // Number and e-mail fields do not expose their selection offsets; the page's selection
  // still holds the selected text while the field has the focus.
  let start: number | null = null;
  let end: number | null = null;
  try {
    start = field.selectionStart;
    end = field.selectionEnd;
  } catch {
    // offsets unavailable for this type
  }
  if (field.type === 'password') return { start, end, text: '' };
  if (start !== null && end !== null) return { start, end, text: field.value.slice(start, end) };
  const focused = field.ownerDocument.activeElement === field;
  return { start, end, text: focused ? (field.ownerDocument.getSelection()?.toString() ?? '') : '' };
}

function regionRange(doc: Document, region: HTMLElement): Range | null {
  const sel = doc.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  return region.contains(range.commonAncestorContainer) ? range.cloneRange() : null;
}

function takeSnapshot(found: Exclude<Found, 'leave' | null>, target: Element, doc: Document): Snapshot {
  if (found.kind === 'field') return { kind: 'field', target, field: found.field, ...fieldSelection(found.field) };
  const range = regionRange(doc, found.region);
  const anchor = target.closest('a[href]');
  return {
    kind: 'editable',
    target,
    region: found.region,
    range,
    text: range?.toString() ?? '',
    link: anchor && found.region.contains(anchor) ? anchor.getAttribute('href') : null,
  };
}

function isReadOnly(s: Snapshot): boolean {
  return s.kind === 'field' && (s.field.readOnly || s.field.disabled);
}

function putBack(s: Snapshot): void {
  if (s.kind === 'field') {
    s.field.focus({ preventScroll: true });
    if (s.start !== null && s.end !== null) {
      try {
        s.field.setSelectionRange(s.start, s.end);
      } catch {
        // a field type without offsets keeps the selection the engine restores on focus
      }
    }
    return;
  }
  s.region.focus({ preventScroll: true });
  if (s.range) selectRange(s.region.ownerDocument, s.range);
}

function selectRange(doc: Document, range: Range): void {
  const sel = doc.getSelection();
  if (!sel) return;
  sel.removeAllRanges();
  sel.addRange(range);
}

function run(doc: Document, command: string, value?: string): boolean {
  try {
    return doc.execCommand(command, false, value);
  } catch {
    return false;
  }
}

/** Sets a field's text the way typing does, so that React's controlled fields follow. */
function setFieldText(field: Field, text: string, caret: number): void {
  const view = field.ownerDocument.defaultView!;
  const proto = field instanceof view.HTMLTextAreaElement ? view.HTMLTextAreaElement : view.HTMLInputElement;
  Object.getOwnPropertyDescriptor(proto.prototype, 'value')!.set!.call(field, text);
  try {
    field.setSelectionRange(caret, caret);
  } catch {
    // no offsets for this type
  }
  field.dispatchEvent(new view.Event('input', { bubbles: true }));
}

/** Replaces the field's remembered selection (the end when it has none) with `text`. */
function replaceInField(s: Extract<Snapshot, { kind: 'field' }>, text: string): void {
  const value = s.field.value;
  const start = s.start ?? value.length;
  const end = s.end ?? value.length;
  setFieldText(s.field, value.slice(0, start) + text + value.slice(end), start + text.length);
}

interface ClipboardContent {
  text: string;
  html: string | null;
  files: File[];
}

const COPY_FAILED = 'Não foi possível copiar';

export function installTextMenu(win: Window, deps: TextMenuDeps): () => void {
  const doc = win.document;
  const clipboard = () => win.navigator.clipboard;

  async function writeText(text: string): Promise<void> {
    const api = clipboard();
    if (!api) throw new Error('clipboard');
    await api.writeText(text);
  }

  async function copy(s: Snapshot, cut: boolean): Promise<void> {
    putBack(s);
    if (run(doc, cut ? 'cut' : 'copy')) return;
    if (!s.text) return;
    try {
      await writeText(s.text);
    } catch (e) {
      console.error('Ao copiar:', e);
      deps.showToast(COPY_FAILED, 'error');
      return;
    }
    if (!cut) return;
    putBack(s);
    if (run(doc, 'delete')) return;
    if (s.kind === 'field') replaceInField(s, '');
  }

  async function readClipboard(): Promise<ClipboardContent> {
    const content: ClipboardContent = { text: '', html: null, files: [] };
    try {
      for (const item of await clipboard().read()) {
        for (const type of item.types) {
          const blob = await item.getType(type);
          if (type.startsWith('image/')) content.files.push(new File([blob], pastedImageName(type), { type }));
          else if (type === 'text/plain') content.text = await blob.text();
          else if (type === 'text/html') content.html = await blob.text();
        }
      }
    } catch (e) {
      console.warn('Leitura completa da área de transferência recusada:', e);
    }
    if (content.text || content.html !== null || content.files.length) return content;
    try {
      content.text = await clipboard().readText();
    } catch (e) {
      console.warn('Leitura do texto da área de transferência recusada:', e);
    }
    if (content.text) return content;
    try {
      content.text = await deps.clipboardText();
    } catch (e) {
      console.warn('clipboard_text:', e);
    }
    return content;
  }

  async function paste(s: Snapshot): Promise<void> {
    const content = await readClipboard();
    putBack(s);
    const data = new DataTransfer();
    if (content.text) data.setData('text/plain', content.text);
    if (content.html !== null) data.setData('text/html', content.html);
    for (const file of content.files) data.items.add(file);
    const target = s.target.isConnected ? s.target : s.kind === 'field' ? s.field : s.region;
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data });
    if (!target.dispatchEvent(event) || !content.text) return;
    if (run(doc, 'insertText', content.text)) return;
    if (s.kind === 'field') replaceInField(s, content.text);
  }

  function selectAll(s: Snapshot): void {
    if (s.kind === 'field') {
      s.field.focus({ preventScroll: true });
      s.field.select();
      return;
    }
    s.region.focus({ preventScroll: true });
    doc.getSelection()?.selectAllChildren(s.region);
  }

  function linkEntries(url: string): MenuEntry[] {
    return [
      {
        kind: 'item',
        label: 'Abrir link',
        run: () =>
          void Promise.resolve()
            .then(() => deps.openUrl(url))
            .catch((e: unknown) =>
              deps.showToast(`Não foi possível abrir: ${errorText(e).replace(/^Error: /, '')}`, 'error'),
            ),
      },
      {
        kind: 'item',
        label: 'Copiar link',
        run: () =>
          void writeText(url).then(
            () => deps.showToast('Link copiado'),
            () => deps.showToast('Não foi possível copiar o link.', 'error'),
          ),
      },
      { kind: 'separator' },
    ];
  }

  function fieldEntries(s: Snapshot): MenuEntry[] {
    const selected = s.text !== '';
    const readOnly = isReadOnly(s);
    return tidy([
      ...(s.kind === 'editable' && s.link ? linkEntries(s.link) : []),
      {
        kind: 'item',
        label: 'Recortar',
        hint: 'Ctrl+X',
        disabled: !selected || readOnly,
        run: () => void copy(s, true),
      },
      { kind: 'item', label: 'Copiar', hint: 'Ctrl+C', disabled: !selected, run: () => void copy(s, false) },
      { kind: 'item', label: 'Colar', hint: 'Ctrl+V', disabled: readOnly, run: () => void paste(s) },
      { kind: 'separator' },
      { kind: 'item', label: 'Selecionar tudo', hint: 'Ctrl+A', run: () => selectAll(s) },
    ]);
  }

  /** Once the menu closes (an item chosen, Escape, a click away), the field has the focus again. */
  function openFieldMenu(s: Snapshot, at: { x: number; y: number }): void {
    const entries = fieldEntries(s);
    if (!openMenu(entries, at)) return;
    const stop = useMenu.subscribe((state) => {
      if (state.open?.entries === entries) return;
      stop();
      if (!state.open && s.target.isConnected) putBack(s);
    });
  }

  function copyPageSelection(range: Range, text: string): void {
    selectRange(doc, range);
    if (run(doc, 'copy')) return;
    writeText(text).catch((e: unknown) => {
      console.error('Ao copiar:', e);
      deps.showToast(COPY_FAILED, 'error');
    });
  }

  // Decided before anyone else sees the event, opened after them: whatever holds a field
  // (a task's row) opens its own menu on bubbling, and the field's menu is opened over it;
  // a handler that wants its own menu on a field stops the event's propagation.
  let pending: { event: Event; snapshot: Snapshot } | null = null;
  let left: Event | null = null;

  const onCapture = (e: MouseEvent) => {
    pending = null;
    left = null;
    const target = elementOf(e.target);
    const found = findTextTarget(target);
    if (found === 'leave') {
      left = e;
      return;
    }
    if (!found || !target) return;
    e.preventDefault();
    pending = { event: e, snapshot: takeSnapshot(found, target, doc) };
  };

  const onBubble = (e: MouseEvent) => {
    const at = { x: e.clientX, y: e.clientY };
    if (pending?.event === e) {
      const { snapshot } = pending;
      pending = null;
      openFieldMenu(snapshot, at);
      return;
    }
    if (left === e || e.defaultPrevented) return;
    e.preventDefault();
    const sel = doc.getSelection();
    if (!sel || sel.isCollapsed || sel.rangeCount === 0) return;
    const text = sel.toString();
    if (!text.trim()) return;
    const range = sel.getRangeAt(0).cloneRange();
    openMenu([{ kind: 'item', label: 'Copiar', hint: 'Ctrl+C', run: () => copyPageSelection(range, text) }], at);
  };

  win.addEventListener('contextmenu', onCapture, true);
  win.addEventListener('contextmenu', onBubble);
  return () => {
    win.removeEventListener('contextmenu', onCapture, true);
    win.removeEventListener('contextmenu', onBubble);
  };
}
