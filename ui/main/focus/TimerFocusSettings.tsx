// Settings › "Cronômetro", below "Contagem": the window flow switch, the focus apps with
// their categories and suggestions, and the names the user grouped.

import { useEffect, useMemo, useState, type FormEvent } from 'react';

import './focus.css';

import { durationShort } from '../../shared/format';
import { Switch } from '../../shared/Switch';
import { AppEditor } from './AppEditor';
import { CategoryBlock } from './CategoryBlock';
import { readAliases, readApps, readCategories } from './classify';
import { addCategory, deleteCategory, draftFromEntry, emptyDraft, removeAlias, removeApp } from './config';
import { suggestions, type Suggestion } from './suggestions';
import { focusTexts } from './texts';
import type { AppDraft, FocusApp, FocusHost } from './types';

export interface TimerFocusSettingsProps {
  host: FocusHost;
  /** The store's settings; the sections re-render when they change. */
  settings: Readonly<Record<string, unknown>>;
  /** The session has Wayland without X11: the sampler sees no window at all. */
  waylandOnly: boolean;
}

const MAX_CHIPS = 8;

export function TimerFocusSettings({ host, settings, waylandOnly }: TimerFocusSettingsProps) {
  const categoriesValue = settings['focus.categories'];
  const appsValue = settings['focus.apps'];
  const aliasesValue = settings['flow.aliases'];
  const categories = useMemo(() => readCategories({ 'focus.categories': categoriesValue }), [categoriesValue]);
  const apps = useMemo(() => readApps({ 'focus.apps': appsValue }), [appsValue]);
  const aliases = useMemo(() => Object.entries(readAliases({ 'flow.aliases': aliasesValue })), [aliasesValue]);

  const [editing, setEditing] = useState<AppDraft | null>(null);
  const [removing, setRemoving] = useState<FocusApp | null>(null);
  const [offered, setOffered] = useState<Suggestion[]>([]);

  useEffect(() => {
    let current = true;
    void suggestions(host).then((found) => {
      if (current) setOffered(found);
    });
    return () => {
      current = false;
    };
  }, [host, appsValue, aliasesValue]);

  return (
    <>
      <FlowSection host={host} on={settings['flow.enabled'] !== false} waylandOnly={waylandOnly} />

      <section className="focus-section" aria-labelledby="focus-apps-title">
        <div className="focus-section-head">
          <h3 id="focus-apps-title" className="focus-section-title">
            Apps de foco
          </h3>
          <button type="button" className="focus-button" onClick={() => setEditing(emptyDraft(categories))}>
            Adicionar app
          </button>
        </div>
        <p className="focus-text">
          Contam como apoio à tarefa (tempo total). O programa escolhido na tarefa conta como "no programa".{' '}
          <span className="focus-danger">Distração</span> não conta e aparece destacada.
        </p>
        <div className="focus-categories">
          {categories.map((category) => (
            <CategoryBlock
              key={category.id}
              host={host}
              category={category}
              categories={categories}
              apps={apps}
              onEdit={(app) => setEditing(app)}
              onRemove={setRemoving}
              onDelete={(c) => deleteCategory(host, c.id)}
            />
          ))}
          <NewCategory host={host} />
        </div>
        {offered.length > 0 && (
          <div className="focus-suggestions">
            <p className="focus-suggestions-title">{focusTexts.suggestionsHeading}</p>
            <div className="focus-chips">
              {offered.slice(0, MAX_CHIPS).map((s) => (
                <button
                  key={s.key}
                  type="button"
                  className="focus-chip"
                  onClick={() => setEditing(draftFromEntry(s, categories))}
                >
                  <span>{s.label}</span>
                  <span className="focus-chip-time">{durationShort(s.ms)}</span>
                </button>
              ))}
            </div>
          </div>
        )}
      </section>

      {aliases.length > 0 && (
        <section className="focus-section" aria-labelledby="focus-aliases-title">
          <h3 id="focus-aliases-title" className="focus-section-title">
            Nomes agrupados
          </h3>
          <p className="focus-text">
            Criados quando você renomeia uma entrada do registro de fluxo. O que chegar com o nome da esquerda passa a
            usar o da direita.
          </p>
          <ul className="focus-aliases">
            {aliases.map(([key, alias]) => (
              <li key={key} className="focus-alias">
                <span className="focus-alias-name">{alias.from}</span>
                <span className="focus-alias-arrow" aria-hidden="true">
                  →
                </span>
                <span className="focus-alias-name">{alias.to}</span>
                <button type="button" className="focus-button is-small" onClick={() => removeAlias(host, key)}>
                  Desfazer
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}

      {editing && <AppEditor host={host} draft={editing} categories={categories} onClose={() => setEditing(null)} />}
      {removing && (
        <ConfirmRemove
          app={removing}
          onCancel={() => setRemoving(null)}
          onConfirm={() => {
            removeApp(host, removing.id);
            setRemoving(null);
          }}
        />
      )}
    </>
  );
}

function FlowSection({ host, on, waylandOnly }: { host: FocusHost; on: boolean; waylandOnly: boolean }) {
  return (
    <section className="focus-section" aria-labelledby="focus-flow-title">
      <h3 id="focus-flow-title" className="focus-section-title">
        Fluxo de janelas
      </h3>
      <p className="focus-text">
        Enquanto o cronômetro roda, o Nuvra anota quais programas e sites estavam na frente. Fica tudo só neste
        computador.
      </p>
      {waylandOnly && (
        <p className="focus-warning" role="note">
          Esta sessão usa Wayland sem X11, que não informa ao Nuvra qual janela está na frente nem quando você para de
          mexer no computador: o fluxo fica vazio, os apps de foco não são reconhecidos e a inatividade não é detectada.
        </p>
      )}
      <div className="settings-row">
        <div className="settings-row-text">
          <span className="settings-row-label">Registrar o fluxo</span>
          <span className="settings-row-hint">
            O relatório da tarefa mostra o tempo por categoria (Design, Documentos…) e a sequência: Photoshop 25min →
            Google Docs 3min → Photoshop 40min.
          </span>
        </div>
        <Switch checked={on} label="Registrar o fluxo" onChange={(next) => host.setSetting('flow.enabled', next)} />
      </div>
    </section>
  );
}

function NewCategory({ host }: { host: FocusHost }) {
  const [name, setName] = useState('');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (addCategory(host, name)) setName('');
  };
  return (
    <form className="focus-new-category" onSubmit={submit}>
      <input
        className="focus-input"
        aria-label="Nova categoria"
        placeholder="Nova categoria (ex.: Áudio, Planilhas)"
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <button type="submit" className="focus-button" disabled={!name.trim()}>
        Criar categoria
      </button>
    </form>
  );
}

function ConfirmRemove({ app, onCancel, onConfirm }: { app: FocusApp; onCancel(): void; onConfirm(): void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);
  return (
    <div
      className="focus-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div className="focus-dialog is-small" role="alertdialog" aria-modal="true" aria-label="Tirar dos apps de foco">
        <p className="focus-dialog-text">{focusTexts.confirmRemoveApp(app.name)}</p>
        <div className="focus-dialog-actions">
          <button type="button" className="focus-button" onClick={onCancel}>
            Cancelar
          </button>
          <button type="button" className="focus-button is-danger" autoFocus onClick={onConfirm}>
            Tirar
          </button>
        </div>
      </div>
    </div>
  );
}
