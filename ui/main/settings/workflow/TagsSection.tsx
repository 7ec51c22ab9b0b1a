// "Etiquetas": name and colour of each tag; a new one proposes the first colour no tag uses.

import { useState } from 'react';
import { useStore } from 'zustand';

import { nextFreeColor } from '../../../shared/palette';
import { AddLine, ColorChoice, ConfirmDialog, DeleteButton, InlineName } from '../../catalogues';
import type { MainStoreApi } from '../../store';
import type { Tag } from '../../store/types';

export function TagsSection({ store }: { store: MainStoreApi }) {
  const tags = useStore(store, (s) => s.tags);
  const [picked, setPicked] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Tag | null>(null);
  const color = picked ?? nextFreeColor(tags.map((t) => t.color));

  return (
    <section className="settings-section" aria-labelledby="workflow-tags-title">
      <h3 id="workflow-tags-title" className="settings-section-title">
        Etiquetas
      </h3>
      <AddLine
        placeholder="Nova etiqueta"
        color={color}
        colorLabel="Cor da nova etiqueta"
        onColor={setPicked}
        onAdd={(name) => {
          store.getState().saveTag(name, color);
          setPicked(null);
          return true;
        }}
      />
      {tags.length === 0 ? (
        <p className="catalogue-empty">Nenhuma etiqueta ainda.</p>
      ) : (
        <ul className="catalogue-list workflow-list" aria-label="Etiquetas">
          {tags.map((tag) => (
            <li key={tag.id} className="catalogue-row" data-id={tag.id}>
              <ColorChoice
                color={tag.color}
                label={`Cor de ${tag.name}`}
                onChange={(c) => store.getState().saveTag(tag.name, c, tag.id)}
              />
              <InlineName
                name={tag.name}
                label="Nome da etiqueta"
                className="catalogue-name"
                onRename={(name) => store.getState().saveTag(name, tag.color, tag.id)}
              />
              <DeleteButton label={`Excluir ${tag.name}`} onClick={() => setDeleting(tag)} />
            </li>
          ))}
        </ul>
      )}
      {deleting && (
        <ConfirmDialog
          text={`Excluir a etiqueta “${deleting.name}”? Ela sai das tarefas que a usam.`}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            store.getState().deleteTag(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </section>
  );
}
