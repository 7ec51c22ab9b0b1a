import { describe, expect, it } from 'vitest';

import { createGoogleAccountStore, GOOGLE_TEXTS } from './account';

const ANA = { configured: true, connected: true, email: 'ana@example.com', name: 'Ana' };
const NOBODY = { configured: true, connected: false, email: null, name: null };

/** An account whose commands answer from a script; records the calls and the toasts. */
function setup(script: { login?: () => Promise<typeof ANA>; logout?: () => Promise<null>; status?: typeof ANA }) {
  const calls: string[] = [];
  const toasts: Array<[string, string | undefined]> = [];
  let stored = script.status ?? NOBODY;
  const store = createGoogleAccountStore({
    account: {
      status: async () => (calls.push('status'), stored),
      login: async () => {
        calls.push('login');
        const s = await (script.login ?? (async () => ANA))();
        stored = s;
        return s;
      },
      cancel: async () => (calls.push('cancel'), null),
      logout: async () => {
        calls.push('logout');
        stored = NOBODY;
        return (script.logout ?? (async () => null))();
      },
    },
    toast: (text, tone) => toasts.push([text, tone]),
  });
  return { store, calls, toasts };
}

describe('the Google account in Settings', () => {
  it('connects and shows the account; disconnecting forgets it and says so', async () => {
    const { store, calls, toasts } = setup({});
    await store.getState().load();
    expect(store.getState().status).toEqual(NOBODY);
    const pending = store.getState().connect();
    expect(store.getState().connecting).toBe(true);
    await pending;
    expect(store.getState()).toMatchObject({ connecting: false, status: ANA, lastError: null });
    await store.getState().disconnect();
    expect(store.getState().status).toEqual(NOBODY);
    expect(calls).toEqual(['status', 'login', 'logout', 'status']);
    expect(toasts).toEqual([[GOOGLE_TEXTS.disconnected, undefined]]);
  });

  it.each([
    ['cancelled here', 'Login cancelado.', null, []],
    ['refused in the browser', 'Login cancelado.', null, []],
    [
      'offline',
      'OFFLINE: Could not resolve host',
      'Could not resolve host',
      [['Não foi possível conectar: Could not resolve host', 'error']],
    ],
    [
      'keychain missing',
      'Não foi possível guardar o login no chaveiro do sistema.',
      'Não foi possível guardar o login no chaveiro do sistema.',
      [['Não foi possível conectar: Não foi possível guardar o login no chaveiro do sistema.', 'error']],
    ],
  ])('a sign-in that ends %s keeps the account as it was', async (_what, error, lastError, toasts) => {
    const s = setup({ login: () => Promise.reject(error) });
    await s.store.getState().load();
    await s.store.getState().connect();
    expect(s.store.getState()).toMatchObject({ connecting: false, lastError, status: NOBODY });
    expect(s.toasts).toEqual(toasts);
  });

  it('disconnects even when the revocation fails', async () => {
    const { store, toasts } = setup({ status: ANA, logout: () => Promise.reject('OFFLINE: sem rede') });
    await store.getState().load();
    await store.getState().disconnect();
    expect(store.getState().status?.connected).toBe(false);
    expect(toasts).toEqual([[GOOGLE_TEXTS.disconnected, undefined]]);
  });
});
