// @vitest-environment jsdom
import { act, useSyncExternalStore } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';

import { readApps } from './classify';
import type { TestToast } from '../../test/focus-host';
import { TimerFocusSettings } from './TimerFocusSettings';
import type { FlowRow, FocusHost } from './types';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A host in memory: settings that notify, toasts recorded, flow rows served to reads. */
function memoryHost(initial: Record<string, unknown> = {}, rows: FlowRow[] = []) {
  let settings = initial;
  const listeners = new Set<() => void>();
  const toasts: TestToast[] = [];
  const host: FocusHost = {
    settings: () => settings,
    setSetting(key, value) {
      settings = { ...settings, [key]: value };
      listeners.forEach((l) => l());
    },
    showToast: (text, tone, action) => void toasts.push({ text, tone, action }),
    tasks: () => [],
    programs: () => [],
    setPieceProgram: () => undefined,
    db: {
      query: async <T,>(sql: string) => (sql.includes('window_events') ? rows : []) as T[],
      exec: async () => undefined,
      queueWrite: async (job) => (await job(), true),
      whenWritesDone: async () => undefined,
    },
  };
  const subscribe = (l: () => void) => {
    listeners.add(l);
    return () => listeners.delete(l);
  };
  return { host, toasts, subscribe };
}

let root: Root | null = null;
let container: HTMLElement;

async function mount(initial: Record<string, unknown> = {}, { rows = [] as FlowRow[], waylandOnly = false } = {}) {
  const memory = memoryHost(initial, rows);
  function Harness() {
    const settings = useSyncExternalStore(memory.subscribe, memory.host.settings);
    return <TimerFocusSettings host={memory.host} settings={settings} waylandOnly={waylandOnly} />;
  }
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root!.render(<Harness />));
  return memory;
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

/** The element's text as read on screen: its pieces of text joined by single spaces. */
function text(el: Element | null | undefined): string {
  if (!el) return '';
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const pieces: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) pieces.push(node.textContent ?? '');
  return pieces
    .map((p) => p.trim())
    .filter(Boolean)
    .join(' ');
}
const byText = (selector: string, wanted: string) =>
  [...document.querySelectorAll<HTMLElement>(selector)].find((el) => text(el) === wanted) ?? null;
const category = (name: string) =>
  [...container.querySelectorAll<HTMLElement>('.focus-category')].find(
    (el) => el.querySelector<HTMLInputElement>('.focus-category-name')!.value === name,
  )!;
const click = (el: Element | null) => act(async () => void (el as HTMLElement).click());

