// Every name that crosses the bridge, once: the native commands the documents call, with
// their arguments and results, and the events with their payloads and routes. `invoke`,
// `listen` and `emitTo` take only these names with these types, and a test checks this
// table against `nuvra --bridge-manifest` and against what the documents really use.

import type { ActivitySample } from '../main/focus/types';
import type { IslandAction } from '../main/island/actions';
import type { IslandPosition, IslandState } from '../main/island/state';
import type { ReportSums } from '../main/reports/types';
import type { TrayState } from '../main/timer/tray';
import type { BatchFailure, BatchStatement } from './db/source';
import type { DriveFile, DriveProps, GoogleStatus } from './google';

// ---- argument descriptors: the native argument types, with the TypeScript type each carries

type ArgKind = 'boolean' | 'text' | 'number' | 'integer' | 'object' | 'array' | 'any';

export interface Arg<T = unknown, Optional extends boolean = boolean> {
  readonly kind: ArgKind;
  readonly optional: Optional;
  /** Never set: carries the argument's type for the compiler. */
  readonly type?: T;
}

const arg = <T>(kind: ArgKind): Arg<T, false> => ({ kind, optional: false });
const boolean = arg<boolean>('boolean');
const text = arg<string>('text');
const number = arg<number>('number');
const integer = arg<number>('integer');
const object = <T extends object = Record<string, unknown>>() => arg<T>('object');
const array = <T = unknown>() => arg<readonly T[]>('array');
/** May be absent or null. */
const optional = <T>(a: Arg<T, false>): Arg<T | null | undefined, true> => ({ kind: a.kind, optional: true });

type ArgSpecs = Record<string, Arg>;

type ArgsOf<S extends ArgSpecs> = {
  [K in keyof S as S[K] extends Arg<unknown, true> ? never : K]: S[K] extends Arg<infer T> ? T : never;
} & {
  [K in keyof S as S[K] extends Arg<unknown, true> ? K : never]?: S[K] extends Arg<infer T> ? T : never;
};

export interface CommandDecl<S extends ArgSpecs = ArgSpecs, R = unknown> {
  readonly args: S;
  /** Never set: carries the result's type for the compiler. */
  readonly result?: R;
}

/** Names a command's result type: `command({ url: text }, returns<string | null>())`. */
interface Returns<R> {
  readonly returns?: R;
}
const returns = <R>(): Returns<R> => ({});

const command = <S extends ArgSpecs = Record<never, never>, R = null>(
  args: S = {} as S,
  _result?: Returns<R>,
): CommandDecl<NoInfer<S>, NoInfer<R>> => ({ args });

// ---- commands

/** What `db_select` answers before the page makes rows of it: column lists with their rows. */
export interface RowBlock {
  columns: string[];
  rows: unknown[][];
}

/** One choice of a save dialog's file types: `{ name: 'Planilha CSV', extensions: ['csv'] }`. */
export interface FileFilter {
  name: string;
  extensions: readonly string[];
}

/** A file just stored in or renamed in the attachments folder. */
export interface StoredFile {
  rel: string;
  name: string;
  size: number;
}

/** A file of the attachments folder: its size and last change (ms since the epoch). */
export interface FileInfo {
  rel: string;
  size: number;
  modified: number;
}

// ---- meetings: the recorder and the speech engine, as the notebook's recordings use them.
// One block so that the native side's own declarations of the same names merge into it.

/** An input device the recorder can use; `default` marks the system's default microphone. */
export interface RecDevice {
  name: string;
  default: boolean;
}

/** What to record, into which attachments folder, under which file name. */
export interface RecStartOptions {
  folder: string;
  name: string;
  mic: boolean;
  system: boolean;
  /** A name from `rec_devices`; null for the default microphone. */
  micName: string | null;
}

/** The running recording: `elapsedMs` without the paused time. */
export interface RecStatus {
  rel: string;
  elapsedMs: number;
  paused: boolean;
}

/** Five times a second while recording; `mic` and `sys` are peak levels 0–1 since the last one. */
export interface RecTick extends RecStatus {
  mic: number;
  sys: number;
}

/** A stretch of a transcript, times in ms. */
export interface TranscriptSegment {
  start: number;
  end: number;
  text: string;
}

export type WhisperDevice = 'gpu' | 'cpu';

