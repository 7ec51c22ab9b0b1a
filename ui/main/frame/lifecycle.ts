// The main window's part in closing and quitting: the one-time notice that closing only
// hides the window, and the orderly end on "Sair do Nuvra".

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

const ignore = () => undefined;

export const CLOSE_NOTICE_TITLE = 'O Nuvra continua rodando na bandeja';
export const CLOSE_NOTICE_TEXT =
  'Fechar a janela só a esconde: a ilha e o cronômetro seguem funcionando. Para voltar, clique no ícone do Nuvra na bandeja, perto do relógio. Para fechar de vez, use “Sair do Nuvra” no menu do ícone (botão direito).';

/** Whether the native side should ask before hiding: until the user has seen the notice. */
export function closeNoticePending(settings: Record<string, unknown>): boolean {
  return settings['tray.closeNoticeSeen'] !== true;
}

/**
 * The quit sequence, once however often "app-quit" arrives: the app's own preparations
 * (stop the timer, flush edits, drain the writes, last replication), then the exit. A failed
 * preparation does not keep the app alive; the native watchdog ends it anyway.
 */
export function createQuit(prepareQuit: () => Promise<void>, invoke: Invoke): () => Promise<void> {
  let quitting: Promise<void> | null = null;
  return () =>
    (quitting ??= (async () => {
      try {
        await prepareQuit();
      } catch (e) {
        console.error('Ao preparar a saída:', e);
      }
      await invoke('quit_app').catch(ignore);
    })());
}
