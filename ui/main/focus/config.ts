// Editing the focus configuration: apps, categories and the names the user gave to flow
// entries. Each operation reads the settings as they are when it runs and writes whole
// values back through the store (which queues the SQL and replicates them).

import { now } from '../../shared/clock';
import { newId } from '../../shared/db/ids';
import { PALETTE } from '../../shared/palette';
import {
  BUILTIN_APPS,
  BUILTIN_CATEGORIES,
  DISTRACTION,
  PERMANENT_CATEGORIES,
  SUPPORT,
  SUPPORT_CATEGORY,
  browserName,
  defaultIcon,
} from './builtins';
import { findApp, nameKey, readAliases, readApps, readCategories } from './classify';
import { focusTexts } from './texts';
import type { AppDraft, FlowEntry, FocusApp, FocusCategory, FocusHost } from './types';

const categoryName = (categories: readonly FocusCategory[], id: string) =>
  categories.find((c) => c.id === id)?.name ?? focusTexts.otherCategory;

/**
 * Adds or replaces an app; answers the stored app, or null for a blank name. Renaming an
 * app makes its old name an alias, so the flow already recorded under it follows along.
 */
export function saveApp(host: FocusHost, draft: AppDraft): FocusApp | null {
  const name = draft.name.trim();
  if (!name) return null;
  const settings = host.settings();
  const apps = readApps(settings);
  const index = draft.id ? apps.findIndex((a) => a.id === draft.id) : -1;
  const old = index >= 0 ? apps[index]! : null;
  const app: FocusApp = {
    id: old?.id ?? newId(),
    name,
    categoryId: draft.categoryId,
    icon: draft.icon || defaultIcon(draft.categoryId),
    exe: draft.exe,
    title: draft.title,
  };
  host.setSetting('focus.apps', old ? apps.map((a, i) => (i === index ? app : a)) : [...apps, app]);
  if (old && nameKey(old.name) !== nameKey(name)) setAlias(host, old.name, name);

  const category = categoryName(readCategories(settings), app.categoryId);
  if (!old) {
    host.showToast(focusTexts.appAdded(name, category));
  } else if (old.categoryId !== app.categoryId) {
    host.showToast(focusTexts.appRecategorised(name, category), 'info', {
      label: focusTexts.applyToPast,
      run: () => void applyCategoryToPast(host, app.id, app.categoryId),
    });
  }
  return app;
}

/**
 * Drops an app from the list and answers it (null when unknown). The history keeps its
 * rows; the flow report tells the user with `focusTexts.appRemoved`.
 */
export function removeApp(host: FocusHost, id: string): FocusApp | null {
  const apps = readApps(host.settings());
  const app = apps.find((a) => a.id === id);
  if (!app) return null;
  host.setSetting(
    'focus.apps',
    apps.filter((a) => a !== app),
  );
  return app;
}

/** The colour of a new category: the first palette colour no category wears yet. */
function freeCategoryColor(categories: readonly FocusCategory[]): string {
  const used = new Set(categories.map((c) => c.color.toLowerCase()));
  return PALETTE.find((c) => !used.has(c)) ?? PALETTE[6];
}

export function addCategory(host: FocusHost, name: string): FocusCategory | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  const categories = readCategories(host.settings());
  const category: FocusCategory = { id: newId(), name: trimmed, color: freeCategoryColor(categories) };
  host.setSetting('focus.categories', [...categories, category]);
  return category;
}

/** Renames and/or recolours a category; a blank name keeps the old one. */
export function editCategory(host: FocusHost, id: string, patch: { name?: string; color?: string }): void {
  const categories = readCategories(host.settings());
  const old = categories.find((c) => c.id === id);
  if (!old) return;
  const name = patch.name?.trim() || old.name;
  const color = patch.color || old.color;
  if (name === old.name && color === old.color) return;
  host.setSetting(
    'focus.categories',
    categories.map((c) => (c === old ? { ...c, name, color } : c)),
  );
}

/** Why a category cannot be deleted, or null when it can. */
export function categoryLock(categoryId: string, apps: readonly FocusApp[]): 'permanent' | 'has-apps' | null {
  if (PERMANENT_CATEGORIES.has(categoryId)) return 'permanent';
  if (apps.some((a) => a.categoryId === categoryId)) return 'has-apps';
  return null;
}

/** Deletes a category; refused (false) for Design, Distração and any category with apps. */
export function deleteCategory(host: FocusHost, id: string): boolean {
  const settings = host.settings();
  const categories = readCategories(settings);
  if (!categories.some((c) => c.id === id) || categoryLock(id, readApps(settings))) return false;
  host.setSetting(
    'focus.categories',
    categories.filter((c) => c.id !== id),
  );
  return true;
}

/**
 * Re-files everything an app already recorded under a category. The revision is written
 * once the rows are updated, so a task report that reloads on it reads the new categories.
 */
