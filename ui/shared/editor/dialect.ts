// The HTML a note is stored as, and the one door into it for HTML that comes from outside
// the editor (a note written on another computer, an import, a first load): everything not
// on the list below is dropped, so a note can never carry something that runs or loads.
// The builders write the editor's embedded objects in exactly the form the cleaner keeps.

import DOMPurify, { type DOMPurify as Purifier, type UponSanitizeAttributeHookEvent } from 'dompurify';

import { fileUrlOf } from '../attachments';

/** Paragraphs and the blocks and inline marks the engine's formatting commands write. */
const TAGS = [
  'p',
  'br',
  'div',
  'h1',
  'h2',
  'h3',
  'blockquote',
  'pre',
  'ul',
  'ol',
  'li',
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'strike',
  'span',
  'a',
  'figure',
  'img',
];

const DATA_ATTRS = [
  'data-svc',
  'data-loading',
  'data-named',
  'data-file',
  'data-name',
  'data-align',
  'data-kind',
  'data-ext',
];

// Attributes that hold no address: they must not go through the address check, which would
// drop a name such as "Capa: versão 2".
const PLAIN_ATTRS = ['target', 'rel', 'contenteditable', 'draggable', ...DATA_ATTRS];

const ATTRS = ['class', 'href', 'src', 'alt', 'title', 'style', ...PLAIN_ATTRS];

const CLASSES = new Set([
  'tasks',
  'done',
  'rt-link',
  'rt-ico',
  'rt-name',
  'rt-img',
  'rt-file',
  'rt-file-ico',
  'rt-file-text',
  'rt-file-name',
  'rt-file-size',
  'rt-pending',
]);

/** The objects the user cannot type into: the caret goes around them. */
const EMBEDDED = '.rt-link, .rt-img, .rt-file, .rt-pending';

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

const ALIGNS = new Set(['left', 'center', 'right']);
const TEXT_ALIGNS = new Set(['left', 'center', 'right', 'justify', 'start', 'end']);

// Colour values as the engine writes them; no parentheses other than a colour function's, so
// no url(), var(), image-set() or expression() can get through, and no escapes or comments.
const COLOUR = /^(?:#[\da-f]{3,8}|(?:rgba?|hsla?)\([\d\s.,%/+-]*\)|[a-z]+)$/i;
const PIXELS = /^\d+(?:\.\d+)?px$/;

/** Whether the address may stay on a link: it must parse, as the engine would, to one of the schemes. */
function safeHref(value: string): boolean {
  try {
    return LINK_SCHEMES.has(new URL(value).protocol);
  } catch {
    return false;
  }
}

/**
 * Whether `rel` names a file inside the attachments folder: not empty, not absolute, no
 * drive, no ".." part and no "." first part. Only such a path becomes an image's source.
 */
function isStoredPath(rel: string): boolean {
  if (!rel || /^[\\/]/.test(rel) || /^[a-z]:/i.test(rel) || /[\u0000-\u001f]/.test(rel)) return false;
  const parts = rel.split(/[\\/]/);
  return parts[0] !== '.' && !parts.includes('..');
}

/** The declarations of a style attribute that may stay, written back as the engine writes them. */
function cleanStyle(tag: string, style: string): string {
  const kept = new Map<string, string>();
  for (const declaration of style.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const name = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).trim();
    if (name === 'color' || name === 'background-color') {
      if (COLOUR.test(value)) kept.set(name, value);
    } else if (name === 'text-align') {
      if (TEXT_ALIGNS.has(value.toLowerCase())) kept.set(name, value.toLowerCase());
    } else if (name === 'width' && tag === 'figure') {
      if (PIXELS.test(value)) kept.set(name, value);
    }
  }
  return [...kept].map(([name, value]) => `${name}: ${value};`).join(' ');
}

/** Decides each attribute that passed the name list: its value, or that it goes. */
function onAttribute(node: Element, event: UponSanitizeAttributeHookEvent) {
  const tag = node.localName;
  const value = event.attrValue;
  const only = (allowed: string) => {
    if (value.toLowerCase() === allowed) event.attrValue = allowed;
    else event.keepAttr = false;
  };
  switch (event.attrName) {
    case 'class': {
      const classes = [...new Set(value.split(/\s+/).filter((c) => CLASSES.has(c)))];
      if (classes.length) event.attrValue = classes.join(' ');
      else event.keepAttr = false;
      break;
    }
    case 'href':
      if (tag !== 'a' || !safeHref(value)) event.keepAttr = false;
      break;
    case 'src':
      // Holds its place; the source is written afresh from the figure once the walk is done.
      if (tag === 'img') event.forceKeepAttr = true;
      else event.keepAttr = false;
      break;
    case 'alt':
      if (tag !== 'img') event.keepAttr = false;
      break;
    case 'target':
      if (tag === 'a') only('_blank');
      else event.keepAttr = false;
      break;
    case 'rel':
      if (tag === 'a' && node.getAttribute('target')?.trim().toLowerCase() === '_blank')
        event.attrValue = 'noopener noreferrer';
      else event.keepAttr = false;
      break;
    case 'contenteditable':
    case 'draggable':
      only('false');
      break;
    case 'data-align':
      if (!ALIGNS.has(value)) event.keepAttr = false;
      break;
    case 'style': {
      const style = cleanStyle(tag, value);
      if (style) event.attrValue = style;
      else event.keepAttr = false;
      break;
    }
  }
}

let purifier: Purifier | null = null;

/** A cleaner of our own: the hooks stay off the shared DOMPurify object. */
function ownPurifier(): Purifier {
  if (!purifier) {
    purifier = DOMPurify(window);
    purifier.addHook('uponSanitizeAttribute', onAttribute);
  }
  return purifier;
}

