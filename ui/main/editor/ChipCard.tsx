// The card of a link chip: what it is, where it goes, and what can be done with it.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import { addressWithoutScheme, linkService, type ServiceId } from '../../shared/link-services';
import { ServiceIcon } from '../../shared/ServiceIcon';
import { CARD_GAP, cardLeft } from './geometry';

export function ChipCard({
  chip,
  renaming: startRenaming,
  body,
  onClose,
  onChange,
  onOpen,
  onToText,
  onRemove,
  toast,
}: {
  chip: HTMLElement;
  renaming: boolean;
  /** The editor's text area, which the card is placed in. */
  body: HTMLElement;
  /** `backToText`: the caret goes back after the chip (closed with Escape). */
  onClose(backToText: boolean): void;
  onChange(): void;
  onOpen(): void;
  onToText(): void;
  onRemove(): void;
  toast(text: string, tone?: 'info' | 'error'): void;
}) {
  const card = useRef<HTMLDivElement>(null);
  const href = chip.getAttribute('href') ?? '';
  const svc = (chip.getAttribute('data-svc') ?? 'web') as ServiceId;
  const name = chip.querySelector('.rt-name')?.textContent ?? '';
  const [editing, setEditing] = useState<string | null>(startRenaming ? name : null);
  const [at, setAt] = useState({ left: 0, top: 0 });

  useLayoutEffect(() => {
    const c = chip.getBoundingClientRect();
    const b = body.getBoundingClientRect();
    setAt({ left: cardLeft(c.left, b.left, b.width) - b.left, top: c.bottom - b.top + CARD_GAP });
  }, [chip, body]);

  // Closes on a press outside card and chip, and when the chip leaves the note.
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!card.current?.contains(t) && !chip.contains(t)) onClose(false);
    };
    // Escape closes the card, not what holds the editor (a panel closing on Escape).
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || card.current?.querySelector('.rt-card-input')) return;
      e.preventDefault();
      e.stopPropagation();
      onClose(true);
    };
    window.addEventListener('keydown', onKey, true);
    const gone = new MutationObserver(() => !chip.isConnected && onClose(false));
    gone.observe(body, { childList: true, subtree: true });
    window.addEventListener('pointerdown', onDown, true);
    return () => {
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      gone.disconnect();
    };
  }, [chip, body, onClose]);

  const commit = (value: string) => {
    setEditing(null);
    const next = value.trim();
    if (!next || next === name) return;
    const label = chip.querySelector('.rt-name');
    if (label) label.textContent = next;
    chip.setAttribute('data-named', '1');
    onChange();
  };

  return (
    <div ref={card} className="rt-card" role="dialog" aria-label="Link" style={{ left: at.left, top: at.top }}>
      <div className="rt-card-head">
        <ServiceIcon id={svc} size={20} />
        {editing === null ? (
          <button type="button" className="rt-card-name" title="Renomear" onClick={() => setEditing(name)}>
            {name}
          </button>
        ) : (
          <input
            className="rt-card-input"
            aria-label="Nome do link"
            autoFocus
            value={editing}
            onChange={(e) => setEditing(e.target.value)}
            onBlur={(e) => commit(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                commit(e.currentTarget.value);
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                setEditing(null);
              }
            }}
          />
        )}
      </div>
      <p className="rt-card-where">{`${linkService(href).kind} · ${addressWithoutScheme(href)}`}</p>
      <div className="rt-card-actions">
        <button type="button" className="rt-card-button" onClick={onOpen}>
          Abrir
        </button>
        <button type="button" className="rt-card-button" onClick={() => setEditing(name)}>
          Renomear
        </button>
        <button
          type="button"
          className="rt-card-button"
          onClick={() =>
            navigator.clipboard.writeText(href).then(
              () => toast('Link copiado'),
              () => toast('Não foi possível copiar o link.', 'error'),
            )
          }
        >
          Copiar link
        </button>
        <button type="button" className="rt-card-button" onClick={onToText}>
          Converter em link puro
        </button>
        <button type="button" className="rt-card-button is-danger" onClick={onRemove}>
          Remover
        </button>
      </div>
    </div>
  );
}
