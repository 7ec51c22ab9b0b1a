// The island's menus and drop-downs. They open inside the island's own page, never as
// windows of their own: the page is the only place the island can draw.

import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';

import type { Anchor } from './pill';
import { PAGE, placeBeside, placeInPage } from './shapes';
import type { MenuCommand, MenuEntry } from './texts';

/** Puts the element where `place` says once its size is known; hidden until then. */
function usePlaced(place: (size: { width: number; height: number }) => { left: number; top: number }) {
  const ref = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: 'hidden', left: 0, top: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { left, top } = place({ width: el.offsetWidth, height: el.offsetHeight });
    setStyle({ left, top });
    // Placed once, when it opens: the page does not move under an open menu.
  }, []);
  return { ref, style };
}

function Check({ on }: { on: boolean }) {
  return (
    <span className="isl-menu-check" aria-hidden="true">
      {on ? '✓' : ''}
    </span>
  );
}

function MenuList({
  entries,
  place,
  onRun,
}: {
  entries: MenuEntry[];
  place(size: { width: number; height: number }): { left: number; top: number };
  onRun(command: MenuCommand): void;
}) {
  const { ref, style } = usePlaced(place);
  const [sub, setSub] = useState<{ index: number; item: { left: number; right: number; top: number } } | null>(null);
  return (
    <div className="isl-menu" role="menu" ref={ref} style={style}>
      {entries.map((entry, i) => {
        if (entry.kind === 'separator') return <div key={i} className="isl-menu-sep" role="separator" />;
        if (entry.kind === 'submenu')
          return (
            <div key={i} className="isl-menu-holder">
              <button
                type="button"
                role="menuitem"
                aria-haspopup="menu"
                aria-expanded={sub?.index === i}
                className={sub?.index === i ? 'isl-menu-item is-open' : 'isl-menu-item'}
                onMouseEnter={(e) => {
                  const r = e.currentTarget.getBoundingClientRect();
                  setSub({ index: i, item: { left: r.left, right: r.right, top: r.top } });
                }}
                onClick={(e) => {
                  const r = e.currentTarget.getBoundingClientRect();
                  setSub({ index: i, item: { left: r.left, right: r.right, top: r.top } });
                }}
              >
                <Check on={false} />
                <span className="isl-menu-label">{entry.label}</span>
                <span className="isl-menu-more" aria-hidden="true">
                  ›
                </span>
              </button>
              {sub?.index === i && (
                <MenuList key={i} entries={entry.items} place={(size) => placeBeside(sub.item, size)} onRun={onRun} />
              )}
            </div>
          );
        return (
          <button
            key={i}
            type="button"
            role={entry.checked === undefined ? 'menuitem' : 'menuitemcheckbox'}
            aria-checked={entry.checked}
            disabled={entry.disabled}
            className="isl-menu-item"
            onMouseEnter={() => setSub(null)}
            onClick={() => onRun(entry.command)}
          >
            <Check on={entry.checked === true} />
            <span className="isl-menu-label">{entry.label}</span>
          </button>
        );
      })}
    </div>
  );
}

export function ContextMenu({
  entries,
  at,
  onRun,
}: {
  entries: MenuEntry[];
  at: { x: number; y: number };
  onRun(command: MenuCommand): void;
}) {
  return <MenuList entries={entries} place={(size) => placeInPage(at, size)} onRun={onRun} />;
}

export interface Choice<V> {
  value: V;
  label: string;
  color?: string;
}

/** A drop-down's list under its button, or above it when the page has no room below. */
export function ChoiceList<V>({
  label,
  choices,
  chosen,
  anchor,
  onPick,
}: {
  label: string;
  choices: ReadonlyArray<Choice<V>>;
  chosen: V;
  anchor: Anchor;
  onPick(value: V): void;
}): ReactNode {
  const { ref, style } = usePlaced((size) => {
    const below = anchor.bottom + 4;
    const top = below + size.height <= PAGE.height - 4 ? below : anchor.top - 4 - size.height;
    return placeInPage({ x: anchor.left, y: top }, size);
  });
  return (
    <div className="isl-menu isl-list" role="listbox" aria-label={label} ref={ref} style={style}>
      {choices.map((c, i) => (
        <button
          key={i}
          type="button"
          role="option"
          aria-selected={c.value === chosen}
          className="isl-menu-item"
          onClick={() => onPick(c.value)}
        >
          <Check on={c.value === chosen} />
          {c.color && <span className="isl-swatch" style={{ background: c.color }} aria-hidden="true" />}
          <span className="isl-menu-label">{c.label}</span>
        </button>
      ))}
    </div>
  );
}