export async function applyCategoryToPast(host: FocusHost, appId: string, categoryId: string): Promise<void> {
  await host.db.queueWrite(async () => {
    await host.db.exec('UPDATE window_events SET category = $1 WHERE app_id = $2', [categoryId, appId]);
    await host.db.exec('UPDATE time_segments SET category = $1 WHERE app_id = $2', [categoryId, appId]);
  });
  host.setSetting('focus.revision', now());
  host.showToast(focusTexts.appliedToPast);
}

/**
 * From now on, what arrives named `from` goes by `to`. The alias leaving `to` is dropped,
 * so no chain can loop; an empty `to`, or one that is the same name, undoes `from`'s alias.
 */
export function setAlias(host: FocusHost, from: string, to: string): void {
  const source = from.trim();
  if (!source) return;
  const target = to.trim();
  const aliases = { ...readAliases(host.settings()) };
  const fromKey = nameKey(source);
  if (target) delete aliases[nameKey(target)];
  if (!target || nameKey(target) === fromKey) delete aliases[fromKey];
  else aliases[fromKey] = { from: source, to: target };
  host.setSetting('flow.aliases', aliases);
}

/** "Desfazer": names arriving as `from` keep their own name again. */
export function removeAlias(host: FocusHost, from: string): void {
  const aliases = { ...readAliases(host.settings()) };
  const key = nameKey(from);
  if (!Object.prototype.hasOwnProperty.call(aliases, key)) return;
  delete aliases[key];
  host.setSetting('flow.aliases', aliases);
}

/** Renames a flow entry: its app when it has one, else the names it arrives under. */
export function renameEntry(host: FocusHost, entry: Pick<FlowEntry, 'label' | 'raw' | 'appId'>, newName: string): void {
  const name = newName.trim();
  if (!name || name === entry.label) return;
  const app = entry.appId ? readApps(host.settings()).find((a) => a.id === entry.appId) : undefined;
  if (app) {
    saveApp(host, { ...app, name });
    return;
  }
  setAlias(host, entry.raw, name);
  if (nameKey(entry.label) !== nameKey(entry.raw)) setAlias(host, entry.label, name);
}

/**
 * The editor's draft for adding a flow entry as an app. A browser's executable would claim
 * every site in it, so a site enters by its name alone.
 */
export function draftFromEntry(
  entry: Pick<FlowEntry, 'label' | 'exe'>,
  categories: readonly FocusCategory[],
): AppDraft {
  const exe = entry.exe && entry.exe !== '?' && !browserName(entry.exe) ? entry.exe : '';
  return { name: entry.label, categoryId: categories[0]?.id ?? '', exe, title: '' };
}

export function emptyDraft(categories: readonly FocusCategory[]): AppDraft {
  return { name: '', categoryId: categories[0]?.id ?? '', exe: '', title: '' };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

/** The two lists as they follow from the legacy `flow.rules` value (or the built-ins). */
export function derivedLists(rules: unknown): { categories: FocusCategory[]; apps: FocusApp[] } {
  const categories = BUILTIN_CATEGORIES.map((c) => ({ ...c }));
  const apps = BUILTIN_APPS.map((a) => ({ ...a }));
  if (!isObject(rules)) return { categories, apps };
  for (const rule of Object.values(rules)) {
    if (!isObject(rule) || typeof rule.label !== 'string' || !rule.label.trim()) continue;
    const label = rule.label.trim();
    const app = findApp(apps, null, null, label);
    if (app) {
      if (rule.category === DISTRACTION) app.categoryId = DISTRACTION;
      continue;
    }
    const categoryId = rule.category === SUPPORT ? SUPPORT : DISTRACTION;
    if (categoryId === SUPPORT && !categories.some((c) => c.id === SUPPORT)) {
      categories.splice(Math.max(0, categories.length - 1), 0, { ...SUPPORT_CATEGORY });
    }
    apps.push({ id: newId(), name: label, categoryId, icon: defaultIcon(categoryId), exe: '', title: '' });
  }
  return { categories, apps };
}

/**
 * Writes `focus.categories` and `focus.apps` once, when `focus.apps` is not a list yet.
 * Their change-log time is set to 1: a value any other computer wrote wins over this
 * default when they meet. Memory changes at once; the promise settles once the clocks are
 * set. Answers whether anything was derived.
 */
export async function deriveFocusSettings(host: FocusHost): Promise<boolean> {
  const settings = host.settings();
  if (Array.isArray(settings['focus.apps'])) return false;
  const { categories, apps } = derivedLists(settings['flow.rules']);
  host.setSetting('focus.categories', categories);
  host.setSetting('focus.apps', apps);
  // Queued behind the two upserts the store just queued, so their clocks exist by then.
  await host.db.queueWrite(() =>
    host.db.exec("UPDATE sync_clock SET ts = 1 WHERE tbl = 'settings' AND id IN ('focus.categories', 'focus.apps')"),
  );
  return true;
}
