// "Criar tarefas do resumo": the assistant's summary pasted in, its tasks listed to review,
// the ticked ones created and linked to the note.

import { useEffect, useMemo, useState } from 'react';

import { dueLabel, today } from '../../shared/format';
import { DialogFrame } from '../frame/DialogFrame';
import { parseSummaryTasks } from './summary';
import { createButtonLabel } from './tools';
import type { SummaryTask } from './summary';

export interface TasksDialogProps {
  /** The clipboard's text, or what it could be read as. */
  readClipboard(): Promise<string>;
  /** The note's body as Markdown, where an answer pasted into the note would be. */
  noteMarkdown(): string;
  onCreate(tasks: SummaryTask[]): void;
  onClose(): void;
}

const PLACEHOLDER = '## Tarefas\n- [ ] Enviar a proposta | Responsável: Ana | Prazo: 05/11/2026';

/** Markdown escapes ("\\-", "\\[") would hide the list from the parser. */
const unescapeMarkdown = (text: string) => text.replace(/\\([\\`*_{}[\]()#+\-.!|>~<])/g, '$1');

export function TasksDialog({ readClipboard, noteMarkdown, onCreate, onClose }: TasksDialogProps) {
  const [text, setText] = useState('');
  const tasks = useMemo(() => parseSummaryTasks(text, today()), [text]);
  const [ticked, setTicked] = useState<boolean[]>([]);
  useEffect(() => setTicked(tasks.map(() => true)), [tasks]);

  useEffect(() => {
    let live = true;
    void (async () => {
      const clip = await readClipboard().catch(() => '');
      if (!live) return;
      if (parseSummaryTasks(clip, today()).length) {
        setText(clip);
        return;
      }
      const body = unescapeMarkdown(noteMarkdown());
      if (parseSummaryTasks(body, today()).length) setText(body);
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const chosen = tasks.filter((_, i) => ticked[i] !== false);
  return (
    <DialogFrame title="Criar tarefas do resumo" className="rec-tasks-dialog" onClose={onClose}>
      <div className="dialog-body">
        <p className="dialog-text">
          Cole aqui o resumo que o Claude devolveu. O Nuvra procura a seção “Tarefas” e lista cada item. Desmarque o que
          não quiser criar.
        </p>
        <textarea
          className="rec-summary-input"
          aria-label="Resumo da reunião"
          placeholder={PLACEHOLDER}
          rows={8}
          value={text}
          autoFocus
          onChange={(e) => setText(e.target.value)}
        />
        {text.trim() && !tasks.length && <p className="rec-note">Nenhuma tarefa encontrada nesse texto.</p>}
        {tasks.length > 0 && (
          <ul className="rec-task-list">
            {tasks.map((t, i) => (
              <li key={`${i}-${t.title}`}>
                <label>
                  <input
                    type="checkbox"
                    checked={ticked[i] !== false}
                    onChange={(e) =>
                      setTicked((all) => tasks.map((_, j) => (j === i ? e.target.checked : all[j] !== false)))
                    }
                  />
                  <span className="rec-task-title">{t.title}</span>
                  {t.owner && <span className="rec-task-meta">{t.owner}</span>}
                  {t.due && <span className="rec-task-meta">{dueLabel(t.due)}</span>}
                </label>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="dialog-actions">
        <button type="button" className="button" onClick={onClose}>
          Cancelar
        </button>
        <button
          type="button"
          className="button is-primary"
          disabled={!chosen.length}
          onClick={() => {
            onCreate(chosen);
            onClose();
          }}
        >
          {createButtonLabel(chosen.length)}
        </button>
      </div>
    </DialogFrame>
  );
}
