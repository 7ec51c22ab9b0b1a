import { useState } from 'react';

import { MAX_LEAD_DAYS, nextOccurrenceText, recurrenceLabel, ruleLabel } from '../../store/recurrence';
import type { Recurrence, Task } from '../../store/types';
import { useActions, useMain } from './context';
import { changesOf, draftFor, leadDaysOf, ruleOf, WEEK_FROM_MONDAY, type RuleDraft } from './repeat';

export function RepeatSection({ task }: { task: Task }) {
  const { main } = useActions();
  const recurrence = useMain((s) => s.recurrences.find((r) => r.id === task.recurrenceId) ?? null);
  const [draft, setDraft] = useState<RuleDraft | null>(null);

  function save(d: RuleDraft) {
    const rule = ruleOf(d);
    if (!rule) return;
    if (!recurrence) main().createRecurrence(task.id, rule, leadDaysOf(d));
    else {
      const change = changesOf(recurrence, d);
      if (change) main().updateRecurrence(recurrence.id, change);
    }
    setDraft(null);
  }

  return (
    <section className="tp-section tp-repeat">
      <h3 className="tp-section-title">Repetir</h3>
      <p className="tp-repeat-rule">{recurrenceLabel(recurrence)}</p>
      {recurrence && <p className="tp-repeat-next">{nextOccurrenceText(recurrence)}</p>}
      {draft ? (
        <RuleEditor draft={draft} onChange={setDraft} onSave={() => save(draft)} onCancel={() => setDraft(null)} />
      ) : (
        <RepeatActions
          task={task}
          recurrence={recurrence}
          onEdit={() => setDraft(draftFor(recurrence, task.dueDate))}
        />
      )}
    </section>
  );
}

function RepeatActions({ task, recurrence, onEdit }: { task: Task; recurrence: Recurrence | null; onEdit(): void }) {
  const { main } = useActions();
  if (!recurrence)
    return (
      <div className="tp-row">
        <button type="button" className="button" onClick={onEdit}>
          Repetir esta tarefa
        </button>
      </div>
    );
  return (
    <div className="tp-row">
      <button type="button" className="button" onClick={onEdit}>
        Alterar regra
      </button>
      <button
        type="button"
        className="button"
        onClick={() => main().setRecurrencePaused(recurrence.id, !recurrence.paused)}
      >
        {recurrence.paused ? 'Retomar' : 'Pausar'}
      </button>
      <button type="button" className="button" onClick={() => main().setTemplateFromTask(task.id)}>
        Usar esta tarefa como modelo
      </button>
      <button type="button" className="button is-danger-text" onClick={() => main().stopRecurrence(recurrence.id)}>
        Parar de repetir
      </button>
    </div>
  );
}

const KINDS: ReadonlyArray<{ kind: RuleDraft['kind']; label: string }> = [
  { kind: 'weekly', label: 'Semanal' },
  { kind: 'monthly', label: 'Mensal' },
  { kind: 'interval', label: 'A cada n dias' },
];

function RuleEditor({
  draft,
  onChange,
  onSave,
  onCancel,
}: {
  draft: RuleDraft;
  onChange(d: RuleDraft): void;
  onSave(): void;
  onCancel(): void;
}) {
  const rule = ruleOf(draft);
  const set = (patch: Partial<RuleDraft>) => onChange({ ...draft, ...patch });
  const toggleDay = (day: number) =>
    set({ days: draft.days.includes(day) ? draft.days.filter((d) => d !== day) : [...draft.days, day] });

  return (
    <div className="tp-rule-editor" role="group" aria-label="Regra de repetição">
      <div className="tp-segmented" role="radiogroup" aria-label="Tipo de repetição">
        {KINDS.map((k) => (
          <button
            key={k.kind}
            type="button"
            role="radio"
            aria-checked={draft.kind === k.kind}
            onClick={() => set({ kind: k.kind })}
          >
            {k.label}
          </button>
        ))}
      </div>

      {draft.kind === 'weekly' && (
        <>
          <div className="tp-weekdays" role="group" aria-label="Dias da semana">
            {WEEK_FROM_MONDAY.map((w) => (
              <button
                key={w.day}
                type="button"
                className="tp-weekday"
                aria-label={w.name}
                aria-pressed={draft.days.includes(w.day)}
                onClick={() => toggleDay(w.day)}
              >
                {w.short}
              </button>
            ))}
          </div>
          <div className="tp-segmented" role="radiogroup" aria-label="Frequência">
            {([1, 2] as const).map((every) => (
              <button
                key={every}
                type="button"
                role="radio"
                aria-checked={draft.every === every}
                onClick={() => set({ every })}
              >
                {every === 1 ? 'Toda semana' : 'A cada 2 semanas'}
              </button>
            ))}
          </div>
        </>
      )}
      {draft.kind === 'monthly' && (
        <label className="tp-inline">
          No dia
          <NumberInput
            label="Dia do mês"
            value={draft.monthDay}
            min={1}
            max={31}
            onChange={(monthDay) => set({ monthDay })}
          />
        </label>
      )}
      {draft.kind === 'interval' && (
        <label className="tp-inline">
          A cada
          <NumberInput
            label="Intervalo em dias"
            value={draft.intervalDays}
            min={1}
            max={365}
            onChange={(intervalDays) => set({ intervalDays })}
          />
          dias
        </label>
      )}
      <label className="tp-inline">
        Criar
        <NumberInput
          label="Dias de antecedência"
          value={draft.leadDays}
          min={0}
          max={MAX_LEAD_DAYS}
          onChange={(leadDays) => set({ leadDays })}
        />
        dias antes do prazo
      </label>
      <p className="tp-rule-preview">{rule ? ruleLabel(rule) : 'Escolha ao menos um dia.'}</p>
      <div className="tp-row">
        <button type="button" className="button" onClick={onCancel}>
          Cancelar
        </button>
        <button type="button" className="button is-primary" disabled={!rule} onClick={onSave}>
          Salvar
        </button>
      </div>
    </div>
  );
}

function NumberInput({
  label,
  value,
  min,
  max,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange(n: number): void;
}) {
  return (
    <input
      type="number"
      className="tp-input tp-number"
      aria-label={label}
      min={min}
      max={max}
      value={Number.isFinite(value) ? value : ''}
      onChange={(e) => onChange(e.target.value === '' ? NaN : Number(e.target.value))}
    />
  );
}
