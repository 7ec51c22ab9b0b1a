import { useEffect } from 'react';

import { APP_VERSION, BROWSER_TEST_MODE_NOTICE, PRODUCT_NAME } from '../shared/app-info';
import markUrl from '../shared/mark.svg';
import { StartupSection } from './settings/StartupSection';
import { LoadingMark, OpenFailure } from './startup/StartupScreens';
import { useStartup } from './startup/useStartup';

export function App({ desktop }: { desktop: boolean }) {
  useEffect(() => {
    // Read by the start-up benchmark: the document's first render on screen (the frame
    // after the first commit), whatever start-up still has to do.
    requestAnimationFrame(() => performance.mark('nuvra:first-render'));
  }, []);
  const startup = useStartup();
  if (startup.status === 'loading') return <LoadingMark />;
  if (startup.status === 'failed') return <OpenFailure message={startup.message} />;
  return <Frame desktop={desktop} />;
}

function Frame({ desktop }: { desktop: boolean }) {
  useEffect(() => {
    // The benchmark also reports when the application is ready to use.
    requestAnimationFrame(() => performance.mark('nuvra:ready'));
  }, []);

  return (
    <div className="frame">
      {!desktop && (
        <div className="test-mode" role="status">
          {BROWSER_TEST_MODE_NOTICE}
        </div>
      )}
      <div className="frame-body">
        <nav className="sidebar" aria-label="Navegação">
          <div className="brand">
            <img src={markUrl} width={28} height={28} alt="" />
            <span className="brand-name">{PRODUCT_NAME}</span>
          </div>
        </nav>
        <main className="page" aria-label="Conteúdo">
          <p className="version">Versão {APP_VERSION}</p>
          {desktop && (
            <div className="settings-page" aria-label="Configurações">
              <h2 className="settings-page-title">Geral</h2>
              <StartupSection />
            </div>
          )}
        </main>
      </div>
    </div>
  );
}