export interface WhisperInfo {
  /** Whether the engine came with the app. */
  available: boolean;
  models: { id: string; installed: boolean; size: number }[];
  vad: boolean;
  hardware: { gpu: string | null; vramMb: number; vulkan: boolean; ramMb: number; cores: number } | null;
  modelsDir: string;
}

export interface WhisperDownload {
  id: string;
  received: number;
  /** 0 when the server did not announce it. */
  total: number;
  done: boolean;
  /** On the final event: null on success, else the message ("cancelado" after a cancel). */
  error: string | null;
}

export interface WhisperProgress {
  jobId: string;
  pct: number;
  device: WhisperDevice | null;
}

export interface WhisperDone {
  jobId: string;
  segments: TranscriptSegment[] | null;
  device: WhisperDevice | null;
  error: string | null;
  cancelled: boolean;
}

const MEETING_COMMANDS = {
  rec_devices: command({}, returns<RecDevice[]>()),
  rec_start: command({ opts: object<RecStartOptions>() }, returns<{ rel: string; warnings: string[] }>()),
  rec_pause: command({ paused: boolean }),
  rec_stop: command({}, returns<{ rel: string; durationMs: number; size: number }>()),
  rec_status: command({}, returns<RecStatus | null>()),
  /** Duration and size of a stored WAV file. */
  rec_probe: command({ rel: text }, returns<{ durationMs: number; size: number }>()),
  whisper_info: command({}, returns<WhisperInfo>()),
  whisper_download: command({ id: text }),
  whisper_cancel_download: command({ id: text }),
  whisper_remove_model: command({ id: text }),
  whisper_transcribe: command({
    args: object<{ jobId: string; rel: string; model: string; lang: string }>(),
  }),
  whisper_cancel: command({ jobId: text }),
} as const;

// ---- end of the meetings block

