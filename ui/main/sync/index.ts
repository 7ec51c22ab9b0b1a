// The window's replication client, on the bridge.

import { invoke, isDesktop, listen } from '../../shared/bridge';
import { getDeviceId } from '../../shared/db';
import { createSyncClient, type ReloadableStore, type SyncClient, type SyncPort } from './engine';

export { createSyncClient, OFF_STATE, runningElsewhere, storesFor, TRIGGER_DELAY_MS } from './engine';
export type { ReloadableStore, SyncClient, SyncMode, SyncPort, SyncTrigger } from './engine';
export { lastSyncLine, SYNC_TEXTS, syncDetails, syncStatusLabel } from './texts';
export { SyncAppOnly, syncViews } from './views';

export const bridgePort: SyncPort = {
  init: (device) => invoke('sync_init', { device }),
  accountChanged: () => invoke('sync_account_changed'),
  syncNow: () => invoke('sync_now').then(() => undefined),
  choose: (mode) => invoke('sync_choose', { mode }).then(() => undefined),
  deviceName: () => invoke('sync_device_name'),
  setDeviceName: (name) => invoke('sync_set_device_name', { name }).then(() => undefined),
  quitPass: () => invoke('sync_quit_pass'),
  flushDone: () => invoke('sync_flush_done').then(() => undefined),
  onState: (h) => listen('sync-state', h),
  onChanged: (h) => listen('sync-changed', h),
  onFlush: (h) => listen('sync-flush', () => h()),
};

/** The window's client; replication only runs in the app (the browser test mode has none). */
export function createWindowSync(deps: {
  flushEditors(): void;
  reload: Record<ReloadableStore, () => Promise<void>>;
}): SyncClient | null {
  if (!isDesktop()) return null;
  return createSyncClient({ port: bridgePort, deviceId: getDeviceId, ...deps });
}
