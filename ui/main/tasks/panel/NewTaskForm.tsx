import { useState, type KeyboardEvent } from 'react';

import { matchesShortcut } from '../../shortcuts';
import type { NewTaskFields, TaskPatch } from '../../store/types';
import { useActions, useMain } from './context';
import { newTaskFields } from './rules';
import { TaskFields } from './TaskFields';

export function NewTaskForm({ onClose }: { onClose(): void }) {
  const { main } = useActions();
  const statuses = useMain((s) => s.statuses);
  // The defaults are read once: the form owns its values from then on.
  const [fields, setFields] = useState(() => newTaskFields(statuses, main().newTaskDefaults));
  const ready = fields.title.trim() !== '';

  function create() {
    if (!ready) return;
    const { countMode, ...rest } = fields;
    const given: NewTaskFields = countMode ? { ...rest, countMode } : rest;
    const state = main();
    const onCreated = state.newTaskOnCreated;
    const id = state.createTask(given);
    if (!id) return;
    onCreated?.(id);
    state.closeTask();
    state.showToast('Tarefa criada');
  }

  const patch = (p: TaskPatch) => setFields((f) => ({ ...f, ...p }));

  function onKeyDown(e: KeyboardEvent) {
    if (matchesShortcut(e, 'tasks.create')) {
      e.preventDefault();
      create();
    }
  }

  return (
    <div className="tp-body tp-new" onKeyDown={onKeyDown}>
      <header className="tp-head">
        <h2 className="tp-heading">Nova tarefa</h2>
        <button type="button" className="tp-icon-button" aria-label="Fechar" title="Fechar" onClick={onClose}>
          ×
        </button>
      </header>
      <div className="tp-scroll">
        <input
          className="tp-title"
          aria-label="Nome da tarefa"
          placeholder="Nome da tarefa"
          autoFocus
          value={fields.title}
          onChange={(e) => setFields((f) => ({ ...f, title: e.target.value }))}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
              e.preventDefault();
              create();
            }
          }}
        />
        <TaskFields value={fields} onPatch={patch} />
      </div>
      <footer className="tp-foot">
        <span className="tp-hint">Enter para criar</span>
        <button type="button" className="button is-primary" disabled={!ready} onClick={create}>
          Criar tarefa
        </button>
      </footer>
    </div>
  );
}
