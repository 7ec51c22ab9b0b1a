// "Programas": the programs a task can count, each a name and the file the system runs.

import { useState } from 'react';
import { useStore } from 'zustand';

import { ConfirmDialog, DeleteButton, InlineName } from '../../catalogues';
import type { MainStoreApi } from '../../store';
import type { Program } from '../../store/types';

export function ProgramsSection({ store }: { store: MainStoreApi }) {
  const programs = useStore(store, (s) => s.programs);
  const [name, setName] = useState('');
  const [exe, setExe] = useState('');
  const [deleting, setDeleting] = useState<Program | null>(null);
  const ready = name.trim() !== '' && exe.trim() !== '';

  return (
    <section className="settings-section" aria-labelledby="workflow-programs-title">
      <h3 id="workflow-programs-title" className="settings-section-title">
        Programas
      </h3>
      <p className="settings-section-text">
        O executável é o nome do arquivo do programa, como aparece no gerenciador de tarefas (por exemplo,
        Photoshop.exe).
      </p>
      {programs.length > 0 && (
        <ul className="catalogue-list workflow-list" aria-label="Programas">
          {programs.map((program) => (
            <li key={program.id} className="catalogue-row" data-id={program.id}>
              <InlineName
                name={program.name}
                label="Nome do programa"
                className="catalogue-name"
                onRename={(next) => store.getState().saveProgram(next, program.exe, program.id)}
              />
              <InlineName
                name={program.exe}
                label="Executável"
                className="workflow-exe"
                onRename={(next) => store.getState().saveProgram(program.name, next, program.id)}
              />
              <DeleteButton label={`Excluir ${program.name}`} onClick={() => setDeleting(program)} />
            </li>
          ))}
        </ul>
      )}
      <form
        className="workflow-add"
        onSubmit={(e) => {
          e.preventDefault();
          if (!ready) return;
          store.getState().saveProgram(name, exe);
          setName('');
          setExe('');
        }}
      >
        <input
          className="field-input"
          aria-label="Nome do programa"
          placeholder="Nome do programa"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <input
          className="field-input workflow-exe-field"
          aria-label="Executável"
          placeholder="Executável"
          value={exe}
          onChange={(e) => setExe(e.target.value)}
        />
        <button type="submit" className="button" disabled={!ready}>
          Adicionar
        </button>
      </form>
      {deleting && (
        <ConfirmDialog
          text={`Excluir o programa “${deleting.name}”? As tarefas que contam nele continuam contando.`}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            store.getState().deleteProgram(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </section>
  );
}
