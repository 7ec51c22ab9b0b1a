// The timer's pieces on screen, bound to one store and engine: the play button for the task
// views, the sidebar card, the panel's timer block and history lists, Settings › "Contagem",
// the task menu's timer entry and the views' live task times.

import './timer.css';

import type { ComponentType } from 'react';

import type { MenuEntry } from '../../menu';
import type { Task } from '../../store/types';
import type { TimerSlotProps } from '../../tasks/slots';
import { playTooltip } from '../texts';
import { useLive } from '../live';
import { CountingSettings } from './CountingSettings';
import { TimerViewContext, type TimerViewDeps } from './context';
import { SessionsList, TimerEventsList } from './HistoryLists';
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
}

function bind<P extends object>(deps: TimerViewDeps, Inner: ComponentType<P>, name: string): ComponentType<P> {
  const Bound = (props: P) => (
    <TimerViewContext.Provider value={deps}>
      <Inner {...props} />
    </TimerViewContext.Provider>
  );
  Bound.displayName = name;
  return Bound;
}

export function createTimerViews(deps: TimerViewDeps): TimerViews {
  const tracked = liveTrackedSource();
  const select = (s: Parameters<typeof tracked>[0], at: number) => tracked(s, at);
  return {
    TaskTimer: bind(deps, ({ task }: TimerSlotProps) => <PlayButton taskId={task.id} />, 'TaskTimer'),
    SidebarCard: bind(deps, SidebarCard, 'SidebarTimerCard'),
    TimerBlock: bind(deps, TimerBlock, 'TimerBlock'),
    Sessions: bind(deps, SessionsList, 'TimerSessions'),
    TimerEvents: bind(deps, TimerEventsList, 'TimerEvents'),
    CountingSettings: bind(deps, CountingSettings, 'CountingSettings'),
    menuEntries(task) {
      const running = deps.store.getState().timer?.taskId === task.id;
      return [{ kind: 'item', label: playTooltip(running), run: () => void deps.engine.toggle(task.id) }];
    },
    useTracked: () => useLive(deps.clock, select),
  };
}