async function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('Apps de foco', () => {
  it('shows each category with its count, its rule and whether it can be deleted', async () => {
    await mount({
      'focus.categories': [
        { id: 'design', name: 'Design', color: '#a374e0' },
        { id: 'ai', name: 'IA', color: '#12a594' },
        { id: 'audio', name: 'Áudio', color: '#f2684a' },
        { id: 'distraction', name: 'Distração', color: '#e5484d' },
      ],
      'focus.apps': [
        { id: 'fa-ps', name: 'Photoshop', categoryId: 'design', icon: 'image', exe: 'Photoshop.exe', title: '' },
        { id: 'fa-canva', name: 'Canva', categoryId: 'design', icon: 'palette', exe: 'Canva.exe', title: 'canva' },
        { id: 'fa-chatgpt', name: 'ChatGPT', categoryId: 'ai', icon: 'bot', exe: '', title: '' },
      ],
    });
    const counts = [...container.querySelectorAll('.focus-category-count')].map(text);
    expect(counts).toEqual(['2 apps · define o programa da peça', '1 app', '0 apps', '0 apps · não conta como foco']);

    const deleteOf = (name: string) => category(name).querySelector<HTMLButtonElement>('.focus-category-delete button');
    expect(deleteOf('Design')).toBeNull();
    expect(deleteOf('Distração')).toBeNull();
    expect(deleteOf('IA')!.disabled).toBe(true);
    expect(category('IA').querySelector('.focus-category-delete')!.getAttribute('title')).toBe(
      'Mova os apps para outra categoria antes',
    );
    expect(deleteOf('Áudio')!.disabled).toBe(false);
    expect(category('Áudio').querySelector('.focus-category-delete')!.getAttribute('title')).toBe('Excluir categoria');

    expect([...container.querySelectorAll('.focus-app-how')].map(text)).toEqual([
      'Photoshop.exe',
      'Canva.exe · título: canva',
      'pelo nome do site',
    ]);
    expect(text(container.querySelector('[aria-labelledby="focus-apps-title"] .focus-text'))).toBe(
      'Contam como apoio à tarefa (tempo total). ' +
        'O programa escolhido na tarefa conta como "no programa". Distração não conta e aparece destacada.',
    );
  });

  it('adds an app through the editor with trimmed patterns; a blank name cannot be added', async () => {
    const { host, toasts } = await mount();
    await click(byText('button', 'Adicionar app'));
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(text(dialog.querySelector('h2'))).toBe('Adicionar aos apps de foco');
    const add = byText('button', 'Adicionar') as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    // A new draft starts in the first category, showing that category's icon as chosen.
    expect(dialog.querySelector('[role="radio"][aria-checked="true"]')!.textContent).toBe('Design');
    expect(dialog.querySelector('[aria-pressed="true"]')!.getAttribute('aria-label')).toBe('palette');

    const [name, exe, title] = [...dialog.querySelectorAll<HTMLInputElement>('input')];
    await type(name!, '  ');
    expect(add.disabled).toBe(true);
    await type(name!, 'Lightroom');
    await type(exe!, ' Lightroom.exe | lightroom ');
    await type(title!, '  ');
    await click(byText('[role="radio"]', 'Referências'));
    await click(add);

    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(readApps(host.settings()).at(-1)).toMatchObject({
      name: 'Lightroom',
      categoryId: 'refs',
      icon: 'pin',
      exe: 'Lightroom.exe | lightroom',
      title: '',
    });
    expect(toasts.map((t) => t.text)).toEqual(['“Lightroom” entrou nos apps de foco (Referências)']);
    expect(text(category('Referências'))).toContain('Lightroom');
  });

  it('asks before taking an app out', async () => {
    const { host } = await mount();
    const gmail = [...container.querySelectorAll('.focus-app')].find((row) => text(row).includes('Gmail'))!;
    await click(gmail.querySelector('[aria-label="Tirar dos apps de foco"]'));
    expect(text(document.querySelector('[role="alertdialog"] p'))).toBe(
      'Tirar “Gmail” dos apps de foco? O histórico gravado não muda.',
    );
    await click(byText('button', 'Cancelar'));
    expect(readApps(host.settings()).some((a) => a.name === 'Gmail')).toBe(true);
    await click(gmail.querySelector('[aria-label="Tirar dos apps de foco"]'));
    await click(byText('button', 'Tirar'));
    expect(readApps(host.settings()).some((a) => a.name === 'Gmail')).toBe(false);
  });

  it('offers frequent windows as chips that open the editor with the entry as draft', async () => {
    const rows: FlowRow[] = ['s1', 's2', 's3'].map((session, i) => ({
      label: 'Behance',
      exe: 'chrome.exe',
      category: '',
      app_id: '',
      session_id: session,
      task_id: 't1',
      started_at: Date.now() - (i + 1) * 3_600_000,
      ended_at: Date.now() - (i + 1) * 3_600_000 + 7 * 60_000,
    }));
    await mount({}, { rows });
    const box = container.querySelector('.focus-suggestions')!;
    expect(text(box.querySelector('p'))).toBe('Aparecem com frequência e ainda estão em "Outros" (últimos 30 dias):');
    expect(text(box.querySelector('.focus-chip'))).toBe('Behance 21min');
    await click(box.querySelector('.focus-chip'));
    const inputs = [...document.querySelectorAll<HTMLInputElement>('[role="dialog"] input')].map((i) => i.value);
    expect(inputs).toEqual(['Behance', '', '']);
  });
});

describe('Fluxo de janelas and Nomes agrupados', () => {
  it('switches the flow off and on, and says when Wayland hides the windows', async () => {
    const { host } = await mount({}, { waylandOnly: false });
    expect(container.querySelector('.focus-warning')).toBeNull();
    const toggle = container.querySelector<HTMLButtonElement>('[role="switch"]')!;
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    await click(toggle);
    expect(host.settings()['flow.enabled']).toBe(false);
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    act(() => root!.unmount());

    await mount({}, { waylandOnly: true });
    expect(text(container.querySelector('.focus-warning'))).toMatch(/^Esta sessão usa Wayland sem X11/);
  });

  it('lists grouped names only when there are some, and undoes one', async () => {
    await mount();
    expect(byText('h3', 'Nomes agrupados')).toBeNull();
    act(() => root!.unmount());

    const { host } = await mount({
      'flow.aliases': { quadro: { from: 'Quadro', to: 'Trello' }, ps: { from: 'PS', to: 'Photoshop' } },
    });
    expect([...container.querySelectorAll('.focus-alias')].map(text)).toEqual([
      'Quadro → Trello Desfazer',
      'PS → Photoshop Desfazer',
    ]);
    await click(container.querySelector('.focus-alias button'));
    expect(host.settings()['flow.aliases']).toEqual({ ps: { from: 'PS', to: 'Photoshop' } });
  });
});
