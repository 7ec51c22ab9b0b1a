// The timer's pieces on screen, bound to one store and engine: the play button for the task
// views, the sidebar card, the panel's timer block and history lists, Settings › "Contagem",
// the task menu's timer entry and the views' live task times.

import './timer.css';

import type { ComponentType } from 'react';
import { createRoot } from 'react-dom/client';

import type { MenuEntry } from '../../menu';
import type { Task } from '../../store/types';
import type { TimerSlotProps } from '../../tasks/slots';
import { now as wallClock } from '../../../shared/clock';
import { manualTexts } from '../manual';
import { createManualTime, type ManualTime } from '../manual-store';
import { playTooltip } from '../texts';
import { useLive } from '../live';
import { CountingSettings } from './CountingSettings';
import { DialogContext, TimerViewContext, type TimerViewDeps } from './context';
import { SessionsList, TimerEventsList } from './HistoryLists';
import { createDialogState, DialogHost, type OpenDialog } from './ManualDialogs';
import { PlayButton } from './PlayButton';
import { SidebarCard } from './SidebarCard';
import { TimerBlock } from './TimerBlock';
import { liveTrackedSource } from './tracked';

export { parseIdleMinutes } from './CountingSettings';
export { liveTrackedSource } from './tracked';
export type { TimerViewDeps } from './context';

export interface TimerViews {
  TaskTimer: ComponentType<TimerSlotProps>;
  SidebarCard: ComponentType;
  TimerBlock: ComponentType<{ taskId: string }>;
  Sessions: ComponentType<{ taskId: string }>;
  TimerEvents: ComponentType<{ taskId: string }>;
  CountingSettings: ComponentType;
  menuEntries(task: Task): MenuEntry[];
  useTracked(): ReadonlyMap<string, number>;
  /** Opens "Adicionar tempo" for the task (the command palette's "Adicionar tempo a…"). */
  openAddTime(taskId: string): void;
  /** Manual entries and shortened sessions on this store. */
  manual: ManualTime;
}

function bind<P extends object>(
  deps: TimerViewDeps,
  open: (d: OpenDialog) => void,
  Inner: ComponentType<P>,
  name: string,
): ComponentType<P> {
  const Bound = (props: P) => (
    <TimerViewContext.Provider value={deps}>
      <DialogContext.Provider value={open}>
        <Inner {...props} />
      </DialogContext.Provider>
    </TimerViewContext.Provider>
  );
  Bound.displayName = name;
  return Bound;
}

export function createTimerViews(deps: TimerViewDeps): TimerViews {
  const tracked = liveTrackedSource();
  const select = (s: Parameters<typeof tracked>[0], at: number) => tracked(s, at);
  const clock = deps.now ?? wallClock;
  const manual = createManualTime({ store: deps.store, data: deps.data, clock });
  const dialogs = createDialogState();
  let mounted = false;
  // The dialogs live in a root of their own, so a menu or a palette can open them for a
  // task whose panel is not on screen.
  const open = (d: OpenDialog) => {
    if (!mounted) {
      mounted = true;
      const host = document.createElement('div');
      host.className = 'mt-host';
      document.body.appendChild(host);
      createRoot(host).render(<DialogHost state={dialogs} store={deps.store} manual={manual} clock={clock} />);
    }
    dialogs.set(d);
  };
  const b = <P extends object>(Inner: ComponentType<P>, name: string) => bind(deps, open, Inner, name);
  return {
    TaskTimer: b(({ task }: TimerSlotProps) => <PlayButton taskId={task.id} />, 'TaskTimer'),
    SidebarCard: b(SidebarCard, 'SidebarTimerCard'),
    TimerBlock: b(TimerBlock, 'TimerBlock'),
    Sessions: b(SessionsList, 'TimerSessions'),
    TimerEvents: b(TimerEventsList, 'TimerEvents'),
    CountingSettings: b(CountingSettings, 'CountingSettings'),
    menuEntries(task) {
      const running = deps.store.getState().timer?.taskId === task.id;
      return [
        { kind: 'item', label: playTooltip(running), run: () => void deps.engine.toggle(task.id) },
        { kind: 'item', label: manualTexts.menuItem, run: () => open({ kind: 'add', taskId: task.id }) },
      ];
    },
    useTracked: () => useLive(deps.clock, select),
    openAddTime: (taskId) => open({ kind: 'add', taskId }),
    manual,
  };
}