/** The figure an image is shown in, when it is one of the editor's. */
function imageFigure(img: Element): Element | null {
  const figure = img.parentElement?.closest('figure') ?? null;
  return figure?.classList.contains('rt-img') ? figure : null;
}

/** Cleans the fragment into the body of an inert document. */
function cleanBody(html: string): Element {
  // No body at all comes from HTML the parser could not make a document of: nothing is kept.
  const body =
    ownPurifier().sanitize(html, {
      ALLOWED_TAGS: TAGS,
      ALLOWED_ATTR: ATTRS,
      ADD_URI_SAFE_ATTR: PLAIN_ATTRS,
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: false,
      ALLOWED_URI_REGEXP: /^(?:https?|mailto):/i,
      KEEP_CONTENT: true,
      RETURN_DOM: true,
    }) ?? document.createElement('body');
  for (const img of [...body.querySelectorAll('img')]) {
    const figure = imageFigure(img);
    if (!figure) {
      img.remove();
      continue;
    }
    const rel = figure.getAttribute('data-file') ?? '';
    if (isStoredPath(rel)) img.setAttribute('src', fileUrlOf(rel));
    else img.removeAttribute('src');
    img.setAttribute('draggable', 'false');
  }
  for (const object of body.querySelectorAll(EMBEDDED)) object.setAttribute('contenteditable', 'false');
  for (const link of body.querySelectorAll('a[target]')) link.setAttribute('rel', 'noopener noreferrer');
  return body;
}

/** The fragment reduced to the note dialect: what is not on its lists is removed. */
export function cleanNoteHtml(html: string): string {
  return cleanBody(html).innerHTML;
}

/**
 * The HTML an editor starts from: cleaned, without the placeholders of copies that never
 * finished and without the "loading" mark of titles that will not arrive any more.
 */
export function prepareInitialHtml(html: string): string {
  const body = cleanBody(html);
  for (const pending of body.querySelectorAll('.rt-pending')) pending.remove();
  for (const chip of body.querySelectorAll('.rt-link')) chip.removeAttribute('data-loading');
  return body.innerHTML;
}

// The builders go through the document so that the text is escaped exactly as the engine
// writes it back: an object read from the region compares equal to the one inserted.

function element(tag: string, attrs: Record<string, string>, ...children: (Node | string)[]): HTMLElement {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  el.append(...children);
  return el;
}

export interface LinkChip {
  href: string;
  /** The service's id. */
  svc: string;
  /** The shown name: the page title, or the service's kind until it arrives. */
  name: string;
  /** The title is being looked up. */
  loading?: boolean;
  /** The user gave the name: a title that arrives later does not replace it. */
  named?: boolean;
}

export function linkChipHtml({ href, svc, name, loading = false, named = false }: LinkChip): string {
  if (!safeHref(href)) throw new Error(`Esse endereço não pode virar link: ${href}`);
  const attrs: Record<string, string> = {
    class: 'rt-link',
    href,
    'data-svc': svc,
    target: '_blank',
    rel: 'noopener noreferrer',
    contenteditable: 'false',
  };
  if (loading) attrs['data-loading'] = '1';
  if (named) attrs['data-named'] = '1';
  return element(
    'a',
    attrs,
    element('span', { class: 'rt-ico', 'data-svc': svc }),
    element('span', { class: 'rt-name' }, name),
  ).outerHTML;
}

export interface FileChip {
  /** Path in the attachments folder. */
  rel: string;
  /** The kind of file (the icon it gets). */
  kind: string;
  /** The extension shown on the icon; "arq" when the file has none. */
  ext: string;
  name: string;
  /** The size already formatted. */
  size: string;
}

export function fileChipHtml({ rel, kind, ext, name, size }: FileChip): string {
  if (!isStoredPath(rel)) throw new Error(`Caminho de anexo inválido: ${rel}`);
  return element(
    'span',
    {
      class: 'rt-file',
      'data-file': rel,
      'data-kind': kind,
      title: `${name} — clique para abrir`,
      contenteditable: 'false',
    },
    element('span', { class: 'rt-file-ico', 'data-ext': (ext || 'arq').slice(0, 4) }),
    element(
      'span',
      { class: 'rt-file-text' },
      element('span', { class: 'rt-file-name' }, name),
      element('span', { class: 'rt-file-size' }, size),
    ),
  ).outerHTML;
}

export type ImageAlign = 'left' | 'center' | 'right';

export interface ImageFigure {
  rel: string;
  name: string;
  align: ImageAlign;
  /** In pixels; rounded. */
  width: number;
}

export function imageFigureHtml({ rel, name, align, width }: ImageFigure): string {
  if (!isStoredPath(rel)) throw new Error(`Caminho de anexo inválido: ${rel}`);
  if (!ALIGNS.has(align)) throw new Error(`Alinhamento de imagem inválido: ${align}`);
  if (!Number.isFinite(width) || width <= 0) throw new Error(`Largura de imagem inválida: ${width}`);
  return element(
    'figure',
    {
      class: 'rt-img',
      'data-file': rel,
      'data-name': name,
      'data-align': align,
      style: `width: ${Math.round(width)}px;`,
      contenteditable: 'false',
    },
    element('img', { src: fileUrlOf(rel), alt: name, draggable: 'false' }),
  ).outerHTML;
}

/** Stands where a file will be once its copy finishes. */
export function placeholderHtml(name: string): string {
  return element('span', { class: 'rt-pending', contenteditable: 'false' }, `Copiando ${name}…`).outerHTML;
}
