import { useEffect, useState } from 'react';

import { errorMessage } from '../../shared/errors';
import { startOnce } from './startup';

export type StartupState = { status: 'loading' } | { status: 'ready' } | { status: 'failed'; message: string };

export function useStartup(): StartupState {
  const [state, setState] = useState<StartupState>({ status: 'loading' });
  useEffect(() => {
    let live = true;
    startOnce().then(
      () => live && setState({ status: 'ready' }),
      (e: unknown) => {
        console.error('Não foi possível abrir o banco de dados:', e);
        if (live) setState({ status: 'failed', message: errorMessage(e) });
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}
