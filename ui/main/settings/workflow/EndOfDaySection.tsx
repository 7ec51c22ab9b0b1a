// "Prazo": the time of day at which a deadline without a time falls due.

import { useEffect, useId, useState } from 'react';
import { useStore } from 'zustand';

import { endOfDay, type MainStoreApi } from '../../store';
import { parseTimeOfDay } from './time';
import { DEADLINE_HINT, DEADLINE_TITLE, END_OF_DAY_HINT, END_OF_DAY_LABEL, invalidTimeText } from './texts';

export function EndOfDaySection({ store }: { store: MainStoreApi }) {
  const stored = useStore(store, (s) => s.settings['tasks.endOfDay']);
  const shown = endOfDay({ 'tasks.endOfDay': stored });
  const [draft, setDraft] = useState(shown);
  const [error, setError] = useState<string | null>(null);
  const fieldId = useId();
  const hintId = useId();

  useEffect(() => setDraft(shown), [shown]);

  function commit() {
    const time = parseTimeOfDay(draft);
    if (time === null) {
      setError(invalidTimeText(draft.trim()));
      setDraft(shown);
      return;
    }
    setError(null);
    setDraft(time);
    if (time !== stored) store.getState().setSetting('tasks.endOfDay', time);
  }

  return (
    <section className="settings-section" aria-labelledby={`${fieldId}-title`}>
      <h3 id={`${fieldId}-title`} className="settings-section-title">
        {DEADLINE_TITLE}
      </h3>
      <p className="settings-section-text">{DEADLINE_HINT}</p>
      <div className="settings-row">
        <div className="settings-row-text">
          <label htmlFor={fieldId} className="settings-row-label">
            {END_OF_DAY_LABEL}
          </label>
          <span id={hintId} className="settings-row-hint">
            {END_OF_DAY_HINT}
          </span>
          {error && (
            <span className="settings-row-hint is-error" role="alert">
              {error}
            </span>
          )}
        </div>
        <input
          id={fieldId}
          className="field-input workflow-time"
          inputMode="numeric"
          placeholder="18:00"
          aria-describedby={hintId}
          aria-invalid={error !== null}
          value={draft}
          onChange={(e) => {
            setDraft(e.target.value);
            setError(null);
          }}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.currentTarget.blur();
          }}
        />
      </div>
    </section>
  );
}
