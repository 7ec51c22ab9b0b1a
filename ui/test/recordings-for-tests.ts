// Test support: what the recordings store needs from the window, doing nothing unless a test
// says otherwise, for the tests of the screens.

import type { RecordingsDeps } from '../main/recordings/store';

export function quietRecordingDeps(overrides: Partial<RecordingsDeps>): RecordingsDeps {
  return {
    invoke: (async () => null) as never,
    listen: () => undefined,
    isDesktop: () => true,
    settings: () => ({}),
    showToast: () => undefined,
    openSettings: () => undefined,
    openNote: () => undefined,
    isNoteShown: () => false,
    setTranscripts: () => undefined,
    ensureLocalFile: async () => true,
    removeAttachmentFile: async () => undefined,
    registerFile: async () => undefined,
    rowsFromElsewhere: async () => [],
    pendingJobs: { read: () => [], write: () => undefined },
    ...overrides,
  };
}
