import './island.css';

import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import { emitTo, exposeBridge, listen } from '../shared/bridge';
import type { IslandState } from '../shared/bridge-names';
import { shortDuration } from '../shared/format';

exposeBridge();

// The island only shows what the main window sends and forwards what the user does.
function Island() {
  const [state, setState] = useState<IslandState | null>(null);

  useEffect(() => {
    const stop = listen('island-state', setState);
    // Ask for the current state once we can receive it.
    void stop.ready.then(() => emitTo('main', 'island-ready').catch(() => undefined));
    return stop;
  }, []);

  if (!state?.running) return null;
  return (
    <div className="pill">
      <span className="pill-title">{state.title ?? ''}</span>
      <span className="pill-time">{shortDuration(state.sessionMs)}</span>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Island />
  </StrictMode>,
);
