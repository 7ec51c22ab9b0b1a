// The title of a linked page, as a link shows it once known: fetched by the native side,
// without the site's own name, cached in `link_titles` so that a link does not fetch its page
// again. A title that only names the site ("Google Docs", "Untitled") is no title.

import { invoke, isDesktop } from './bridge';
import { now } from './clock';
import { dataLayer } from './db';
import { linkService, stripTitleSuffix } from './link-services';

/** An empty answer is asked again after a day: the page may have got a title since. */
export const EMPTY_TITLE_RETRY_MS = 24 * 60 * 60 * 1000;

const GENERIC = new Set([
  'google docs',
  'google sheets',
  'google slides',
  'google drive',
  'canva',
  'figma',
  'youtube',
  'pinterest',
  'untitled',
  'sem título',
]);

export interface LinkTitleDeps {
  isDesktop(): boolean;
  fetchTitle(url: string): Promise<string | null>;
  query<T>(sql: string, params?: readonly unknown[]): Promise<T[]>;
  exec(sql: string, params?: readonly unknown[]): Promise<void>;
  queueWrite(job: () => Promise<unknown>): Promise<boolean>;
}

/** A page title without the service's suffix; "" when it says nothing of the page. */
export function cleanTitle(url: string, title: string | null): string {
  const clean = stripTitleSuffix(linkService(url).id, title ?? '').trim();
  return GENERIC.has(clean.toLowerCase()) ? '' : clean;
}

export function createLinkTitles(deps: LinkTitleDeps) {
  // One lookup per address for the window's life: two links to one page wait for one fetch.
  const pending = new Map<string, Promise<string>>();

  const lookUp = async (url: string): Promise<string> => {
    const [cached] = await deps.query<{ title: string | null; fetched_at: number }>(
      'SELECT title, fetched_at FROM link_titles WHERE url = $1',
      [url],
    );
    if (cached && (cached.title || now() - cached.fetched_at < EMPTY_TITLE_RETRY_MS)) return cached.title ?? '';
    const title = cleanTitle(url, await deps.fetchTitle(url).catch(() => null));
    const at = now();
    void deps.queueWrite(() =>
      deps.exec('INSERT OR REPLACE INTO link_titles (url, title, fetched_at) VALUES ($1, $2, $3)', [
        url,
        title || null,
        at,
      ]),
    );
    return title;
  };

  return {
    /** The page's title, "" when there is none (or outside the desktop app). Never fails. */
    linkTitle(url: string): Promise<string> {
      if (!deps.isDesktop()) return Promise.resolve('');
      let p = pending.get(url);
      if (!p) {
        p = lookUp(url).catch((e: unknown) => {
          console.error('link_titles:', e);
          return '';
        });
        pending.set(url, p);
      }
      return p;
    },
  };
}

/** This document's lookups. */
export const { linkTitle } = createLinkTitles({
  isDesktop,
  fetchTitle: (url) => invoke('link_title', { url }),
  query: dataLayer.query,
  exec: dataLayer.exec,
  queueWrite: dataLayer.queueWrite,
});
