// The native commands this front end calls, with the names of their arguments. The native
// registry declares the same; an end-to-end test checks that the two lists agree.
export const COMMANDS = {
  show_main: [],
  hide_main: [],
  db_load: ['connection'],
  db_execute: ['sql', 'params'],
  db_select: ['sql', 'params'],
  db_close: [],
  sync_device_id: [],
  sync_computer_name: [],
} as const satisfies Record<string, readonly string[]>;

export type CommandName = keyof typeof COMMANDS;
