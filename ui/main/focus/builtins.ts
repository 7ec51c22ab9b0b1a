// The tables the classification starts from: built-in categories and apps, the browsers
// and web sites Nuvra knows by name, and the icons an app may wear.

import type { FocusApp, FocusCategory } from './types';

/** Categories that are always there: the piece's program is decided by `design`. */
export const DESIGN = 'design';
export const DISTRACTION = 'distraction';
/** Not a stored category: time in the task's own program. */
export const MAIN = 'main';
/** The category legacy "support" rules become. */
export const SUPPORT = 'support';

export const MAIN_CATEGORY = { id: MAIN, name: 'Programa principal', color: '#4cb877' } as const;
export const SUPPORT_CATEGORY: FocusCategory = { id: SUPPORT, name: 'Apoio', color: '#4cb877' };

export const BUILTIN_CATEGORIES: readonly FocusCategory[] = [
  { id: DESIGN, name: 'Design', color: '#a374e0' },
  { id: 'docs', name: 'Documentos', color: '#3b9eff' },
  { id: 'ai', name: 'IA', color: '#12a594' },
  { id: 'refs', name: 'Referências', color: '#d6409f' },
  { id: 'comms', name: 'Comunicação', color: '#f5b83d' },
  { id: DISTRACTION, name: 'Distração', color: '#e5484d' },
];

/** Categories that can never be deleted. */
export const PERMANENT_CATEGORIES: ReadonlySet<string> = new Set([DESIGN, DISTRACTION]);

const CATEGORY_ICONS: Readonly<Record<string, string>> = {
  design: 'palette',
  docs: 'file-text',
  ai: 'bot',
  refs: 'pin',
  comms: 'message-circle',
  distraction: 'ban',
  support: 'layers',
};

export function defaultIcon(categoryId: string): string {
  return CATEGORY_ICONS[categoryId] ?? 'app-window';
}

/** The icons the app editor offers, in the order of its grid. */
export const ICON_NAMES = [
  'palette',
  'image',
  'pen-tool',
  'brush',
  'shapes',
  'film',
  'clapperboard',
  'sparkles',
  'camera',
  'file-text',
  'presentation',
  'hard-drive',
  'folder',
  'book-open',
  'bot',
  'code',
  'pin',
  'globe',
  'layers',
  'video',
  'users',
  'message-circle',
  'mail',
  'music',
  'monitor',
  'ban',
  'app-window',
] as const;

// Web addresses some patterns recognise. They are configuration: a service that moves to
// another address is fixed here and nowhere else.
/** Google Meet's web host; a meeting tab's title may carry only its first two labels. */
export const GOOGLE_MEET_HOST = 'meet.google.com';
/** Zoom's web domain, shown in the title of a meeting joined from the browser. */
export const ZOOM_DOMAIN = 'zoom.us';
/** The X service's short domain. */
export const X_DOMAIN = 'x.com';

const MEET_TITLE = GOOGLE_MEET_HOST.split('.').slice(0, 2).join('.');

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Programs that also run on Linux carry their Linux executable names beside the Windows ones.
export const BUILTIN_APPS: readonly FocusApp[] = [
  { id: 'fa-ps', name: 'Photoshop', categoryId: 'design', icon: 'image', exe: 'Photoshop.exe', title: '' },
  { id: 'fa-ai', name: 'Illustrator', categoryId: 'design', icon: 'pen-tool', exe: 'Illustrator.exe', title: '' },
  { id: 'fa-pr', name: 'Premiere', categoryId: 'design', icon: 'film', exe: 'Adobe Premiere Pro.exe', title: '' },
  { id: 'fa-ae', name: 'After Effects', categoryId: 'design', icon: 'sparkles', exe: 'AfterFX.exe', title: '' },
  { id: 'fa-canva', name: 'Canva', categoryId: 'design', icon: 'palette', exe: 'Canva.exe', title: 'canva' },
  {
    id: 'fa-docs',
    name: 'Google Docs',
    categoryId: 'docs',
    icon: 'file-text',
    exe: '',
    title: 'documentos google|google docs',
  },
  {
    id: 'fa-slides',
    name: 'Google Slides',
    categoryId: 'docs',
    icon: 'presentation',
    exe: '',
    title: 'apresentações google|google slides',
  },
  {
    id: 'fa-drive',
    name: 'Google Drive',
    categoryId: 'docs',
    icon: 'hard-drive',
    exe: '',
    title: 'google drive|meu drive|my drive',
  },
  {
    id: 'fa-explorer',
    name: 'Explorer',
    categoryId: 'docs',
    icon: 'folder',
    exe: 'explorer.exe|nautilus|dolphin|thunar|nemo|caja|pcmanfm',
    title: '',
  },
  { id: 'fa-chatgpt', name: 'ChatGPT', categoryId: 'ai', icon: 'bot', exe: 'ChatGPT.exe', title: 'chatgpt' },
  { id: 'fa-claude', name: 'Claude', categoryId: 'ai', icon: 'sparkles', exe: 'claude.exe', title: 'claude' },
  { id: 'fa-pinterest', name: 'Pinterest', categoryId: 'refs', icon: 'pin', exe: '', title: 'pinterest' },
  {
    id: 'fa-meet',
    name: 'Google Meet',
    categoryId: 'comms',
    icon: 'video',
    exe: '',
    title: `google meet|${MEET_TITLE}`,
  },
  {
    id: 'fa-teams',
    name: 'Microsoft Teams',
    categoryId: 'comms',
    icon: 'users',
    exe: 'ms-teams.exe|Teams.exe|teams-for-linux',
    title: 'microsoft teams',
  },
  {
    id: 'fa-zoom',
    name: 'Zoom',
    categoryId: 'comms',
    icon: 'video',
    exe: 'Zoom.exe|zoom',
    title: 'zoom meeting|zoom workplace',
  },
  {
    id: 'fa-whatsapp',
    name: 'WhatsApp',
    categoryId: 'comms',
    icon: 'message-circle',
    exe: 'WhatsApp.exe|WhatsApp.Root.exe|whatsapp-for-linux',
    title: 'whatsapp',
  },
  { id: 'fa-gmail', name: 'Gmail', categoryId: 'comms', icon: 'mail', exe: '', title: 'gmail' },
];

