import { useEffect, useMemo } from 'react';

import { Frame } from './frame';
import { LoadingMark, OpenFailure } from './startup/StartupScreens';
import { useStartup } from './startup/useStartup';
import { useMainStore, useTaskDetails } from './store';
import { exposeTaskLink, TaskPanel } from './tasks/panel';
import { timerViews } from './timer';
import { useRecordingsStore } from './recordings/window';
import { useTodosDue } from './todos/window';
import {
  onTaskContextMenu,
  pages,
  panelSlots,
  reportViews,
  settingsContent,
  startMainWindow,
  syncScreens,
} from './wiring';

const { closeNotice } = startMainWindow();
exposeTaskLink();

const timerCard = <timerViews.SidebarCard />;
const syncButton = syncScreens ? <syncScreens.SyncIndicator /> : undefined;

export function App({ desktop }: { desktop: boolean }) {
  useEffect(() => {
    // Read by the start-up benchmark: the document's first render on screen (the frame
    // after the first commit), whatever start-up still has to do.
    requestAnimationFrame(() => performance.mark('nuvra:first-render'));
  }, []);
  const startup = useStartup();
  // Only starting and stopping re-render the frame; the card keeps its own clock.
  const running = useMainStore((s) => s.timer !== null);
  const todosDue = useTodosDue();
  const recording = useRecordingsStore((s) => s.live !== null);
  const sidebar = useMemo(
    () => (running ? { timerCard, syncButton, todosDue, recording } : { syncButton, todosDue, recording }),
    [running, todosDue, recording],
  );
  if (startup.status === 'loading') return <LoadingMark />;
  if (startup.status === 'failed') return <OpenFailure message={startup.message} />;
  return (
    <>
      <Frame
        desktop={desktop}
        store={useMainStore}
        pages={pages}
        settingsContent={settingsContent}
        onTaskContextMenu={onTaskContextMenu}
        closeNotice={closeNotice}
        sidebar={sidebar}
      />
      <TaskPanel store={useMainStore} details={useTaskDetails} slots={panelSlots} />
      <reportViews.CompletionPopup />
      {syncScreens ? <syncScreens.FirstSyncPrompt /> : null}
    </>
  );
}
