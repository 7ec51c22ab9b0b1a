import { afterEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { buildConfig, classify, readAliases, readApps, readCategories, resolveAlias } from './classify';
import {
  addCategory,
  deleteCategory,
  deriveFocusSettings,
  draftFromEntry,
  editCategory,
  removeAlias,
  removeApp,
  renameEntry,
  saveApp,
  setAlias,
} from './config';
import { testHost, type TestHost } from '../../test/focus-host';

afterEach(() => setClock());

const app = (host: TestHost, id: string) => readApps(host.settings()).find((a) => a.id === id);
const labelOf = (host: TestHost, exe: string, title: string | null = null) =>
  classify(null, { exe, title, isSelf: false }, buildConfig(host.settings(), host.programs())).label;

describe('saveApp', () => {
  it('adds a new app with its category icon and announces it', async () => {
    const host = await testHost();
    const saved = saveApp(host, { name: '  Lightroom ', categoryId: 'design', exe: 'Lightroom.exe', title: '' });
    expect(saved).toMatchObject({ name: 'Lightroom', categoryId: 'design', icon: 'palette', exe: 'Lightroom.exe' });
    expect(saved!.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(readApps(host.settings()).at(-1)).toEqual(saved);
    expect(readApps(host.settings())).toHaveLength(18);
    expect(host.toasts).toEqual([
      { text: '“Lightroom” entrou nos apps de foco (Design)', tone: undefined, action: undefined },
    ]);
    expect(labelOf(host, 'lightroom.exe')).toBe('Lightroom');
  });

  it('refuses a blank name and writes nothing', async () => {
    const host = await testHost();
    expect(saveApp(host, { name: '   ', categoryId: 'design', exe: 'x.exe', title: '' })).toBeNull();
    expect(host.settings()).toEqual({});
    expect(host.toasts).toEqual([]);
  });

  it('moving an app to another category offers to apply it to past sessions, which re-files the rows', async () => {
    const host = await testHost();
    setClock(() => 1_700_000_000_000);
    await host.data.exec(
      `INSERT INTO window_events (id, session_id, exe, label, category, app_id, started_at, ended_at) VALUES
        ('w1', 's1', 'WhatsApp.exe', 'WhatsApp', 'comms', 'fa-whatsapp', 1, 2),
        ('w2', 's1', 'Zoom.exe', 'Zoom', 'comms', 'fa-zoom', 2, 3)`,
    );
    await host.data.exec(
      `INSERT INTO time_segments (id, session_id, task_id, kind, category, app_id, started_at, ended_at) VALUES
        ('g1', 's1', 't1', 'support', 'comms', 'fa-whatsapp', 1, 2)`,
    );

    saveApp(host, { ...app(host, 'fa-whatsapp')!, categoryId: 'distraction' });
    expect(app(host, 'fa-whatsapp')!.categoryId).toBe('distraction');
    const [toast] = host.toasts;
    expect(toast!.text).toBe('“WhatsApp” agora é Distração, daqui em diante.');
    expect(toast!.action!.label).toBe('Aplicar também às sessões anteriores');

    toast!.action!.run();
    await host.data.whenWritesDone();
    await new Promise((r) => setTimeout(r, 0));
    const categories = await host.data.query<{ id: string; category: string }>(
      'SELECT id, category FROM window_events UNION ALL SELECT id, category FROM time_segments ORDER BY id',
    );
    expect(categories).toEqual([
      { id: 'g1', category: 'distraction' },
      { id: 'w1', category: 'distraction' },
      { id: 'w2', category: 'comms' },
    ]);
    expect(host.settings()['focus.revision']).toBe(1_700_000_000_000);
    expect(host.toasts.at(-1)!.text).toBe('Categoria aplicada também às sessões anteriores');
  });

  it('a category that no longer exists is named "outra categoria"', async () => {
    const host = await testHost();
    saveApp(host, { ...app(host, 'fa-zoom')!, categoryId: 'gone' });
    expect(host.toasts[0]!.text).toBe('“Zoom” agora é outra categoria, daqui em diante.');
  });

  it('renaming keeps the id and makes the old name an alias; saving unchanged says nothing', async () => {
    const host = await testHost();
    saveApp(host, { ...app(host, 'fa-ps')!, name: 'Photoshop 2025' });
    expect(app(host, 'fa-ps')!.name).toBe('Photoshop 2025');
    expect(readAliases(host.settings())).toEqual({ photoshop: { from: 'Photoshop', to: 'Photoshop 2025' } });
    // The flow already recorded as "Photoshop" reads under the new name.
    expect(resolveAlias('Photoshop', readAliases(host.settings()))).toBe('Photoshop 2025');
    expect(labelOf(host, 'Photoshop.exe')).toBe('Photoshop 2025');

    saveApp(host, { ...app(host, 'fa-ps')!, name: 'PHOTOSHOP 2025' });
    expect(Object.keys(readAliases(host.settings()))).toEqual(['photoshop']);
    expect(host.toasts).toEqual([]);
  });
});

describe('removeApp', () => {
  it('drops the app and answers it; an unknown id changes nothing', async () => {
    const host = await testHost();
    expect(removeApp(host, 'fa-gmail')?.name).toBe('Gmail');
    expect(readApps(host.settings()).map((a) => a.id)).not.toContain('fa-gmail');
    const before = host.settings();
    expect(removeApp(host, 'fa-gmail')).toBeNull();
    expect(host.settings()).toBe(before);
  });
});

describe('categories', () => {
  it('new categories take the first free palette colour, then the seventh', async () => {
    const host = await testHost();
    const colours = ['Áudio', 'Planilhas', '3D', 'Vídeo', 'Fotos'].map((n) => addCategory(host, n)!.color);
    expect(colours).toEqual(['#f2684a', '#4cb877', '#6e6ade', '#8b8d98', '#6e6ade']);
    expect(addCategory(host, '  ')).toBeNull();
    expect(
      readCategories(host.settings())
        .map((c) => c.name)
        .slice(-2),
    ).toEqual(['Vídeo', 'Fotos']);
  });

  it.each([
    ['design', false],
    ['distraction', false],
    ['ai', false], // "IA" still holds ChatGPT and Claude
    ['unknown', false],
    ['empty', true],
  ])('deleting %s: %s', async (id, allowed) => {
    const host = await testHost({
      settings: { 'focus.categories': [...readCategories({}), { id: 'empty', name: 'Vazia', color: '#8b8d98' }] },
    });
    expect(deleteCategory(host, id)).toBe(allowed);
    expect(readCategories(host.settings()).some((c) => c.id === id)).toBe(!allowed && id !== 'unknown');
  });

  it('deleting "IA" works once its apps moved elsewhere', async () => {
    const host = await testHost();
    for (const id of ['fa-chatgpt', 'fa-claude']) saveApp(host, { ...app(host, id)!, categoryId: 'docs' });
    expect(deleteCategory(host, 'ai')).toBe(true);
  });

  it('edits name and colour; a blank name keeps the old one', async () => {
    const host = await testHost();
    editCategory(host, 'refs', { name: '  Inspiração ' });
    editCategory(host, 'refs', { name: ' ', color: '#3b9eff' });
    expect(readCategories(host.settings()).find((c) => c.id === 'refs')).toEqual({
      id: 'refs',
      name: 'Inspiração',
      color: '#3b9eff',
    });
  });
});

describe('aliases', () => {
  type Step = ['set' | 'remove', string, string?];
  it.each<{ name: string; steps: Step[]; expected: Record<string, string> }>([
    {
      name: 'stores the trimmed names under the name key',
      steps: [['set', ' Quadro ', ' Kanban ']],
      expected: { quadro: 'Quadro→Kanban' },
    },
    {
      name: 'pointing back drops the alias it would loop with',
      steps: [
        ['set', 'a', 'b'],
        ['set', 'b', 'a'],
      ],
      expected: { b: 'b→a' },
    },
    {
      name: 'a blank target undoes',
      steps: [
        ['set', 'a', 'b'],
        ['set', 'a', '  '],
      ],
      expected: {},
    },
    {
      name: 'the same name undoes',
      steps: [
        ['set', 'Trello', 'Quadros'],
        ['set', 'Trello', 'TRELLO'],
      ],
      expected: {},
    },
    {
      name: 'removing by name',
      steps: [
        ['set', 'Ação', 'Acting'],
        ['set', 'x', 'y'],
        ['remove', 'acao'],
      ],
      expected: { x: 'x→y' },
    },
  ])('$name', async ({ steps, expected }) => {
    const host = await testHost();
    for (const [op, a, b] of steps) {
      if (op === 'set') setAlias(host, a, b!);
      else removeAlias(host, a);
    }
    const aliases = readAliases(host.settings());
    expect(Object.fromEntries(Object.entries(aliases).map(([k, v]) => [k, `${v.from}→${v.to}`]))).toEqual(expected);
  });

  it('a chain built one rename at a time never loops', async () => {
    const host = await testHost();
    setAlias(host, 'a', 'b');
    setAlias(host, 'b', 'c');
    setAlias(host, 'c', 'a');
    const aliases = readAliases(host.settings());
    expect(aliases).not.toHaveProperty('a');
    expect(['a', 'b', 'c'].map((n) => resolveAlias(n, aliases))).toEqual(['a', 'a', 'a']);
  });
});

describe('renameEntry', () => {
  it('renames the app of an entry that has one', async () => {
    const host = await testHost();
    renameEntry(host, { label: 'Canva', raw: 'Canva', appId: 'fa-canva' }, 'Canva Pro');
    expect(app(host, 'fa-canva')!.name).toBe('Canva Pro');
    expect(readAliases(host.settings())).toEqual({ canva: { from: 'Canva', to: 'Canva Pro' } });
  });

  it('aliases the raw label and, when it differs, the resolved one', async () => {
    const host = await testHost();
    setAlias(host, 'Quadro', 'Board');
    renameEntry(host, { label: 'Board', raw: 'Quadro', appId: null }, 'Kanban');
    const aliases = readAliases(host.settings());
    expect(Object.keys(aliases).sort()).toEqual(['board', 'quadro']);
    expect(resolveAlias('Quadro', aliases)).toBe('Kanban');
    expect(resolveAlias('Board', aliases)).toBe('Kanban');
  });

  it.each([' ', 'Board'])('ignores %j (blank or unchanged)', async (name) => {
    const host = await testHost();
    renameEntry(host, { label: 'Board', raw: 'Quadro', appId: null }, name);
    expect(host.settings()).toEqual({});
  });
});

describe('draftFromEntry', () => {
  const categories = readCategories({});
  it.each([
    ['Lightroom.exe', 'Lightroom.exe'],
    ['chrome.exe', ''],
    ['firefox-esr', ''],
    ['?', ''],
    ['krita', 'krita'],
  ])('exe %j → %j', (exe, expected) => {
    expect(draftFromEntry({ label: 'Algo', exe }, categories)).toEqual({
      name: 'Algo',
      categoryId: 'design',
      exe: expected,
      title: '',
    });
  });
});

describe('deriveFocusSettings', () => {
  type Clock = { id: string; col: string; ts: number };
  const clocks = (host: TestHost) =>
    host.data.query<Clock>(
      "SELECT id, col, ts FROM sync_clock WHERE tbl = 'settings' AND id LIKE 'focus.%' ORDER BY id, col",
    );

  it('builds both lists from the legacy rules and dates them 1 so any other computer wins', async () => {
    const host = await testHost({
      settings: {
        'focus.apps': null, // present but not a list: the update trigger dates the value column too
        'flow.rules': {
          canva: { label: 'Canva', category: 'distraction' },
          photoshop: { label: 'photoshop', category: 'support' },
          youtube: { label: 'YouTube', category: 'distraction' },
          slack: { label: 'Slack', category: 'support' },
          notion: { label: 'Notion', category: 'support' },
          blank: { label: '  ', category: 'support' },
          broken: 'x',
        },
      },
    });
    expect(await deriveFocusSettings(host)).toBe(true);

    const categories = readCategories(host.settings());
    expect(categories.map((c) => c.id)).toEqual(['design', 'docs', 'ai', 'refs', 'comms', 'support', 'distraction']);
    expect(categories[5]).toEqual({ id: 'support', name: 'Apoio', color: '#4cb877' });
    const apps = readApps(host.settings());
    expect(apps.find((a) => a.id === 'fa-canva')!.categoryId).toBe('distraction');
    expect(apps.find((a) => a.id === 'fa-ps')!.categoryId).toBe('design');
    expect(apps.slice(17).map((a) => [a.name, a.categoryId, a.icon])).toEqual([
      ['YouTube', 'distraction', 'ban'],
      ['Slack', 'support', 'layers'],
      ['Notion', 'support', 'layers'],
    ]);

    const stored = await host.data.query<{ key: string; value: string }>(
      "SELECT key, value FROM settings WHERE key IN ('focus.apps', 'focus.categories') ORDER BY key",
    );
    expect(stored.map((r) => [r.key, JSON.parse(r.value)])).toEqual([
      ['focus.apps', apps],
      ['focus.categories', categories],
    ]);
    expect(await clocks(host)).toEqual([
      { id: 'focus.apps', col: '*', ts: 1 },
      { id: 'focus.apps', col: 'value', ts: 1 },
      { id: 'focus.categories', col: '*', ts: 1 },
    ]);

    // A later edit is an ordinary change with a real time again.
    addCategory(host, 'Áudio');
    await host.data.whenWritesDone();
    const after = await clocks(host);
    expect(after.find((c) => c.id === 'focus.categories' && c.col === 'value')!.ts).toBeGreaterThan(1_600_000_000_000);
  });

  it('without legacy rules writes the built-in lists', async () => {
    const host = await testHost();
    expect(await deriveFocusSettings(host)).toBe(true);
    expect(readApps(host.settings())).toHaveLength(17);
    expect(readCategories(host.settings())).toHaveLength(6);
    expect((await clocks(host)).every((c) => c.ts === 1)).toBe(true);
  });

  it('leaves an existing list alone', async () => {
    const host = await testHost({ settings: { 'focus.apps': [] } });
    expect(await deriveFocusSettings(host)).toBe(false);
    expect(host.settings()).toEqual({ 'focus.apps': [] });
  });
});
