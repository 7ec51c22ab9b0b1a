// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { SyncState } from '../../shared/bridge-names';
import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { createSyncClient, OFF_STATE, type SyncPort } from './engine';
import { syncViews } from './views';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  setClock();
});

const NOW = 1_750_000_000_000;

async function mount(state: SyncState) {
  let push: (s: SyncState) => void = () => undefined;
  const port: SyncPort = {
    init: vi.fn(async () => state),
    accountChanged: vi.fn(async () => state),
    syncNow: vi.fn(async () => undefined),
    choose: vi.fn(async () => undefined),
    deviceName: vi.fn(async () => 'Notebook'),
    setDeviceName: vi.fn(async () => undefined),
    quitPass: vi.fn(async () => true),
    flushDone: vi.fn(async () => undefined),
    onState: (h) => ((push = h), () => undefined),
    onChanged: () => () => undefined,
    onFlush: () => () => undefined,
  };
  const client = createSyncClient({
    port,
    deviceId: async () => 'dev-aaaaaaaa',
    flushEditors: () => undefined,
    reload: {
      main: async () => undefined,
      notebook: async () => undefined,
      recordings: async () => undefined,
      todos: async () => undefined,
      calendar: async () => undefined,
    },
  });
  const openSettings = vi.fn();
  const reconnect = vi.fn();
  const { SyncIndicator, FirstSyncPrompt, SyncSection } = syncViews(client, openSettings, reconnect);
  await client.start();
  view = render(
    <>
      <SyncIndicator />
      <SyncSection />
      <FirstSyncPrompt />
    </>,
  );
  await settle();
  return { view, port, push: (s: SyncState) => settle(() => push(s)), openSettings, reconnect };
}

const base: SyncState = { ...OFF_STATE, configured: true, status: 'idle' };

describe('replication on screen', () => {
  it.each([
    {
      case: 'idle with changes waiting',
      state: { ...base, lastSync: NOW - 5 * 60_000, pending: 3, pendingFiles: 1 },
      title: 'Sincronizado',
      lines: ['Última sincronização há 5 min.', '3 alterações e 1 arquivo esperando para subir.'],
      indicator: 'há 5 min',
    },
    {
      case: 'offline',
      state: { ...base, status: 'offline' as const, lastSync: NOW - 60_000, pending: 1 },
      title: 'Offline',
      lines: [
        'Sem conexão com o Google Drive. As alterações ficam guardadas aqui e sobem quando a internet voltar.',
        '1 alteração esperando para subir.',
      ],
      indicator: 'Offline',
    },
    {
      case: 'syncing without a step yet',
      state: { ...base, status: 'syncing' as const, pending: 4 },
      title: 'Sincronizando…',
      lines: ['Conectando ao Drive'],
      indicator: 'Sincronizando…',
    },
    {
      case: 'an error without text',
      state: { ...base, status: 'error' as const },
      title: 'Erro na sincronização',
      lines: ['Algo deu errado. O Nuvra tenta de novo em alguns minutos.'],
      indicator: 'Erro na sincronização',
    },
  ])('$case', async ({ state, title, lines, indicator }) => {
    setClock(() => NOW);
    const { view } = await mount(state);
    expect(view.get('#settings-sync-status').textContent).toBe(title);
    expect(view.texts('[data-sync="status"] .settings-row-hint')).toEqual(lines);
    expect(view.get('.sync-indicator-label').textContent).toBe(indicator);
    expect(view.get<HTMLButtonElement>('[data-sync="now"]').disabled).toBe(state.status === 'syncing');
  });

  it('offers to connect again when access expired, instead of a pass', async () => {
    const { view, reconnect } = await mount({ ...base, status: 'auth', pending: 2 });
    expect(view.texts('[data-sync="status"] .settings-row-hint')).toEqual([
      'O acesso ao Google Drive expirou ou foi removido. Conecte a conta de novo nas Configurações.',
      '2 alterações esperando para subir.',
    ]);
    expect(view.query('[data-sync="now"]')).toBeNull();
    click(view.byText('button', 'Conectar de novo'));
    expect(reconnect).toHaveBeenCalledTimes(1);
  });

  it('shows nothing while off, and asks the first-sync question when the engine waits for it', async () => {
    const { view, port, push } = await mount(OFF_STATE);
    expect(view.query('.sync-indicator')).toBeNull();
    expect(view.query('#settings-sync-status')).toBeNull();

    await push({ ...base, status: 'choice', choice: ['Escritório', 'Casa'] });
    expect(view.get('.dialog-title').textContent).toBe('Primeira sincronização');
    expect(view.get('.sync-first .dialog-text').textContent).toBe(
      'Este PC já tem dados, e o Google Drive também (de Escritório, Casa). Como você quer começar? Antes de qualquer coisa, o Nuvra faz um backup deste PC.',
    );
    expect(view.query('[data-sync="now"]')).toBeNull();
    expect(view.get('[data-sync-choose]').textContent).toBe('Juntar e sincronizar');
    click(view.get('[data-sync-mode="local"] input'));
    await settle();
    const button = view.get('[data-sync-choose]');
    expect([button.textContent, button.className]).toEqual(['Usar os deste PC', 'button is-danger']);
    click(button);
    await settle();
    expect(port.choose).toHaveBeenCalledWith('local');
    expect(view.query('.sync-first')).toBeNull();
  });
});
