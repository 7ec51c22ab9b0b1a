// Who this computer is, for the change log and the sync screens.

import { invoke, isDesktop } from '../bridge';
import { testComputerName } from './browser';

const DEVICE_KEY = 'nuvra.dev.device';

function randomHex(digits: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(Math.ceil(digits / 2)));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0'))
    .join('')
    .slice(0, digits);
}

/** In a plain browser: "teste-" + the test-computer name, or an id kept in local storage. */
export function browserDeviceId(pc: string | null, storage: Pick<Storage, 'getItem' | 'setItem'>): string {
  if (pc) return `teste-${pc.toLowerCase()}`;
  let id = storage.getItem(DEVICE_KEY);
  if (!id) {
    id = `teste-${randomHex(8)}`;
    storage.setItem(DEVICE_KEY, id);
  }
  return id;
}

export function browserComputerName(pc: string | null): string {
  return pc ? `PC ${pc}` : 'Navegador';
}

let deviceId: Promise<string> | null = null;

/** This computer's device identifier, asked for once per document. */
export function getDeviceId(): Promise<string> {
  return (deviceId ??= isDesktop()
    ? invoke('sync_device_id')
    : Promise.resolve(browserDeviceId(testComputerName(location.search), window.localStorage)));
}

/** A display name for this computer; "Este PC" when the system gives none. */
export async function getComputerName(): Promise<string> {
  if (!isDesktop()) return browserComputerName(testComputerName(location.search));
  try {
    return (await invoke('sync_computer_name')) || 'Este PC';
  } catch {
    return 'Este PC';
  }
}
