// Turning a foreground window (executable and title) into a readable label, the configured
// focus app it belongs to and its category; and reading stored window-flow rows back with
// today's names and categories.

import { fold } from '../../shared/text-match';
import { BUILTIN_APPS, BUILTIN_CATEGORIES, KNOWN_SITES, MAIN, X_LABEL, browserName } from './builtins';
import type {
  ActivitySample,
  Classification,
  FlowEntry,
  FlowRow,
  FocusAliases,
  FocusApp,
  FocusCategory,
  FocusTask,
  ProgramRef,
} from './types';

/** Accents dropped, lower case, only a–z and 0–9 kept: "Referências" → "referencias". */
export function normalizeName(name: string): string {
  return fold(name).replace(/[^a-z0-9]/g, '');
}

/**
 * The key two names are compared by. A name without a single Latin letter or digit
 * ("微信", "★") normalises to nothing, and all such names would count as one; they keep
 * their lower-case text instead.
 */
export function nameKey(name: string): string {
  return normalizeName(name) || name.trim().toLowerCase();
}

export const sameName = (a: string, b: string) => nameKey(a) === nameKey(b);

/** A "|"-separated pattern as its trimmed, lower-case, non-empty alternatives. */
export function patternAlternatives(pattern: string): string[] {
  return pattern
    .split('|')
    .map((p) => p.trim().toLowerCase())
    .filter(Boolean);
}

// ---------------------------------------------------------------------------------------
// Configuration as read from settings

const text = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** `focus.categories`, or the built-in list when the value is not a list. */
export function readCategories(settings: Readonly<Record<string, unknown>>): FocusCategory[] {
  const value = settings['focus.categories'];
  if (!Array.isArray(value)) return BUILTIN_CATEGORIES.map((c) => ({ ...c }));
  return value.filter(isRecord).map((c) => ({ id: text(c.id), name: text(c.name), color: text(c.color) }));
}

/** `focus.apps`, or the built-in list when the value is not a list. */
export function readApps(settings: Readonly<Record<string, unknown>>): FocusApp[] {
  const value = settings['focus.apps'];
  if (!Array.isArray(value)) return BUILTIN_APPS.map((a) => ({ ...a }));
  return value.filter(isRecord).map((a) => ({
    id: text(a.id),
    name: text(a.name),
    categoryId: text(a.categoryId),
    icon: text(a.icon),
    exe: text(a.exe),
    title: text(a.title),
  }));
}

export function readAliases(settings: Readonly<Record<string, unknown>>): FocusAliases {
  const value = settings['flow.aliases'];
  if (!isRecord(value)) return {};
  // fromEntries defines own keys, so no stored key can reach the object's prototype.
  return Object.fromEntries(
    Object.entries(value)
      .filter(
        (entry): entry is [string, Record<string, unknown>] => isRecord(entry[1]) && typeof entry[1].to === 'string',
      )
      .map(([key, alias]) => [key, { from: text(alias.from), to: text(alias.to) }]),
  );
}

/** Everything classification reads, parsed once per change of the settings it comes from. */
export interface FocusConfig {
  categories: FocusCategory[];
  apps: FocusApp[];
  aliases: FocusAliases;
  programs: readonly ProgramRef[];
  /** Per app, its executable and title alternatives. */
  patterns: ReadonlyMap<FocusApp, { exe: string[]; title: string[] }>;
}

export function buildConfig(
  settings: Readonly<Record<string, unknown>>,
  programs: readonly ProgramRef[] = [],
): FocusConfig {
  const apps = readApps(settings);
  return {
    categories: readCategories(settings),
    apps,
    aliases: readAliases(settings),
    programs,
    patterns: new Map(apps.map((a) => [a, { exe: patternAlternatives(a.exe), title: patternAlternatives(a.title) }])),
  };
}

let cached: { inputs: unknown[]; config: FocusConfig } | null = null;

/**
 * The configuration for these settings and programs. Every tick classifies with it, so it
 * is rebuilt only when one of the values it reads is a different object.
 */
export function focusConfig(
  settings: Readonly<Record<string, unknown>>,
  programs: readonly ProgramRef[] = [],
): FocusConfig {
  const inputs = [settings['focus.categories'], settings['focus.apps'], settings['flow.aliases'], programs];
  if (cached && cached.inputs.every((v, i) => v === inputs[i])) return cached.config;
  const config = buildConfig(settings, programs);
  cached = { inputs, config };
  return config;
}

// ---------------------------------------------------------------------------------------
// Labels

const TITLE_SEPARATOR = /\s+[-—–|]\s+/;
const BROWSER_PART = /google chrome|chromium|microsoft\u200b? ?edge|brave|mozilla firefox|^opera|vivaldi|^arc$/i;
const PROFILE_PART = /^(?:pessoal|personal|trabalho|work|(?:perfil|profile) \d+)$/i;
const PAGE_COUNT = /\s+e mais \d+ páginas?$/i;
const ON_X = / on X(?::| |$)/;
const LONGEST_LABEL = 40;

/** A browser window title cut into its parts, without the trailing browser and profile names. */
export function titleParts(title: string): string[] {
  const parts = title
    .split(TITLE_SEPARATOR)
    .map((p) => p.trim())
    .filter(Boolean);
  while (parts.length > 1) {
    const last = parts[parts.length - 1]!;
    if (!BROWSER_PART.test(last) && !PROFILE_PART.test(last)) break;
    parts.pop();
  }
  return parts;
}

function siteOf(part: string): string | null {
  for (const s of KNOWN_SITES) if (s.patterns.some((p) => p.test(part))) return s.name;
  return null;
}

