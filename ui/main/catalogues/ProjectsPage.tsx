// "Projetos": open projects with their task counts, archived ones apart behind a toggle;
// each can be recoloured, renamed, moved to another client, archived or reopened, deleted.

import { useMemo, useState } from 'react';
import { useStore } from 'zustand';

import type { MainStoreApi } from '../store';
import type { Client, Project } from '../store/types';
import { AddLine } from './AddLine';
import { ColorChoice } from './ColorChoice';
import { ConfirmDialog } from './ConfirmDialog';
import { DeleteButton } from './DeleteButton';
import { InlineName } from './InlineName';
import { colorAfter, countText, taskCounts } from './rules';
import { FIRST_PROJECT_COLOR, NO_CLIENT, NO_OPEN_PROJECTS, deleteProjectText, openProjectsText } from './texts';

export function ProjectsPage({ store }: { store: MainStoreApi }) {
  const projects = useStore(store, (s) => s.projects);
  const clients = useStore(store, (s) => s.clients);
  const tasks = useStore(store, (s) => s.tasks);
  const [color, setColor] = useState(FIRST_PROJECT_COLOR);
  const [clientId, setClientId] = useState('');
  const [showArchived, setShowArchived] = useState(false);
  const [deleting, setDeleting] = useState<Project | null>(null);

  const { byProject } = useMemo(() => taskCounts(tasks), [tasks]);
  const open = projects.filter((p) => p.status === 'open');
  const archived = projects.filter((p) => p.status === 'archived');

  function add(name: string): boolean {
    const chosen = clients.some((c) => c.id === clientId) ? clientId : null;
    store.getState().addProject({ name, clientId: chosen, color });
    setColor((c) => colorAfter(c));
    return true;
  }

  const row = (project: Project) => (
    <ProjectRow
      key={project.id}
      project={project}
      clients={clients}
      tasks={byProject.get(project.id) ?? 0}
      store={store}
      onDelete={() => setDeleting(project)}
    />
  );

  return (
    <div className="page-view catalogue-page">
      <header className="page-header">
        <h1 className="page-title">Projetos</h1>
        <p className="page-subtitle">{openProjectsText(open.length)}</p>
      </header>
      <AddLine
        placeholder="Nome do projeto"
        color={color}
        colorLabel="Cor do novo projeto"
        onColor={setColor}
        onAdd={add}
      >
        <ClientSelect label="Cliente do projeto" clients={clients} value={clientId} onChange={setClientId} />
      </AddLine>
      {open.length === 0 ? (
        <p className="catalogue-empty">{NO_OPEN_PROJECTS}</p>
      ) : (
        <ul className="catalogue-list" aria-label="Projetos abertos">
          {open.map(row)}
        </ul>
      )}
      {archived.length > 0 && (
        <section className="catalogue-archived" aria-label="Projetos arquivados">
          <div className="catalogue-archived-head">
            <h2 className="catalogue-archived-title">Arquivados · {archived.length}</h2>
            <button
              type="button"
              className="button is-quiet"
              aria-expanded={showArchived}
              onClick={() => setShowArchived((v) => !v)}
            >
              {showArchived ? 'Esconder' : 'Mostrar'}
            </button>
          </div>
          {showArchived && (
            <ul className="catalogue-list is-archived" aria-label="Projetos arquivados">
              {archived.map(row)}
            </ul>
          )}
        </section>
      )}
      {deleting && (
        <ConfirmDialog
          text={deleteProjectText(deleting.name)}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            store.getState().deleteProject(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </div>
  );
}

function ProjectRow({
  project,
  clients,
  tasks,
  store,
  onDelete,
}: {
  project: Project;
  clients: readonly Client[];
  tasks: number;
  store: MainStoreApi;
  onDelete(): void;
}) {
  const update = (patch: Parameters<ReturnType<MainStoreApi['getState']>['updateProject']>[1]) =>
    store.getState().updateProject(project.id, patch);
  const isOpen = project.status === 'open';
  return (
    <li className="catalogue-row" data-id={project.id}>
      <ColorChoice color={project.color} label={`Cor de ${project.name}`} onChange={(color) => update({ color })} />
      <InlineName
        name={project.name}
        label="Nome do projeto"
        className="catalogue-name"
        onRename={(name) => update({ name })}
      />
      <span className="catalogue-meta">{countText(tasks, 'tarefa', 'tarefas')}</span>
      <ClientSelect
        label={`Cliente de ${project.name}`}
        clients={clients}
        value={project.clientId ?? ''}
        onChange={(id) => update({ clientId: id || null })}
      />
      <button
        type="button"
        className="button is-quiet"
        onClick={() => update({ status: isOpen ? 'archived' : 'open' })}
      >
        {isOpen ? 'Arquivar' : 'Reabrir'}
      </button>
      <DeleteButton label={`Excluir ${project.name}`} onClick={onDelete} />
    </li>
  );
}

function ClientSelect({
  label,
  clients,
  value,
  onChange,
}: {
  label: string;
  clients: readonly Client[];
  value: string;
  onChange(id: string): void;
}) {
  return (
    <select className="catalogue-select" aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{NO_CLIENT}</option>
      {clients.map((c) => (
        <option key={c.id} value={c.id}>
          {c.name}
        </option>
      ))}
    </select>
  );
}
