// A note as a Markdown file: the body's HTML walked once, blocks separated by blank lines,
// images and attached files pointing at where they lie on this computer so the file still
// shows them when opened elsewhere on the same machine.

/** Signs that would turn plain text into Markdown syntax. */
const SPECIAL = /[\\`*_[\]#<>]/g;

const escapeText = (text: string) => text.replace(SPECIAL, '\\$&');

// A line break in the stored HTML is only spacing, as on screen; left as it is it would end
// the Markdown line, or the paragraph.
const flowText = (text: string) => text.replace(/[ \t\f\r\n]*[\r\n][ \t\f\r\n]*/g, ' ');

const BLOCKS = new Set(['h1', 'h2', 'h3', 'h4', 'p', 'div', 'blockquote', 'pre', 'hr', 'ul', 'ol', 'figure']);

/**
 * The address of a file in the attachments folder. A Windows path becomes a file address
 * (file:///C:/…); any other absolute path, as on Linux, stays a plain absolute path. In both
 * spaces become %20, so that the address ends where Markdown expects it to. The folder may
 * come back with either slash after the drive (the native side joins its parts with "\"
 * but may start from a path written with "/"), so both are taken as a drive path.
 */
function fileAddress(base: string, rel: string): string {
  const path = `${base}/${rel.replace(/\\/g, '/')}`;
  const address = /^[a-z]:[\\/]/i.test(path) ? `file:///${path.replace(/\\/g, '/')}` : path;
  return address.replace(/ /g, '%20');
}

class Converter {
  constructor(private readonly base: string) {}

  /** The blocks of an element's children: runs of inline content between blocks are blocks too. */
  blocks(parent: Node): string[] {
    const out: string[] = [];
    let run = '';
    const endRun = () => {
      const text = run.trim();
      if (text) out.push(text);
      run = '';
    };
    for (const node of parent.childNodes) {
      if (node instanceof Element && BLOCKS.has(node.localName)) {
        endRun();
        out.push(...this.block(node));
      } else {
        run += this.inline(node);
      }
    }
    endRun();
    return out;
  }

  block(el: Element): string[] {
    const tag = el.localName;
    switch (tag) {
      case 'h1':
      case 'h2':
      case 'h3':
      case 'h4': {
        const text = this.inlineOf(el).trim();
        return text ? [`${'#'.repeat(Number(tag[1]))} ${text}`] : [];
      }
      case 'blockquote': {
        const inner = this.blocks(el).join('\n\n');
        if (!inner) return [];
        return [
          inner
            .split('\n')
            .map((line) => `> ${line}`.trimEnd())
            .join('\n'),
        ];
      }
      case 'pre': {
        const code = (el.textContent ?? '').replace(/\n$/, '');
        return ['```\n' + code + '\n```'];
      }
      case 'hr':
        return ['---'];
      case 'ul':
      case 'ol': {
        const lines = this.list(el, 0);
        return lines.length ? [lines.join('\n')] : [];
      }
      case 'figure':
        return [this.figure(el)];
      default:
        return this.blocks(el);
    }
  }

  /** The lines of a list, nested lists indented by four spaces per level under their item. */
  list(listEl: Element, level: number): string[] {
    const indent = '    '.repeat(level);
    const tasks = listEl.localName === 'ul' && listEl.classList.contains('tasks');
    const ordered = listEl.localName === 'ol';
    const lines: string[] = [];
    let number = 0;
    for (const child of listEl.children) {
      // The engine's indenting puts a list straight inside a list: it belongs to the item above.
      if (child.localName === 'ul' || child.localName === 'ol') {
        lines.push(...this.list(child, level + 1));
        continue;
      }
      number++;
      const marker = tasks ? (child.classList.contains('done') ? '- [x] ' : '- [ ] ') : ordered ? `${number}. ` : '- ';
      let text = '';
      const nested: Element[] = [];
      for (const node of child.childNodes) {
        if (node instanceof Element && (node.localName === 'ul' || node.localName === 'ol')) nested.push(node);
        else text += this.inline(node);
      }
      // Lines after a break inside the item stay inside it.
      const hang = indent + ' '.repeat(marker.length);
      lines.push(
        indent +
          marker +
          text
            .trim()
            .split('\n')
            .join('\n' + hang),
      );
      for (const sub of nested) lines.push(...this.list(sub, level + 1));
    }
    return lines;
  }

