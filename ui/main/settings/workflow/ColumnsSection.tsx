// "Colunas": the board's columns left to right. The five seed columns can be renamed,
// recoloured and moved; the ones the user adds also choose how they work and can go.

import { useMemo, useState } from 'react';
import { useStore } from 'zustand';

import { ColorChoice, ConfirmDialog, DeleteButton, InlineName } from '../../catalogues';
import { STATUS_KINDS, statusOfKind, type MainStoreApi } from '../../store';
import type { Status, StatusKind } from '../../store/types';
import { columnDeletedText, KIND_ROLES } from '../../tasks/texts';

export function ColumnsSection({ store }: { store: MainStoreApi }) {
  const statuses = useStore(store, (s) => s.statuses);
  const tasks = useStore(store, (s) => s.tasks);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Status | null>(null);

  const kindOptions = useMemo(
    () =>
      STATUS_KINDS.map((kind) => {
        const seed = statusOfKind(statuses, kind);
        return { kind, label: seed ? `${seed.name} (${KIND_ROLES[kind]})` : KIND_ROLES[kind] };
      }),
    [statuses],
  );
  const counts = useMemo(() => {
    const byStatus = new Map<string, number>();
    for (const t of tasks) if (t.archivedAt === null) byStatus.set(t.statusId, (byStatus.get(t.statusId) ?? 0) + 1);
    return byStatus;
  }, [tasks]);

  const api = () => store.getState();

  return (
    <section className="settings-section" aria-labelledby="workflow-columns-title">
      <h3 id="workflow-columns-title" className="settings-section-title">
        Colunas
      </h3>
      <p className="settings-section-text">
        As colunas do quadro, da esquerda para a direita. Clique no nome para renomear. As colunas que você cria
        escolhem como funcionam.
      </p>
      <ol className="catalogue-list workflow-list" aria-label="Colunas">
        {statuses.map((status, i) => (
          <li key={status.id} className="catalogue-row" data-id={status.id}>
            <ColorChoice
              color={status.color}
              label={`Cor de ${status.name}`}
              onChange={(color) => api().updateStatus(status.id, { color })}
            />
            <InlineName
              key={renaming === status.id ? 'renaming' : 'shown'}
              name={status.name}
              label="Nome da coluna"
              className="catalogue-name"
              startEditing={renaming === status.id}
              onRename={(name) => api().updateStatus(status.id, { name })}
            />
            {status.custom ? (
              <select
                className="catalogue-select workflow-kind"
                aria-label={`Como ${status.name} funciona`}
                title="Funciona como"
                value={status.kind}
                onChange={(e) => api().setStatusKind(status.id, e.target.value as StatusKind)}
              >
                {kindOptions.map((o) => (
                  <option key={o.kind} value={o.kind}>
                    {o.label}
                  </option>
                ))}
              </select>
            ) : (
              <span className="catalogue-meta workflow-role">{KIND_ROLES[status.kind]}</span>
            )}
            <span className="workflow-row-actions">
              <button
                type="button"
                className="row-icon-button"
                aria-label={`Mover ${status.name} para a esquerda`}
                title="Mover para a esquerda"
                disabled={i === 0}
                onClick={() => api().moveStatus(status.id, -1)}
              >
                ←
              </button>
              <button
                type="button"
                className="row-icon-button"
                aria-label={`Mover ${status.name} para a direita`}
                title="Mover para a direita"
                disabled={i === statuses.length - 1}
                onClick={() => api().moveStatus(status.id, 1)}
              >
                →
              </button>
              <button
                type="button"
                className="row-icon-button"
                aria-label={`Nova coluna à direita de ${status.name}`}
                title="Nova coluna à direita"
                onClick={() => setRenaming(api().addStatus(status.id))}
              >
                +
              </button>
              {status.custom ? (
                <DeleteButton label={`Excluir ${status.name}`} onClick={() => setDeleting(status)} />
              ) : (
                <span className="row-icon-spacer" />
              )}
            </span>
          </li>
        ))}
      </ol>
      {deleting && (
        <DeleteColumnDialog
          status={deleting}
          statuses={statuses}
          taskCount={counts.get(deleting.id) ?? 0}
          onCancel={() => setDeleting(null)}
          onDelete={(targetId) => {
            api().deleteStatus(deleting.id, targetId);
            api().showToast(columnDeletedText(deleting.name));
            setDeleting(null);
          }}
        />
      )}
    </section>
  );
}

function DeleteColumnDialog({
  status,
  statuses,
  taskCount,
  onCancel,
  onDelete,
}: {
  status: Status;
  statuses: readonly Status[];
  taskCount: number;
  onCancel(): void;
  onDelete(targetId: string): void;
}) {
  const others = statuses.filter((s) => s.id !== status.id);
  // The column to its left, as on the board, or the first that remains.
  const index = statuses.findIndex((s) => s.id === status.id);
  const fallback = (index > 0 ? statuses[index - 1] : others[0])!;
  const [target, setTarget] = useState(fallback.id);
  const moving =
    taskCount === 0
      ? ''
      : taskCount === 1
        ? ' A tarefa dela vai para a coluna escolhida.'
        : ` As ${taskCount} tarefas dela vão para a coluna escolhida.`;
  return (
    <ConfirmDialog
      text={`Excluir a coluna “${status.name}”?${moving}`}
      onCancel={onCancel}
      onConfirm={() => onDelete(target)}
    >
      {taskCount > 0 && (
        <label className="confirm-dialog-field">
          <span>Mover as tarefas para</span>
          <select className="catalogue-select" value={target} onChange={(e) => setTarget(e.target.value)}>
            {others.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
      )}
    </ConfirmDialog>
  );
}