export const COMMANDS = {
  // Shell and lifecycle
  show_main: command(),
  hide_main: command(),
  quit_app: command(),
  restart_app: command(),
  close_notice_pending: command({ pending: boolean }),
  take_launch_link: command({}, returns<string | null>()),
  log_error: command({ msg: text }),
  tray_update: command({ state: object<TrayState>() }),
  // Desktop services
  notify_show: command({ title: text, body: text, link: text }),
  notify_status: command({}, returns<string>()),
  clipboard_text: command({}, returns<string>()),
  copy_files_to_clipboard: command({ paths: array<string>() }),
  reveal_file: command({ path: text }),
  /** Opens a file with the program the desktop associates with its type. */
  open_path: command({ path: text }),
  /** Opens a web address (http, https) or a mailto link in the program the desktop uses for it. */
  open_url: command({ url: text }),
  write_text_file: command({ path: text, contents: text }),
  link_title: command({ url: text }, returns<string | null>()),
  autostart_get: command({}, returns<boolean>()),
  autostart_set: command({ on: boolean }),
  // Saving to a file the user picks (main window): the path chosen, null when cancelled;
  // `defaultPath` is a file name or a full path.
  dialog_save: command(
    { title: text, defaultPath: optional(text), filters: array<FileFilter>() },
    returns<string | null>(),
  ),
  // Choosing files to open (main window): their paths, null when cancelled.
  dialog_open: command(
    { title: text, multiple: optional(boolean), filters: optional(array<FileFilter>()) },
    returns<string[] | null>(),
  ),
  /** The calling window's page as an A4 PDF, answered once the file is written. */
  print_to_pdf: command({ path: text }),
  // The SQL service (main window only)
  db_load: command({ connection: text }),
  db_execute: command({ sql: text, params: optional(array()) }),
  /** Jobs of statements in one transaction; answers the statements that failed. */
  db_execute_batch: command({ jobs: array<readonly BatchStatement[]>() }, returns<BatchFailure[]>()),
  db_select: command({ sql: text, params: optional(array()) }, returns<RowBlock[]>()),
  db_close: command(),
  // Backups of the database (main window): targets made ready for one VACUUM INTO, a chosen
  // copy checked (its schema version) and staged for the next start, the automatic copies.
  db_path: command({}, returns<string>()),
  reveal_db_folder: command(),
  prepare_backup_target: command({ path: text }),
  check_backup: command({ path: text }, returns<number>()),
  stage_restore: command({ path: text }),
  take_restore_marker: command({}, returns<boolean>()),
  auto_backup_path: command({ name: text }, returns<string>()),
  auto_backup_prune: command({ keep: integer }, returns<string[]>()),
  reveal_backups: command(),
  report_sums: command(
    { start: number, clientId: optional(text), spans: array<readonly [number, number, number]>() },
    returns<ReportSums>(),
  ),
  // Replication identity
  sync_device_id: command({}, returns<string>()),
  sync_computer_name: command({}, returns<string>()),
  // Replication (the native sync engine)
  /** Starts the engine when an account is connected; answers its state. */
  sync_init: command({ device: text }, returns<SyncState>()),
  /** After a sign-in or sign-out: starts or stops the passes; answers the state. */
  sync_account_changed: command({}, returns<SyncState>()),
  sync_state: command({}, returns<SyncState>()),
  sync_now: command(),
  sync_choose: command({ mode: text }),
  sync_device_name: command({}, returns<string>()),
  sync_set_device_name: command({ name: text }),
  /** Whether the attachment is on this computer now, downloaded when needed. */
  sync_ensure_file: command({ rel: text }, returns<boolean>()),
  /** The last pass before quitting, 15 s at most; answers whether it finished. */
  sync_quit_pass: command({}, returns<boolean>()),
  /** The answer to "sync-flush": the debounced editor saves are written. */
  sync_flush_done: command(),
  // Activity sampler
  focus_now: command({}, returns<ActivitySample>()),
  focus_status: command({}, returns<{ windows: boolean }>()),
  // The attachments folder: `rel` and `folder` are paths below it ("tasks/t1/foto.png").
  attach_base: command({}, returns<string>()),
  attach_copy: command({ src: text, folder: text }, returns<StoredFile>()),
  // A file's bytes from the page: an id, under which the engine downloads the page's blob,
  // then stored under `name` in `folder` (both percent-encoded); no `upload` stores an empty file.
  attach_bytes_begin: command({}, returns<string>()),
  attach_save_bytes: command({ name: text, folder: text, upload: optional(text) }, returns<StoredFile>()),
  attach_rename: command({ rel: text, name: text }, returns<StoredFile>()),
  attach_remove_file: command({ rel: text }),
  attach_remove_dir: command({ folder: text }),
  sync_list_files: command({}, returns<FileInfo[]>()),
  sync_file_info: command({ rel: text }, returns<FileInfo | null>()),
  // The Google account: sign-in through the browser (waits for it), cancel, sign-out.
  gauth_status: command({}, returns<GoogleStatus>()),
  gauth_login: command({}, returns<GoogleStatus>()),
  gauth_cancel: command(),
  gauth_logout: command(),
  // Drive: `rel` is an attachment path; text documents travel gzip-compressed.
  drive_list: command({ q: text }, returns<DriveFile[]>()),
  drive_create_folder: command({ name: text, parent: optional(text), props: object<DriveProps>() }, returns<string>()),
  drive_put_text: command(
    { name: text, parent: text, props: object<DriveProps>(), content: text, fileId: optional(text) },
    returns<string>(),
  ),
  drive_set_props: command({ id: text, props: object<DriveProps>() }),
  drive_get_text: command({ id: text }, returns<string>()),
  drive_delete: command({ id: text, trash: boolean }),
  drive_upload_file: command({ rel: text, parent: text, props: object<DriveProps>() }, returns<string>()),
  drive_download_file: command({ id: text, rel: text }, returns<number>()),
  // The island window: showing it, its size and the pill's box (logical px), its place on
  // the monitors, dragging it, and letting it take the keyboard while its form is open.
  island_show: command({ show: boolean }),
  island_config: command({ winW: number, winH: number, padTop: number, maxW: number, maxH: number }),
  island_hit: command({ x: number, y: number, width: number, height: number, full: boolean, resync: boolean }),
  island_place: command({ saved: optional(object<IslandPosition>()), pinned: boolean }),
  island_recenter: command(),
  island_drag_start: command(),
  island_focus_mode: command({ on: boolean }),
  ...MEETING_COMMANDS,
} as const satisfies Record<string, CommandDecl>;

export type CommandName = keyof typeof COMMANDS;
export type CommandArgs<N extends CommandName> = (typeof COMMANDS)[N] extends CommandDecl<infer S> ? ArgsOf<S> : never;
export type CommandResult<N extends CommandName> =
  (typeof COMMANDS)[N] extends CommandDecl<ArgSpecs, infer R> ? R : never;
/** Commands that take no arguments may be called without an argument object. */
export type NoArgCommand = {
  [N in CommandName]: keyof (typeof COMMANDS)[N]['args'] extends never ? N : never;
}[CommandName];

