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
  focus_now: [],
} as const satisfies Record<string, readonly string[]>;

export type CommandName = keyof typeof COMMANDS;
