// The native commands this front end calls, with the names of their arguments. The native
// registry declares the same; a test checks that the two lists agree.
export const COMMANDS = {
  show_main: [],
  hide_main: [],
  quit_app: [],
  restart_app: [],
  close_notice_pending: ['pending'],
  take_launch_link: [],
  log_error: ['msg'],
  tray_update: ['state'],
  notify_show: ['title', 'body', 'link'],
  notify_status: [],
  clipboard_text: [],
  copy_files_to_clipboard: ['paths'],
  reveal_file: ['path'],
  write_text_file: ['path', 'contents'],
  link_title: ['url'],
  autostart_get: [],
  autostart_set: ['on'],
  db_load: ['connection'],
  db_execute: ['sql', 'params'],
  db_execute_batch: ['jobs'],
  db_select: ['sql', 'params'],
  db_close: [],
  sync_device_id: [],
  sync_computer_name: [],
  focus_now: [],
  focus_status: [],
} as const satisfies Record<string, readonly string[]>;

export type CommandName = keyof typeof COMMANDS;
