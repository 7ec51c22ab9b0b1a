import markUrl from '../../shared/mark.svg';

/** While the database opens and the stores load: only the application mark. */
export function LoadingMark() {
  return (
    <div className="boot-mark" role="status" aria-label="Nuvra carregando">
      <img src={markUrl} width={64} height={64} alt="Nuvra" />
    </div>
  );
}

export const OPEN_FAILURE_TITLE = 'Não foi possível abrir o banco de dados';
export const OPEN_FAILURE_TEXT =
  'Seus dados não foram alterados. Feche e abra o Nuvra de novo; se continuar, me mande a mensagem abaixo.';

/** The database could not be opened, migrated or prepared: nothing else starts. */
export function OpenFailure({ message }: { message: string }) {
  return (
    <div className="open-failure" role="alert">
      <img src={markUrl} width={40} height={40} alt="" />
      <h1>{OPEN_FAILURE_TITLE}</h1>
      <p>{OPEN_FAILURE_TEXT}</p>
      <pre className="open-failure-message">{message}</pre>
    </div>
  );
}
