import { useEffect } from 'react';

import { Frame } from './frame';
import { LoadingMark, OpenFailure } from './startup/StartupScreens';
import { useStartup } from './startup/useStartup';
import { prepareQuit, useMainStore, useTaskDetails } from './store';
import { exposeTaskLink, TaskPanel } from './tasks/panel';
import { timerFeatures, timerViews } from './timer';
import { onTaskContextMenu, pages, panelSlots, settingsContent, startMainWindow } from './wiring';

startMainWindow();
exposeTaskLink();

const tray = { timer: timerFeatures };
const withTimer = { timerCard: <timerViews.SidebarCard /> };
const withoutTimer = {};

export function App({ desktop }: { desktop: boolean }) {
  useEffect(() => {
    // Read by the start-up benchmark: the document's first render on screen (the frame
    // after the first commit), whatever start-up still has to do.
    requestAnimationFrame(() => performance.mark('nuvra:first-render'));
  }, []);
  const startup = useStartup();
  // Only starting and stopping re-render the frame; the card keeps its own clock.
  const running = useMainStore((s) => s.timer !== null);
  if (startup.status === 'loading') return <LoadingMark />;
  if (startup.status === 'failed') return <OpenFailure message={startup.message} />;
  return (
    <>
      <Frame
        desktop={desktop}
        store={useMainStore}
        prepareQuit={prepareQuit}
        pages={pages}
        settingsContent={settingsContent}
        onTaskContextMenu={onTaskContextMenu}
        tray={tray}
        sidebar={running ? withTimer : withoutTimer}
      />
      <TaskPanel store={useMainStore} details={useTaskDetails} slots={panelSlots} />
    </>
  );
}
