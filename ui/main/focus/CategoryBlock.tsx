// One category of the "Apps de foco" list: its colour, name and count, then its apps.

import { useEffect, useRef, useState } from 'react';

import { DESIGN, DISTRACTION, PERMANENT_CATEGORIES } from './builtins';
import { categoryLock, editCategory, saveApp } from './config';
import { FocusIcon } from './icons';
import type { FocusApp, FocusCategory, FocusHost } from './types';

interface CategoryBlockProps {
  host: FocusHost;
  category: FocusCategory;
  categories: readonly FocusCategory[];
  /** Every app; the block shows those of its category. */
  apps: readonly FocusApp[];
  onEdit(app: FocusApp): void;
  onRemove(app: FocusApp): void;
  onDelete(category: FocusCategory): void;
}

/** How the app is recognised, as one line. */
export function recognition(app: Pick<FocusApp, 'exe' | 'title'>): string {
  const parts: string[] = [];
  if (app.exe.trim()) parts.push(app.exe.trim());
  if (app.title.trim()) parts.push(`título: ${app.title.trim()}`);
  return parts.join(' · ') || 'pelo nome do site';
}

function countText(category: FocusCategory, count: number): string {
  let text = `${count} ${count === 1 ? 'app' : 'apps'}`;
  if (category.id === DISTRACTION) text += ' · não conta como foco';
  if (category.id === DESIGN) text += ' · define o programa da peça';
  return text;
}

/**
 * The colour is written when the picker is closed (the native change event), not at every
 * step of a drag through the colours.
 */
function ColorField({ value, label, onCommit }: { value: string; label: string; onCommit(color: string): void }) {
  const [local, setLocal] = useState(value);
  const ref = useRef<HTMLInputElement>(null);
  const commit = useRef(onCommit);
  commit.current = onCommit;
  useEffect(() => setLocal(value), [value]);
  useEffect(() => {
    const input = ref.current;
    if (!input) return;
    const onChange = () => commit.current(input.value);
    input.addEventListener('change', onChange);
    return () => input.removeEventListener('change', onChange);
  }, []);
  return (
    <input
      ref={ref}
      type="color"
      className="focus-color"
      aria-label={label}
      value={local}
      onChange={(e) => setLocal(e.target.value)}
    />
  );
}

function CategoryName({ category, onCommit }: { category: FocusCategory; onCommit(name: string): void }) {
  const [name, setName] = useState(category.name);
  useEffect(() => setName(category.name), [category.name]);
  return (
    <input
      className="focus-category-name"
      aria-label="Nome da categoria"
      value={name}
      onChange={(e) => setName(e.target.value)}
      onBlur={() => {
        const trimmed = name.trim();
        if (trimmed && trimmed !== category.name) onCommit(trimmed);
        else setName(category.name);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        if (e.key === 'Escape') {
          setName(category.name);
          e.currentTarget.blur();
        }
      }}
    />
  );
}

export function CategoryBlock({ host, category, categories, apps, onEdit, onRemove, onDelete }: CategoryBlockProps) {
  const own = apps.filter((a) => a.categoryId === category.id);
  const lock = categoryLock(category.id, apps);
  const deleteHint = lock === 'has-apps' ? 'Mova os apps para outra categoria antes' : 'Excluir categoria';

  return (
    <div className="focus-category">
      <div className="focus-category-head">
        <ColorField
          value={category.color}
          label={`Cor de ${category.name}`}
          onCommit={(color) => editCategory(host, category.id, { color })}
        />
        <CategoryName category={category} onCommit={(name) => editCategory(host, category.id, { name })} />
        <span className="focus-category-count">{countText(category, own.length)}</span>
        {!PERMANENT_CATEGORIES.has(category.id) && (
          <span className="focus-category-delete" title={deleteHint}>
            <button
              type="button"
              className="focus-icon-button is-danger"
              aria-label={deleteHint}
              disabled={lock !== null}
              onClick={() => onDelete(category)}
            >
              <TrashIcon />
            </button>
          </span>
        )}
      </div>
      {own.map((app) => (
        <div key={app.id} className="focus-app">
          <span className="focus-app-icon" style={{ color: category.color }}>
            <FocusIcon name={app.icon} />
          </span>
          <span className="focus-app-name">{app.name}</span>
          <span className="focus-app-how" title="Como o Nuvra reconhece">
            {recognition(app)}
          </span>
          <select
            className="focus-select"
            aria-label={`Categoria de ${app.name}`}
            value={app.categoryId}
            onChange={(e) => saveApp(host, { ...app, categoryId: e.target.value })}
          >
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="focus-icon-button"
            aria-label="Editar"
            title="Editar"
            onClick={() => onEdit(app)}
          >
            <PencilIcon />
          </button>
          <button
            type="button"
            className="focus-icon-button"
            aria-label="Tirar dos apps de foco"
            title="Tirar dos apps de foco"
            onClick={() => onRemove(app)}
          >
            <CloseIcon />
          </button>
        </div>
      ))}
    </div>
  );
}

const glyph = (d: string) => (
  <svg
    width="14"
    height="14"
    viewBox="0 0 24 24"
    fill="none"
    stroke="currentColor"
    strokeWidth={2}
    strokeLinecap="round"
    strokeLinejoin="round"
    aria-hidden="true"
  >
    <path d={d} />
  </svg>
);
const TrashIcon = () => glyph('M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3');
const PencilIcon = () => glyph('M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4');
const CloseIcon = () => glyph('M6 6l12 12M18 6L6 18');
