// The Google account and the Drive transport as the documents call them: typed wrappers
// over the native commands. Failures reject with the native text, whose "OFFLINE: " or
// "AUTH: " prefix classifies it (errors.ts).

import { invoke } from './bridge';

/** The account: a client configuration is usable, a sign-in is stored, and whose. */
export interface GoogleStatus {
  configured: boolean;
  connected: boolean;
  email: string | null;
  name: string | null;
}

/** A Drive file as listed: `size` is 0 for folders. */
export interface DriveFile {
  id: string;
  name: string;
  size: number;
  appProperties: Record<string, string>;
  modifiedTime: string;
}

/** A Drive file's private application properties. */
export type DriveProps = Record<string, string>;

export const googleAccount = {
  status: () => invoke('gauth_status'),
  /** Signs in through the browser; resolves when the browser answered. */
  login: () => invoke('gauth_login'),
  /** Makes a waiting `login` reject with "Login cancelado.". */
  cancel: () => invoke('gauth_cancel'),
  logout: () => invoke('gauth_logout'),
};

/** The Drive operations the sync engine uses (the browser test mode has its own). */
export interface DriveApi {
  list(query: string): Promise<DriveFile[]>;
  createFolder(name: string, parent: string | null, props: DriveProps): Promise<string>;
  putText(name: string, parent: string, props: DriveProps, content: string, fileId?: string | null): Promise<string>;
  setProps(id: string, props: DriveProps): Promise<void>;
  getText(id: string): Promise<string>;
  remove(id: string, trash: boolean): Promise<void>;
  uploadFile(rel: string, parent: string, props: DriveProps): Promise<string>;
  downloadFile(id: string, rel: string): Promise<number>;
}

export const drive: DriveApi = {
  list: (q) => invoke('drive_list', { q }),
  createFolder: (name, parent, props) => invoke('drive_create_folder', { name, parent, props }),
  putText: (name, parent, props, content, fileId = null) =>
    invoke('drive_put_text', { name, parent, props, content, fileId: fileId ?? null }),
  setProps: async (id, props) => void (await invoke('drive_set_props', { id, props })),
  getText: (id) => invoke('drive_get_text', { id }),
  remove: async (id, trash) => void (await invoke('drive_delete', { id, trash })),
  uploadFile: (rel, parent, props) => invoke('drive_upload_file', { rel, parent, props }),
  downloadFile: (id, rel) => invoke('drive_download_file', { id, rel }),
};

/**
 * The search expression for the items with these properties (and this parent), not in the
 * trash: the terms joined with " and ", quotes and backslashes in values escaped.
 */
export function driveQuery(parent: string | null, props: DriveProps = {}): string {
  const quoted = (v: string) => `'${v.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
  const terms = ['trashed = false'];
  if (parent) terms.push(`${quoted(parent)} in parents`);
  for (const [k, v] of Object.entries(props))
    terms.push(`appProperties has { key=${quoted(k)} and value=${quoted(v)} }`);
  return terms.join(' and ');
}
