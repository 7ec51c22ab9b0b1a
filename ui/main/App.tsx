import { useEffect } from 'react';

import { Frame } from './frame';
import { LoadingMark, OpenFailure } from './startup/StartupScreens';
import { useStartup } from './startup/useStartup';
import { prepareQuit, useMainStore, useTaskDetails } from './store';
import { exposeTaskLink, TaskPanel } from './tasks/panel';
import { timerFeatures } from './timer';
import { onTaskContextMenu, pages, settingsContent, startMainWindow } from './wiring';

startMainWindow();
exposeTaskLink();

const tray = { timer: timerFeatures };

export function App({ desktop }: { desktop: boolean }) {
  useEffect(() => {
    // Read by the start-up benchmark: the document's first render on screen (the frame
    // after the first commit), whatever start-up still has to do.
    requestAnimationFrame(() => performance.mark('nuvra:first-render'));
  }, []);
  const startup = useStartup();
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
      />
      <TaskPanel store={useMainStore} details={useTaskDetails} />
    </>
  );
}
