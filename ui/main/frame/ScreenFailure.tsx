import { Component, type ErrorInfo, type ReactNode } from 'react';

import { errorMessage } from '../../shared/errors';
import markUrl from '../../shared/mark.svg';

export const SCREEN_FAILURE_TITLE = 'Algo deu errado nesta tela';
export const SCREEN_FAILURE_TEXT = 'Seus dados salvos estão seguros. Recarregue para continuar.';

interface Props {
  children: ReactNode;
  reload?: () => void;
}

/** A page that throws while rendering is replaced by this panel; the sidebar stays usable. */
export class ScreenFailure extends Component<Props, { error: unknown; failed: boolean }> {
  override state = { error: null as unknown, failed: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('Falha ao desenhar a tela:', error, info.componentStack);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <div className="screen-failure" role="alert">
        <img src={markUrl} width={40} height={40} alt="" />
        <h1>{SCREEN_FAILURE_TITLE}</h1>
        <p>{SCREEN_FAILURE_TEXT}</p>
        <button type="button" className="button is-primary" onClick={reload}>
          Recarregar
        </button>
        <pre className="screen-failure-message">{errorMessage(this.state.error)}</pre>
      </div>
    );
  }
}
