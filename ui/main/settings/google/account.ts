// Settings › "Sincronização": the Google account's state and the connect, cancel and
// disconnect actions. The sync status and the devices come with the sync engine.
import { createStore } from 'zustand/vanilla';

import { errorMessage, errorText } from '../../../shared/errors';
import { googleAccount, type GoogleStatus } from '../../../shared/google';

export const GOOGLE_TEXTS = {
  notConfigured: 'O cliente do Google ainda não foi configurado no Nuvra (ver docs/google-cloud.md).',
  connect: 'Conectar conta Google',
  waiting: 'Conclua o login no navegador que abriu.',
  cancel: 'Cancelar',
  disconnect: 'Desconectar a conta',
  confirmDisconnect:
    'Desconectar a conta Google? Os dados continuam neste PC e no Drive; este PC só para de sincronizar.',
  disconnected: 'Conta desconectada',
  connectFailed: (message: string) => `Não foi possível conectar: ${message}`,
} as const;

export interface GoogleAccountState {
  status: GoogleStatus | null;
  connecting: boolean;
  /** Disconnecting is under way. */
  busy: boolean;
  /** The last failure, without its class prefix; null when none. */
  lastError: string | null;
  load(): Promise<void>;
  connect(): Promise<void>;
  cancelConnect(): Promise<void>;
  disconnect(): Promise<void>;
}

export interface GoogleAccountDeps {
  account: typeof googleAccount;
  toast(text: string, tone?: 'info' | 'error'): void;
}

export function createGoogleAccountStore({ account, toast }: GoogleAccountDeps) {
  return createStore<GoogleAccountState>()((set, get) => ({
    status: null,
    connecting: false,
    busy: false,
    lastError: null,
    async load() {
      try {
        set({ status: await account.status() });
      } catch (e) {
        set({ lastError: errorMessage(e) });
      }
    },
    async connect() {
      if (get().connecting) return;
      set({ connecting: true, lastError: null });
      try {
        set({ status: await account.login(), connecting: false });
      } catch (e) {
        // A cancelled sign-in (here or in the browser) ends without a word.
        const silent = errorText(e).toLowerCase().includes('cancelado');
        set({ connecting: false, lastError: silent ? null : errorMessage(e) });
        if (!silent) toast(GOOGLE_TEXTS.connectFailed(errorMessage(e)), 'error');
      }
    },
    async cancelConnect() {
      await account.cancel().catch(() => undefined);
    },
    async disconnect() {
      if (get().busy) return;
      set({ busy: true });
      // Signing out never fails for the user: the token is forgotten here either way.
      await account.logout().catch(() => undefined);
      const status = await account.status().catch(() => get().status);
      set({
        busy: false,
        lastError: null,
        status: status && { ...status, connected: false, email: null, name: null },
      });
      toast(GOOGLE_TEXTS.disconnected);
    },
  }));
}
