import { useState, type KeyboardEvent } from 'react';

import './shortcuts.css';

import type { Shortcut } from './registry';
import { noMatchText, searchShortcuts } from './search';

/** The searchable list of every shortcut, shared by the pop-up and the settings section. */
export function ShortcutsList({
  autoFocus = false,
  onEscapeEmpty,
}: {
  autoFocus?: boolean;
  onEscapeEmpty?: () => void;
}) {
  const [query, setQuery] = useState('');
  const sections = searchShortcuts(query);

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    // The pop-up closes on Escape only once the search is empty.
    e.stopPropagation();
    if (query !== '') setQuery('');
    else onEscapeEmpty?.();
  }

  return (
    <div className="shortcuts">
      <div className="shortcuts-search">
        <input
          type="text"
          aria-label="Buscar atalhos"
          placeholder="Buscar por ação ou tecla"
          value={query}
          autoFocus={autoFocus}
          spellCheck={false}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {query !== '' && (
          <button
            type="button"
            className="shortcuts-clear"
            aria-label="Limpar busca"
            title="Limpar busca"
            onClick={() => setQuery('')}
          >
            ×
          </button>
        )}
      </div>
      {sections.length === 0 ? (
        <p className="shortcuts-empty">{noMatchText(query)}</p>
      ) : (
        sections.map((section) => (
          <section key={section.group} className="shortcuts-group" aria-label={section.label}>
            <h4 className="shortcuts-group-title">{section.label}</h4>
            <ul>
              {section.entries.map((entry) => (
                <ShortcutRow key={entry.id} entry={entry} />
              ))}
            </ul>
          </section>
        ))
      )}
    </div>
  );
}

function ShortcutRow({ entry }: { entry: Shortcut }) {
  return (
    <li className="shortcut" data-shortcut={entry.id}>
      <span className="shortcut-action">
        {entry.action}
        {entry.where && <span className="shortcut-where"> · {entry.where}</span>}
      </span>
      <span className="shortcut-keys">
        {entry.keys.map((text, i) => (
          <span key={text} className="shortcut-alt">
            {i > 0 && <span className="shortcut-or">ou</span>}
            <KeyCaps text={text} />
          </span>
        ))}
      </span>
    </li>
  );
}

export function KeyCaps({ text }: { text: string }) {
  return (
    <>
      {text.split('+').map((cap, i) => (
        <kbd key={i}>{cap}</kbd>
      ))}
    </>
  );
}