/**
 * Browsers by executable name in lower case. Linux names the executable without ".exe",
 * and a browser may arrive under its package's name or its real binary's name.
 */
export const KNOWN_BROWSERS: ReadonlyMap<string, string> = new Map([
  ['chrome.exe', 'Google Chrome'],
  ['msedge.exe', 'Microsoft Edge'],
  ['brave.exe', 'Brave'],
  ['firefox.exe', 'Mozilla Firefox'],
  ['opera.exe', 'Opera'],
  ['vivaldi.exe', 'Vivaldi'],
  ['arc.exe', 'Arc'],
  ['chrome', 'Google Chrome'],
  ['google-chrome', 'Google Chrome'],
  ['google-chrome-stable', 'Google Chrome'],
  ['google-chrome-beta', 'Google Chrome'],
  ['google-chrome-unstable', 'Google Chrome'],
  ['chromium', 'Chromium'],
  ['chromium-browser', 'Chromium'],
  ['msedge', 'Microsoft Edge'],
  ['microsoft-edge', 'Microsoft Edge'],
  ['microsoft-edge-stable', 'Microsoft Edge'],
  ['microsoft-edge-beta', 'Microsoft Edge'],
  ['microsoft-edge-dev', 'Microsoft Edge'],
  ['brave', 'Brave'],
  ['brave-browser', 'Brave'],
  ['brave-browser-stable', 'Brave'],
  ['firefox', 'Mozilla Firefox'],
  ['firefox-esr', 'Mozilla Firefox'],
  ['firefox-bin', 'Mozilla Firefox'],
  ['opera', 'Opera'],
  ['vivaldi', 'Vivaldi'],
  ['vivaldi-bin', 'Vivaldi'],
  ['vivaldi-stable', 'Vivaldi'],
]);

export function browserName(exe: string | null | undefined): string | null {
  return exe ? (KNOWN_BROWSERS.get(exe.toLowerCase()) ?? null) : null;
}

export interface KnownSite {
  name: string;
  patterns: readonly RegExp[];
}

const site = (name: string, ...alternatives: string[]): KnownSite => ({
  name,
  patterns: alternatives.map((a) => new RegExp(a, 'i')),
});

/** Web sites recognised in a tab title, tried in this order. */
export const KNOWN_SITES: readonly KnownSite[] = [
  site('Google Drive', 'google drive', 'meu drive', 'my drive'),
  site('Google Docs', 'documentos google', 'google docs'),
  site('Google Sheets', 'planilhas google', 'google sheets'),
  site('Google Slides', 'apresentações google', 'google slides'),
  site('Google Meet', 'google meet', '^meet\\b', escapeRegExp(MEET_TITLE)),
  site('Microsoft Teams', 'microsoft teams'),
  site('Zoom', 'zoom meeting', 'zoom workplace', escapeRegExp(ZOOM_DOMAIN)),
  site('Gmail', 'gmail'),
  site('YouTube', 'youtube'),
  site('WhatsApp', 'whatsapp'),
  site('Instagram', 'instagram'),
  site('Facebook', 'facebook'),
  site('LinkedIn', 'linkedin'),
  site('Pinterest', 'pinterest'),
  site('Behance', 'behance'),
  site('Dribbble', 'dribbble'),
  site('Figma', 'figma'),
  site('Canva', 'canva'),
  site('Notion', 'notion'),
  site('Trello', 'trello'),
  site('ChatGPT', 'chatgpt'),
  site('Claude', 'claude'),
  site('Freepik', 'freepik'),
  site('Envato', 'envato'),
  site('Adobe Stock', 'adobe stock'),
  site('Unsplash', 'unsplash'),
  site('Netflix', 'netflix'),
  site('Spotify', 'spotify'),
  site('X (Twitter)', `\\b${escapeRegExp(X_DOMAIN)}\\b`, 'twitter'),
];

export const X_LABEL = 'X (Twitter)';