/** Cut to 39 characters and an ellipsis when longer than 40 (never inside a character). */
function shortLabel(label: string): string {
  const chars = Array.from(label);
  return chars.length > LONGEST_LABEL ? chars.slice(0, LONGEST_LABEL - 1).join('') + '…' : label;
}

/** "Photoshop.exe" → "Photoshop"; a Linux name stays as it is. */
export function withoutExe(exe: string): string {
  return exe.replace(/\.exe$/i, '');
}

/** The name of a program in the programs list, else its executable without ".exe". */
export function programDisplayName(exe: string, programs: readonly ProgramRef[]): string {
  const lower = exe.toLowerCase();
  return programs.find((p) => p.exe.toLowerCase() === lower)?.name ?? withoutExe(exe);
}

/** The label of a window before aliases. */
export function rawLabel(exe: string | null, title: string | null, programs: readonly ProgramRef[] = []): string {
  if (!exe) return 'Desconhecido';
  const browser = browserName(exe);
  if (browser && title) {
    const parts = titleParts(title);
    const joined = parts.join(' - ');
    if (ON_X.test(joined) || joined.endsWith('/ X')) return X_LABEL;
    for (let i = parts.length - 1; i >= 0; i--) {
      const name = siteOf(parts[i]!);
      if (name) return name;
    }
    const page = parts.length >= 2 ? parts[parts.length - 1]! : (parts[0] ?? browser);
    return shortLabel(page.replace(PAGE_COUNT, ''));
  }
  return programDisplayName(exe, programs);
}

/** The name a label goes by after the user's renames (at most three hops). */
export function resolveAlias(name: string, aliases: FocusAliases): string {
  let current = name;
  for (let step = 0; step < 3; step++) {
    const key = nameKey(current);
    const alias = Object.prototype.hasOwnProperty.call(aliases, key) ? aliases[key] : undefined;
    if (!alias || nameKey(alias.to) === key) break;
    current = alias.to;
  }
  return current;
}

// ---------------------------------------------------------------------------------------
// Apps and categories

function alternativesOf(config: Pick<FocusConfig, 'patterns'> | null, app: FocusApp) {
  return config?.patterns.get(app) ?? { exe: patternAlternatives(app.exe), title: patternAlternatives(app.title) };
}

/** The configured app a window belongs to: by executable, by tab title, then by name. */
export function findApp(
  apps: readonly FocusApp[],
  exe: string | null,
  title: string | null,
  label: string,
  config: Pick<FocusConfig, 'patterns'> | null = null,
): FocusApp | null {
  if (exe) {
    const lower = exe.toLowerCase();
    const byExe = apps.find((a) => alternativesOf(config, a).exe.includes(lower));
    if (byExe) return byExe;
  }
  if (browserName(exe) && title) {
    const parts = titleParts(title).map((p) => p.toLowerCase());
    for (let i = parts.length - 1; i >= 0; i--) {
      const part = parts[i]!;
      const byTitle = apps.find((a) => alternativesOf(config, a).title.some((t) => part.includes(t)));
      if (byTitle) return byTitle;
    }
  }
  const key = nameKey(label);
  return apps.find((a) => nameKey(a.name) === key) ?? null;
}

/** Counting mode as the timer applies it: `program` only when the task names a program. */
export function effectiveMode(task: Pick<FocusTask, 'countMode' | 'programExe'> | null): FocusTask['countMode'] {
  if (!task) return 'all';
  if (task.countMode === 'program' && !task.programExe) return 'all';
  return task.countMode;
}

/** The sample's window is the task's own program. */
export function inTaskProgram(task: Pick<FocusTask, 'countMode' | 'programExe'> | null, exe: string | null): boolean {
  return effectiveMode(task) === 'program' && !!exe && exe.toLowerCase() === (task?.programExe ?? '').toLowerCase();
}

export function classify(
  task: Pick<FocusTask, 'countMode' | 'programExe'> | null,
  sample: Pick<ActivitySample, 'exe' | 'title' | 'isSelf'>,
  config: FocusConfig,
): Classification {
  const exe = sample.exe || null;
  if (sample.isSelf) return { exe, label: 'Nuvra', app: null, category: '' };
  const raw = resolveAlias(rawLabel(exe, sample.title || null, config.programs), config.aliases);
  const app = findApp(config.apps, exe, sample.title || null, raw, config);
  const label = app ? resolveAlias(app.name, config.aliases) : raw;
  const category = app ? app.categoryId : inTaskProgram(task, exe) ? MAIN : '';
  return { exe, label, app, category };
}

/**
 * A stored window-flow row as a report shows it today, clipped to start no earlier than
 * `clip`; nothing for a row without a label or without time. `mainExe` is the program of
 * the row's task.
 */
export function resolveEntry(
  row: FlowRow,
  clip: number,
  mainExe: string | null,
  config: Pick<FocusConfig, 'apps' | 'aliases' | 'patterns'>,
): FlowEntry | null {
  const start = Math.max(row.started_at, clip);
  const ms = Math.max(0, (row.ended_at ?? row.started_at) - start);
  if (!row.label || ms === 0) return null;
  const exe = row.exe ?? '?';
  let label = resolveAlias(row.label, config.aliases);
  let category = row.category;
  let appId = row.app_id || null;
  if (category === null) {
    // Written before categories were recorded: classify it now, as far as a row allows.
    const app = findApp(config.apps, exe === '?' ? null : exe, null, label, config);
    appId = app?.id ?? null;
    if (app) {
      category = app.categoryId;
      label = resolveAlias(app.name, config.aliases);
    } else {
      category = mainExe && exe.toLowerCase() === mainExe.toLowerCase() ? MAIN : '';
    }
  }
  return { label, raw: row.label, exe, category, appId, ms, sessionId: row.session_id, taskId: row.task_id, start };
}
