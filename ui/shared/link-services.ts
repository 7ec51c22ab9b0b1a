// Which service a pasted or attached address belongs to, so a link can show a familiar icon
// and a readable kind before (or instead of) its page title, and so the site's own name can
// be cut from a fetched title ("Briefing - Google Docs" reads as "Briefing").

export const SERVICE_IDS = [
  'gdocs',
  'gsheets',
  'gslides',
  'gforms',
  'gdrive',
  'gmeet',
  'gmail',
  'canva',
  'figma',
  'pinterest',
  'youtube',
  'notion',
  'github',
  'trello',
  'dropbox',
  'wetransfer',
  'behance',
  'instagram',
  'x',
  'linkedin',
  'miro',
  'onedrive',
  'chatgpt',
  'claude',
  'web',
] as const;

export type ServiceId = (typeof SERVICE_IDS)[number];

type Rule = {
  id: Exclude<ServiceId, 'web'>;
  hosts: readonly string[];
  /** For services that share a host: the first path segment that tells them apart. */
  firstSegment?: string;
  kind: string | ((path: string) => string);
};

// Drive shows folders as ".../folders/{id}", with "drive/" and an account slot "u/{n}/"
// in front when copied from the address bar of the web app.
const DRIVE_FOLDER = /^(?:drive\/)?(?:u\/\d+\/)?folders(?:[/?#]|$)/;

// Matched in this order; the first match wins.
const RULES: readonly Rule[] = [
  { id: 'gdocs', hosts: ['docs.google.com'], firstSegment: 'document', kind: 'Documento Google' },
  { id: 'gsheets', hosts: ['docs.google.com'], firstSegment: 'spreadsheets', kind: 'Planilha Google' },
  { id: 'gslides', hosts: ['docs.google.com'], firstSegment: 'presentation', kind: 'Apresentação Google' },
  { id: 'gforms', hosts: ['docs.google.com'], firstSegment: 'forms', kind: 'Formulário Google' },
  { id: 'gforms', hosts: ['forms.gle'], kind: 'Formulário Google' },
  {
    id: 'gdrive',
    hosts: ['drive.google.com'],
    kind: (path) => (DRIVE_FOLDER.test(path) ? 'Pasta do Google Drive' : 'Arquivo do Google Drive'),
  },
  { id: 'gmeet', hosts: ['meet.google.com'], kind: 'Google Meet' },
  { id: 'gmail', hosts: ['mail.google.com'], kind: 'Gmail' },
  { id: 'canva', hosts: ['canva.com', 'canva.link'], kind: 'Design do Canva' },
  { id: 'figma', hosts: ['figma.com'], kind: 'Arquivo do Figma' },
  { id: 'pinterest', hosts: ['pinterest.com', 'pinterest.com.br', 'pin.it'], kind: 'Pinterest' },
  { id: 'youtube', hosts: ['youtube.com', 'youtu.be'], kind: 'Vídeo do YouTube' },
  { id: 'notion', hosts: ['notion.so', 'notion.site'], kind: 'Página do Notion' },
  { id: 'github', hosts: ['github.com'], kind: 'GitHub' },
  { id: 'trello', hosts: ['trello.com'], kind: 'Quadro do Trello' },
  { id: 'dropbox', hosts: ['dropbox.com'], kind: 'Dropbox' },
  { id: 'wetransfer', hosts: ['wetransfer.com', 'we.tl'], kind: 'WeTransfer' },
  { id: 'behance', hosts: ['behance.net'], kind: 'Projeto no Behance' },
  { id: 'instagram', hosts: ['instagram.com'], kind: 'Instagram' },
  { id: 'x', hosts: ['x.com', 'twitter.com'], kind: 'Post no X' },
  { id: 'linkedin', hosts: ['linkedin.com', 'lnkd.in'], kind: 'LinkedIn' },
  { id: 'miro', hosts: ['miro.com'], kind: 'Quadro do Miro' },
  { id: 'onedrive', hosts: ['onedrive.live.com', '1drv.ms', 'sharepoint.com'], kind: 'Arquivo do OneDrive' },
  { id: 'chatgpt', hosts: ['chatgpt.com', 'chat.openai.com'], kind: 'Conversa do ChatGPT' },
  { id: 'claude', hosts: ['claude.ai'], kind: 'Claude' },
];

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

/** The address with its leading "scheme://" removed ("https://a.com/x" → "a.com/x"). */
export function addressWithoutScheme(url: string): string {
  return url.replace(SCHEME, '');
}

// A host name as it may appear in an address: labels of letters, digits, hyphens (and
// non-ASCII letters of international names), or a bracketed IPv6 literal.
const HOST = /^(?:[a-z0-9_\u00a1-\uffff-]+(?:\.[a-z0-9_\u00a1-\uffff-]+)*\.?|\[[0-9a-f:.]+\])$/;

/** Host and path of a lower-cased address; host is empty when none can be cut out. */
function splitAddress(lower: string): { host: string; path: string } {
  const hadScheme = SCHEME.test(lower);
  const rest = lower.replace(SCHEME, '');
  const end = rest.search(/[/?#]/);
  let authority = end < 0 ? rest : rest.slice(0, end);
  const path = end < 0 ? '' : rest.slice(rest[end] === '/' ? end + 1 : end);
  // "user@host" only makes sense after "scheme://"; without it "mailto:a@b.com" is not a host.
  if (hadScheme) authority = authority.slice(authority.lastIndexOf('@') + 1);
  const port = authority.match(/^(.*?)(?::\d*)?$/);
  const host = port?.[1] ?? '';
  if (!HOST.test(host)) return { host: '', path };
  return { host: host.replace(/\.$/, ''), path };
}

function onHost(host: string, names: readonly string[]): boolean {
  return names.some((name) => host === name || host.endsWith('.' + name));
}

/** The service an address belongs to and the kind shown for it while it has no title. */
export function linkService(url: string): { id: ServiceId; kind: string } {
  const address = url.trim();
  const { host, path } = splitAddress(address.toLowerCase());
  if (!host) return { id: 'web', kind: address };
  const firstSegment = path.split(/[/?#]/, 1)[0];
  for (const rule of RULES) {
    if (!onHost(host, rule.hosts)) continue;
    if (rule.firstSegment !== undefined && rule.firstSegment !== firstSegment) continue;
    return { id: rule.id, kind: typeof rule.kind === 'string' ? rule.kind : rule.kind(path) };
  }
  return { id: 'web', kind: host.replace(/^www\./, '') };
}

// " - ", " – " or " | " before a site's name at the end of a page title.
const SEP = ' [-\u2013|] ';
const GOOGLE_NAMES = [
  'Google Docs',
  'Google Sheets',
  'Google Slides',
  'Google Forms',
  'Google Drive',
  'Documentos Google',
  'Planilhas Google',
  'Apresentações Google',
  'Formulários Google',
];

function trailing(pattern: string): RegExp {
  return new RegExp(`(?:${pattern})$`, 'i');
}

const GOOGLE = [trailing(`${SEP}(?:${GOOGLE_NAMES.join('|')})`)];

const SUFFIXES: Partial<Record<ServiceId, readonly RegExp[]>> = {
  gdocs: GOOGLE,
  gsheets: GOOGLE,
  gslides: GOOGLE,
  gforms: GOOGLE,
  gdrive: GOOGLE,
  // Canva writes its titles as "Name – Canva" as well as "Name –Canva".
  canva: [trailing(' [-\u2013|] ?Canva')],
  figma: [trailing(`${SEP}Figma`)],
  pinterest: [trailing(`${SEP}Pinterest`)],
  youtube: [trailing(' [-\u2013] YouTube')],
  github: [/^GitHub - /i, trailing(' · GitHub')],
  trello: [trailing(' \\| Trello')],
  dropbox: [trailing(' [-\u2013] Dropbox')],
  behance: [trailing(' (?:on|no) Behance')],
  x: [trailing(' (?:on|no) X| / X')],
  linkedin: [trailing(' \\| LinkedIn')],
  miro: [trailing(`${SEP}Miro`)],
};

/** A fetched page title without the service's own name around it, trimmed. */
export function stripTitleSuffix(id: ServiceId, title: string): string {
  let text = title.trimEnd();
  for (const pattern of SUFFIXES[id] ?? []) text = text.replace(pattern, '');
  return text.trim();
}

/** Whether pasted text is exactly one http(s) address that can become a link. */
export function isWebAddress(text: string): boolean {
  const address = text.trim();
  return address.length < 2000 && /^https?:\/\/[^\s<>"]+$/i.test(address);
}
