// The main window's answers to the shell that must hold whatever the window shows: "Sair do
// Nuvra", the tray menu, and the close notice. Started with the main window, before its
// start-up, so a database that fails to open (or a screen that fails to draw) still quits
// in order instead of waiting for the native watchdog.

import type { Bridge } from '../../shared/bridge';
import type { FrameStoreApi } from './frameStore';
import { closeNoticePending, createQuit } from './lifecycle';
import { handleTrayId, type TrayFeatures } from './tray';

export interface WindowControllerParts {
  store: FrameStoreApi;
  bridge: Pick<Bridge, 'invoke' | 'listen'>;
  /** Before the process ends: stop the timer, flush edits, drain the writes, replicate. */
  prepareQuit: () => Promise<void>;
  tray: TrayFeatures;
}

/** The one-time notice that closing only hides the window, as the frame draws it. */
export interface CloseNotice {
  shown(): boolean;
  subscribe(listener: () => void): () => void;
  /** Dismissed, however: seen for good, and the close it interrupted goes ahead. */
  acknowledge(): void;
}

export interface WindowController {
  closeNotice: CloseNotice;
  stop(): void;
}

const ignore = () => undefined;

export function startWindowController({ store, bridge, prepareQuit, tray }: WindowControllerParts): WindowController {
  let noticeShown = false;
  const noticeListeners = new Set<() => void>();
  const showNotice = (shown: boolean) => {
    if (noticeShown === shown) return;
    noticeShown = shown;
    noticeListeners.forEach((l) => l());
  };

  // The shell asks before hiding only while the notice is unseen, and only once the
  // settings it depends on have loaded.
  let toldPending: boolean | null = null;
  const tellPending = () => {
    const state = store.getState();
    if (!state.ready) return;
    const pending = closeNoticePending(state.settings);
    if (pending === toldPending) return;
    toldPending = pending;
    void bridge.invoke('close_notice_pending', { pending }).catch(ignore);
  };

  const quit = createQuit(prepareQuit, bridge.invoke);
  const stops = [
    bridge.listen('app-quit', () => void quit()),
    bridge.listen('tray', (id) => {
      if (typeof id === 'string') handleTrayId(id, store.getState(), tray, bridge.invoke);
    }),
    bridge.listen('close-notice', () => showNotice(true)),
    store.subscribe(tellPending),
  ];
  tellPending();

  return {
    closeNotice: {
      shown: () => noticeShown,
      subscribe(listener) {
        noticeListeners.add(listener);
        return () => void noticeListeners.delete(listener);
      },
      acknowledge() {
        showNotice(false);
        store.getState().setSetting('tray.closeNoticeSeen', true);
        // The setting's change has told the shell to stop asking, unless the store is not
        // ready to say so.
        if (toldPending !== false) {
          toldPending = false;
          void bridge.invoke('close_notice_pending', { pending: false }).catch(ignore);
        }
        void bridge.invoke('hide_main').catch(ignore);
      },
    },
    stop: () => stops.forEach((stop) => stop()),
  };
}