// ---- events

export type Sender = 'native' | 'main' | 'island';
export type Receiver = 'all' | 'main' | 'island';

export interface EventDecl<P = unknown, From extends Sender = Sender, To extends Receiver = Receiver> {
  readonly from: From;
  readonly to: To;
  /** Never set: carries the payload's type for the compiler. */
  readonly payload?: P;
}

/** Names an event's payload type: `event('native', 'all', carries<string>())`. */
interface Carries<P> {
  readonly carries?: P;
}
const carries = <P>(): Carries<P> => ({});

const event = <From extends Sender, To extends Receiver, P = null>(
  from: From,
  to: To,
  _payload?: Carries<P>,
): EventDecl<NoInfer<P>, From, To> => ({ from, to });

export interface FileDrag {
  type: 'over' | 'drop' | 'leave';
  paths: string[];
  x: number;
  y: number;
}

/** The sync engine's state, as the native core reports it. */
export interface SyncState {
  configured: boolean;
  status: 'off' | 'idle' | 'syncing' | 'offline' | 'error' | 'auth' | 'choice';
  progress: string | null;
  lastSync: number;
  lastError: string;
  pending: number;
  pendingFiles: number;
  devices: {
    id: string;
    name: string;
    lastSync: number;
    version: string;
    runningTaskId: string | null;
    self: boolean;
  }[];
  choice: string[] | null;
}

/** What the main window sends the island to show. */
export type { IslandState };

export const EVENTS = {
  'focus-tick': event('native', 'all', carries<ActivitySample>()),
  'system-wake': event('native', 'all'),
  'app-quit': event('native', 'all'),
  /** The id of the tray menu item chosen. */
  tray: event('native', 'all', carries<string>()),
  /** The link a second launch handed over. */
  'open-link': event('native', 'all', carries<string>()),
  'close-notice': event('native', 'main'),
  /** Files dragged from the desktop over the main window; the point in physical pixels. */
  'file-drag': event('native', 'main', carries<FileDrag>()),
  'island-state': event('main', 'island', carries<IslandState>()),
  'island-ready': event('island', 'main'),
  'island-action': event('island', 'main', carries<IslandAction>()),
  /** Whether the pointer is over the pill, when that changes. */
  'island-hover': event('native', 'island', carries<boolean>()),
  /** Where the island now is, to keep as `island.pos`. */
  'island-moved': event('native', 'main', carries<IslandPosition>()),
  // Meetings (see the meetings block above).
  'rec-tick': event('native', 'main', carries<RecTick>()),
  /** The first device problem of a recording, as a sentence to show. */
  'rec-warning': event('native', 'main', carries<string>()),
  'whisper-download': event('native', 'main', carries<WhisperDownload>()),
  'whisper-progress': event('native', 'main', carries<WhisperProgress>()),
  'whisper-done': event('native', 'main', carries<WhisperDone>()),
  'sync-state': event('native', 'main', carries<SyncState>()),
  /** The tables a pass changed: the stores that hold them reload. */
  'sync-changed': event('native', 'main', carries<{ tables: string[] }>()),
  /** Write the debounced note and calendar saves now, then call sync_flush_done. */
  'sync-flush': event('native', 'main'),
  /** An attachment downloaded from another computer. */
  'sync-downloaded': event('native', 'main', carries<string>()),
} as const satisfies Record<string, EventDecl>;

export type EventName = keyof typeof EVENTS;
export type EventPayload<E extends EventName> = (typeof EVENTS)[E] extends EventDecl<infer P> ? P : never;
/** The events one document sends the other, by the window they go to. */
export type DocumentEvent<To extends 'main' | 'island'> = {
  [E in EventName]: (typeof EVENTS)[E]['from'] extends 'native'
    ? never
    : (typeof EVENTS)[E]['to'] extends To
      ? E
      : never;
}[EventName];

/**
 * Declared ahead of the work that uses them: the check accepts that nothing calls, emits or
 * listens to these yet, and complains once something does, so the entry goes.
 */
export const NOT_YET_USED: ReadonlySet<CommandName | EventName> = new Set<CommandName | EventName>([
  // Replication takes the marker a restore leaves.
  'take_restore_marker',
  // Replication's look at the attachments folder.
  'sync_list_files',
  // The native sync engine: its state is read from the events, never asked for.
  'sync_state',
  'sync-downloaded',
]);
