// The island's state with nothing running: what the island shows before the main window
// has spoken, and what the main window starts from when no timer runs. Kept apart from the
// state maker so that the island document loads none of the main window's code with it.

import type { IslandState } from './state';

/** The state before the main window sent one: nothing runs, nothing to resume. */
export const NO_STATE: IslandState = {
  running: false,
  taskId: null,
  title: null,
  typeName: null,
  clientName: null,
  clientColor: null,
  segKind: 'idle',
  label: '',
  countMode: 'all',
  programName: null,
  sessionMs: 0,
  taskMs: 0,
  typicalMs: null,
  typicalP80Ms: null,
  typicalCount: 0,
  idleNotice: null,
  trail: [],
  lastTask: null,
  extra: 'sla',
  pinned: false,
  lists: { clients: [], types: [], programs: [] },
};