  figure(el: Element): string {
    const img = el.querySelector('img');
    const name = el.getAttribute('data-name') || img?.getAttribute('alt') || 'imagem';
    const rel = el.getAttribute('data-file');
    const address = this.base && rel ? fileAddress(this.base, rel) : (img?.getAttribute('src') ?? '');
    return `![${escapeText(name)}](${address})`;
  }

  inlineOf(el: Element): string {
    let out = '';
    for (const node of el.childNodes) out += this.inline(node);
    return out;
  }

  inline(node: Node): string {
    if (node.nodeType === Node.TEXT_NODE) return escapeText(flowText(node.nodeValue ?? ''));
    if (!(node instanceof Element)) return '';
    const el = node;
    if (el.classList.contains('rt-file') && el.hasAttribute('data-file')) {
      const name = el.querySelector('.rt-file-name')?.textContent?.trim() || 'arquivo';
      return `[📎 ${escapeText(name)}](${this.fileLink(el.getAttribute('data-file')!)})`;
    }
    if (el.classList.contains('rt-pending')) return '';
    switch (el.localName) {
      case 'br':
        return '  \n';
      case 'b':
      case 'strong':
        return wrap(this.inlineOf(el), '**');
      case 'i':
      case 'em':
        return wrap(this.inlineOf(el), '*');
      case 's':
      case 'strike':
      case 'del':
        return wrap(this.inlineOf(el), '~~');
      case 'code':
        return '`' + (el.textContent ?? '') + '`';
      case 'a':
        return this.link(el);
      case 'img':
        return `![${escapeText(el.getAttribute('alt') ?? '')}](${el.getAttribute('src') ?? ''})`;
      case 'figure':
        return this.figure(el);
      default:
        return this.inlineOf(el);
    }
  }

  /**
   * Where an attached file lies. Without the folder (outside the desktop app) the path
   * inside it is the best there is: a file saved into the folder still finds it.
   */
  fileLink(rel: string): string {
    return this.base ? fileAddress(this.base, rel) : rel.replace(/\\/g, '/').replace(/ /g, '%20');
  }

  link(el: Element): string {
    const href = el.getAttribute('href');
    if (!href) return this.inlineOf(el);
    const chip = el.classList.contains('rt-link');
    const text = chip ? (el.querySelector('.rt-name')?.textContent ?? '') : (el.textContent ?? '');
    const label = chip ? escapeText(text) : this.inlineOf(el);
    if (!label.trim() || text.trim() === href) return `<${href}>`;
    return `[${label}](${href})`;
  }
}

/** The markers go inside the content's surrounding spaces: "** a**" would not be bold. */
function wrap(content: string, marker: string): string {
  const [, lead, core, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(content)!;
  return core ? `${lead}${marker}${core}${marker}${trail}` : content;
}

/**
 * The note body as Markdown. `base` is the attachments folder's absolute path, "" when
 * unknown: images then point at their source in the app and files at their path inside the folder.
 */
export function htmlToMarkdown(html: string, base: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const blocks = new Converter(base).blocks(body);
  return (
    blocks
      .join('\n\n')
      .replace(/\n{3,}/g, '\n\n')
      .trim() + '\n'
  );
}

/** The exported file: the title as a first-level heading when there is one, then the body. */
export function noteMarkdown(title: string, html: string, base: string): string {
  const body = htmlToMarkdown(html, base);
  const heading = title.trim();
  if (!heading) return body;
  return body.trim() ? `# ${escapeText(heading)}\n\n${body}` : `# ${escapeText(heading)}\n`;
}

/** The file name offered when saving: the shown title with what file systems refuse replaced. */
export function exportFileName(title: string): string {
  const shown = title.trim() || 'Sem título';
  const name = [
    ...shown
      .replace(/[<>:"/\\|?*\p{Cc}]/gu, '_')
      .replace(/[. ]+$/, '')
      .trim(),
  ]
    .slice(0, 120)
    .join('');
  return `${name || 'nota'}.md`;
}
