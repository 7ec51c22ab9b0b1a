// What the editor needs from the rest of the app: the attachments folder, the page titles of
// links, the opener, the file dialog, the files dropped from the desktop and the toasts. The
// window's own services by default; tests hand in their own.

import {
  attachBytes,
  attachFromPath,
  copyAttachmentToClipboard,
  fileUrl,
  openAttachment,
  revealAttachment,
} from '../../shared/attachment-folder';
import { invoke, isDesktop } from '../../shared/bridge';
import { windowDropZones, type DropZones } from '../../shared/drop-zones';
import { linkTitle } from '../../shared/link-titles';
import { useMainStore } from '../store';

export interface EditorServices {
  isDesktop(): boolean;
  attachFromPath: typeof attachFromPath;
  attachBytes: typeof attachBytes;
  fileUrl: typeof fileUrl;
  openAttachment: typeof openAttachment;
  revealAttachment: typeof revealAttachment;
  copyAttachmentToClipboard: typeof copyAttachmentToClipboard;
  linkTitle(url: string): Promise<string>;
  openUrl(url: string): Promise<unknown>;
  /** The paths chosen in the file dialog; none when cancelled. */
  pickFiles(title: string): Promise<string[]>;
  dropZones(): DropZones | null;
  toast(text: string, tone?: 'info' | 'error'): void;
}

export const windowServices: EditorServices = {
  isDesktop,
  attachFromPath,
  attachBytes,
  fileUrl,
  openAttachment,
  revealAttachment,
  copyAttachmentToClipboard,
  linkTitle,
  openUrl: (url) => invoke('open_url', { url }),
  pickFiles: async (title) => (await invoke('dialog_open', { title, multiple: true })) ?? [],
  dropZones: () => (isDesktop() ? windowDropZones() : null),
  toast: (text, tone) => useMainStore.getState().showToast(text, tone),
};
