import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from './clock';
import { createLinkTitles, EMPTY_TITLE_RETRY_MS } from './link-titles';
import { pinClock, storeOnDb, type TestStore } from '../test/store-for-tests';

let t: TestStore;
let clock: ReturnType<typeof pinClock>;
let fetched: string[];
let pages: Record<string, string | null | Error>;

function titles(desktop = true) {
  return createLinkTitles({
    isDesktop: () => desktop,
    fetchTitle: async (url) => {
      fetched.push(url);
      const page = pages[url];
      if (page instanceof Error) throw page;
      return page ?? null;
    },
    query: t.data.query,
    exec: t.data.exec,
    queueWrite: t.data.queueWrite,
  });
}
const cache = () => t.rows('SELECT url, title, fetched_at FROM link_titles ORDER BY url');

beforeEach(async () => {
  clock = pinClock();
  t = await storeOnDb();
  fetched = [];
  pages = {};
});
afterEach(() => setClock());

describe('link titles', () => {
  it('fetch once, lose the site’s name and keep the answer', async () => {
    const doc = 'https://docs.google.com/document/d/1';
    pages[doc] = 'Briefing Verão - Documentos Google';
    const { linkTitle } = titles();
    const [a, b] = await Promise.all([linkTitle(doc), linkTitle(doc)]);
    expect([a, b]).toEqual(['Briefing Verão', 'Briefing Verão']);
    expect(fetched).toEqual([doc]);
    await t.settle();
    expect(await cache()).toEqual([{ url: doc, title: 'Briefing Verão', fetched_at: clock.now }]);
    // Another window (a new lookup) reads the cache instead of the page.
    expect(await titles().linkTitle(doc)).toBe('Briefing Verão');
    expect(fetched).toEqual([doc]);
  });

  it.each([
    ['a title that only names the site', 'https://www.figma.com/file/x', 'Figma'],
    ['an untitled page', 'https://exemplo.com/a', 'Untitled'],
    ['a page that has none', 'https://exemplo.com/b', null],
    ['a failed fetch', 'https://exemplo.com/c', new Error('sem rede')],
  ])('count %s as no title, asked again only after a day', async (_, url, page) => {
    pages[url] = page;
    expect(await titles().linkTitle(url)).toBe('');
    await t.settle();
    expect(await cache()).toEqual([{ url, title: null, fetched_at: clock.now }]);
    clock.advance(EMPTY_TITLE_RETRY_MS - 1);
    expect(await titles().linkTitle(url)).toBe('');
    expect(fetched).toEqual([url]);
    clock.advance(1);
    pages[url] = 'Agora com título';
    expect(await titles().linkTitle(url)).toBe('Agora com título');
    expect(fetched).toEqual([url, url]);
  });

  it('are none outside the desktop app', async () => {
    pages['https://x.com/a'] = 'Post';
    expect(await titles(false).linkTitle('https://x.com/a')).toBe('');
    expect(fetched).toEqual([]);
  });
});
