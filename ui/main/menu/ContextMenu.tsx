import './menu.css';

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';

import { closeMenu, type MenuEntry, refreshMenu, useMenu } from './menu';

/** The one menu host of the window: mount it once. */
export function ContextMenuHost() {
  const open = useMenu((s) => s.open);
  useMenu((s) => s.revision);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeMenu();
      }
    };
    const onAway = (e: Event) => {
      if (!(e.target instanceof Node) || !document.querySelector('.ctx-menu-layer')?.contains(e.target)) closeMenu();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onAway, true);
    window.addEventListener('blur', closeMenu);
    window.addEventListener('resize', closeMenu);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onAway, true);
      window.removeEventListener('blur', closeMenu);
      window.removeEventListener('resize', closeMenu);
    };
  }, [open]);
  if (!open) return null;
  const entries = typeof open.entries === 'function' ? open.entries() : open.entries;
  return (
    <div className="ctx-menu-layer" onContextMenu={(e) => e.preventDefault()}>
      <MenuList entries={entries} x={open.x} y={open.y} root />
    </div>
  );
}

function MenuList({ entries, x, y, root = false }: { entries: MenuEntry[]; x: number; y: number; root?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const [armed, setArmed] = useState<number | null>(null);
  const [sub, setSub] = useState<{ index: number; x: number; y: number } | null>(null);

  // Kept inside the window: flipped to the left or up when it would overflow.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { width, height } = el.getBoundingClientRect();
    const left = x + width > window.innerWidth - 4 ? Math.max(4, window.innerWidth - width - 4) : x;
    const top = y + height > window.innerHeight - 4 ? Math.max(4, window.innerHeight - height - 4) : y;
    setPos({ left, top });
  }, [x, y, entries.length]);

  useEffect(() => {
    if (!root) return;
    // The first input gets the focus; otherwise the menu itself, for the arrow keys.
    const input = ref.current?.querySelector('input');
    (input ?? ref.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])'))?.focus();
  }, [root]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const items = [...(ref.current?.querySelectorAll<HTMLElement>(':scope > [role="menuitem"]') ?? [])];
    if (!items.length) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = e.key === 'ArrowDown' ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]!.focus();
  };

  const choose = (entry: Extract<MenuEntry, { kind: 'item' }>, index: number) => {
    if (entry.disabled) return;
    if (entry.confirm && armed !== index) {
      setArmed(index);
      return;
    }
    if (entry.keepOpen) {
      entry.run();
      refreshMenu();
      return;
    }
    closeMenu();
    entry.run();
  };

  return (
    <div
      ref={ref}
      className="ctx-menu"
      role="menu"
      style={{ left: pos.left, top: pos.top }}
      onKeyDown={onKeyDown}
      tabIndex={-1}
    >
      {entries.map((entry, i) => {
        switch (entry.kind) {
          case 'separator':
            return <div key={i} className="ctx-sep" role="separator" />;
          case 'label':
            return (
              <div key={i} className="ctx-label">
                {entry.text}
              </div>
            );
          case 'input':
            return <MenuInput key={i} entry={entry} />;
          case 'submenu':
            return (
              <div
                key={i}
                role="menuitem"
                tabIndex={-1}
                aria-haspopup="menu"
                aria-disabled={entry.disabled || undefined}
                className={`ctx-item has-sub${sub?.index === i ? ' is-open' : ''}`}
                onPointerEnter={(e) => {
                  if (entry.disabled) return;
                  const r = e.currentTarget.getBoundingClientRect();
                  setSub({ index: i, x: r.right - 2, y: r.top - 4 });
                }}
                onClick={(e) => {
                  if (entry.disabled) return;
                  const r = e.currentTarget.getBoundingClientRect();
                  setSub({ index: i, x: r.right - 2, y: r.top - 4 });
                }}
                onKeyDown={(e) => {
                  if ((e.key === 'ArrowRight' || e.key === 'Enter') && !entry.disabled) {
                    const r = e.currentTarget.getBoundingClientRect();
                    setSub({ index: i, x: r.right - 2, y: r.top - 4 });
                  }
                }}
              >
                <span className="ctx-text">{entry.label}</span>
                <span className="ctx-chevron" aria-hidden>
                  ›
                </span>
                {sub?.index === i && <MenuList entries={entry.entries} x={sub.x} y={sub.y} />}
              </div>
            );
          case 'item': {
            const asking = entry.confirm && armed === i;
            return (
              <div
                key={i}
                role="menuitem"
                tabIndex={-1}
                aria-disabled={entry.disabled || undefined}
                className={`ctx-item${entry.danger ? ' is-danger' : ''}${asking ? ' is-asking' : ''}`}
                onPointerEnter={() => setSub(null)}
                onClick={(e) => {
                  e.stopPropagation();
                  choose(entry, i);
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault();
                    choose(entry, i);
                  }
                }}
              >
                {entry.checked !== undefined && (
                  <span className="ctx-check" aria-hidden>
                    {entry.checked ? '✓' : ''}
                  </span>
                )}
                {entry.color && <span className="ctx-dot" style={{ background: entry.color }} aria-hidden />}
                <span className="ctx-text">{asking ? entry.confirm : entry.label}</span>
                {entry.hint && !asking && <span className="ctx-hint">{entry.hint}</span>}
              </div>
            );
          }
        }
      })}
    </div>
  );
}

function MenuInput({ entry }: { entry: Extract<MenuEntry, { kind: 'input' }> }) {
  const [text, setText] = useState('');
  return (
    <input
      className="ctx-input"
      placeholder={entry.placeholder}
      aria-label={entry.placeholder}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        entry.onChange?.(e.target.value);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && text.trim()) {
          e.preventDefault();
          if (entry.onSubmit(text.trim()) !== false) closeMenu();
        }
      }}
    />
  );
}
