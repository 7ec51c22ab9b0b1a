// Start with the system: the switch's state and what flipping it does.
import { createStore } from 'zustand/vanilla';

import { invoke as bridgeInvoke } from '../../shared/bridge';
import { errorMessage } from '../../shared/errors';

export const AUTOSTART_HINT =
  'Ao ligar o computador, o Nuvra abre discreto: só na bandeja e na ilha, sem a janela principal.';

export interface AutostartState {
  on: boolean;
  busy: boolean;
  /** The hint under the switch: the explanation, or the error of the last attempt. */
  hint: string;
  failed: boolean;
  load(): Promise<void>;
  toggle(): Promise<void>;
}

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

export function createAutostartStore(invoke: Invoke = bridgeInvoke) {
  return createStore<AutostartState>()((set, get) => ({
    on: false,
    busy: false,
    hint: AUTOSTART_HINT,
    failed: false,
    async load() {
      const on = await invoke('autostart_get').catch(() => false);
      set({ on: on === true });
    },
    async toggle() {
      if (get().busy) return;
      const wanted = !get().on;
      // The switch moves at once; a failure moves it back and says why.
      set({ on: wanted, busy: true, hint: AUTOSTART_HINT, failed: false });
      try {
        await invoke('autostart_set', { on: wanted });
        set({ busy: false });
      } catch (e) {
        set({ on: !wanted, busy: false, hint: errorMessage(e), failed: true });
      }
    },
  }));
}

export const autostartStore = createAutostartStore();
