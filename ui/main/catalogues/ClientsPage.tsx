// "Clientes": add, recolour, rename and delete clients, each with its task and project counts.

import { useMemo, useState } from 'react';
import { useStore } from 'zustand';

import type { MainStoreApi } from '../store';
import type { Client } from '../store/types';
import { AddLine } from './AddLine';
import { ColorChoice } from './ColorChoice';
import { ConfirmDialog } from './ConfirmDialog';
import { DeleteButton } from './DeleteButton';
import { InlineName } from './InlineName';
import { clientNamed, colorAfter, countText, projectCounts, taskCounts } from './rules';
import { CLIENTS_SUBTITLE, FIRST_CLIENT_COLOR, NO_CLIENTS, deleteClientText, duplicateClientText } from './texts';

export function ClientsPage({ store }: { store: MainStoreApi }) {
  const clients = useStore(store, (s) => s.clients);
  const projects = useStore(store, (s) => s.projects);
  const tasks = useStore(store, (s) => s.tasks);
  const [color, setColor] = useState(FIRST_CLIENT_COLOR);
  const [deleting, setDeleting] = useState<Client | null>(null);

  const { byClient } = useMemo(() => taskCounts(tasks), [tasks]);
  const projectsByClient = useMemo(() => projectCounts(projects), [projects]);

  function add(name: string): boolean {
    const s = store.getState();
    if (clientNamed(s.clients, name)) {
      s.showToast(duplicateClientText(name), 'error');
      return false;
    }
    s.addClient(name, color);
    setColor((c) => colorAfter(c));
    return true;
  }

  return (
    <div className="page-view catalogue-page">
      <header className="page-header">
        <h1 className="page-title">Clientes</h1>
        <p className="page-subtitle">{CLIENTS_SUBTITLE}</p>
      </header>
      <AddLine
        placeholder="Nome do cliente"
        color={color}
        colorLabel="Cor do novo cliente"
        onColor={setColor}
        onAdd={add}
      />
      {clients.length === 0 ? (
        <p className="catalogue-empty">{NO_CLIENTS}</p>
      ) : (
        <ul className="catalogue-list" aria-label="Clientes">
          {clients.map((client) => (
            <li key={client.id} className="catalogue-row" data-id={client.id}>
              <ColorChoice
                color={client.color}
                label={`Cor de ${client.name}`}
                onChange={(c) => store.getState().updateClient(client.id, { color: c })}
              />
              <InlineName
                name={client.name}
                label="Nome do cliente"
                className="catalogue-name"
                onRename={(name) => store.getState().updateClient(client.id, { name })}
              />
              <span className="catalogue-meta">
                {countText(byClient.get(client.id) ?? 0, 'tarefa', 'tarefas')} ·{' '}
                {countText(projectsByClient.get(client.id) ?? 0, 'projeto', 'projetos')}
              </span>
              <DeleteButton label={`Excluir ${client.name}`} onClick={() => setDeleting(client)} />
            </li>
          ))}
        </ul>
      )}
      {deleting && (
        <ConfirmDialog
          text={deleteClientText(deleting.name)}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            store.getState().deleteClient(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </div>
  );
}
