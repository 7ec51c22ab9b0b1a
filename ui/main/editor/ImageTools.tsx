// An image's tools while the pointer is over it (alignment, viewer, removal, the resize
// handle), moving it between blocks by dragging, and the viewer.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import { failureText } from '../../shared/errors';
import { DRAG_THRESHOLD, moveTarget, resizedWidth, type Align } from './geometry';
import { ensureBlockAfter } from './dom';
import type { EditorServices } from './services';

// The tools' own size, and a margin: an image smaller than this has them above it.
const TOOLS_FIT_WIDTH = 180;
const TOOLS_FIT_HEIGHT = 80;

const alignOf = (figure: HTMLElement): Align => {
  const a = figure.getAttribute('data-align');
  return a === 'center' || a === 'right' ? a : 'left';
};

export function ImageTools({
  figure,
  region,
  body,
  onLeave,
  onChange,
  onView,
  onRemove,
}: {
  figure: HTMLElement;
  region: HTMLElement;
  body: HTMLElement;
  onLeave(): void;
  onChange(): void;
  onView(): void;
  onRemove(): void;
}) {
  const [box, setBox] = useState({ left: 0, top: 0, width: 0, height: 0 });
  const [, redraw] = useState(0);
  const busy = useRef(false);

  const measure = () => {
    const img = figure.querySelector('img') ?? figure;
    const f = img.getBoundingClientRect();
    const b = body.getBoundingClientRect();
    setBox({ left: f.left - b.left, top: f.top - b.top, width: f.width, height: f.height });
  };
  useLayoutEffect(measure, [figure, body]);

  // Leaving the image (and its tools) hides them, unless a drag is under way.
  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      if (busy.current) return;
      const t = e.target as Element | null;
      if (t && (figure.contains(t) || t.closest('.rt-img-tools, .rt-img-handle'))) return;
      onLeave();
    };
    window.addEventListener('pointermove', onMove);
    return () => window.removeEventListener('pointermove', onMove);
  }, [figure, onLeave]);

  const align = (a: Align) => {
    figure.setAttribute('data-align', a);
    onChange();
    requestAnimationFrame(measure);
    redraw((n) => n + 1);
  };

  const resize = (down: React.PointerEvent) => {
    down.preventDefault();
    down.stopPropagation();
    busy.current = true;
    const start = figure.getBoundingClientRect().width;
    const a = alignOf(figure);
    const max = region.clientWidth;
    const onMove = (e: PointerEvent) => {
      figure.style.width = `${resizedWidth(start, e.clientX - down.clientX, a, max)}px`;
      measure();
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      busy.current = false;
      onChange();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };

  const current = alignOf(figure);
  return (
    <>
      <div className="rt-img-frame" style={box} aria-hidden="true" />
      {/* Over a small image the tools would hide it: they sit above it instead. */}
      <div
        className="rt-img-tools"
        style={
          box.width >= TOOLS_FIT_WIDTH && box.height >= TOOLS_FIT_HEIGHT
            ? { left: box.left + 6, top: box.top + 6 }
            : { left: box.left, top: box.top - 34 }
        }
      >
        {(
          [
            ['left', 'Alinhar à esquerda', 'M2 3.5h12M2 6.5h7M2 9.5h12M2 12.5h7'],
            ['center', 'Centralizar', 'M2 3.5h12M4.5 6.5h7M2 9.5h12M4.5 12.5h7'],
            ['right', 'Alinhar à direita', 'M2 3.5h12M7 6.5h7M2 9.5h12M7 12.5h7'],
          ] as const
        ).map(([a, label, d]) => (
          <button
            key={a}
            type="button"
            className="rt-img-tool"
            aria-label={label}
            title={label}
            aria-pressed={current === a}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => align(a)}
          >
            <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
              <path d={d} fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
            </svg>
          </button>
        ))}
        <button type="button" className="rt-img-tool" aria-label="Ampliar" title="Ampliar" onClick={onView}>
          <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
            <path
              d="M9.5 2.5h4v4M6.5 13.5h-4v-4M13.5 2.5 9 7M2.5 13.5 7 9"
              fill="none"
              stroke="currentColor"
              strokeWidth="1.5"
              strokeLinecap="round"
            />
          </svg>
        </button>
        <button
          type="button"
          className="rt-img-tool is-danger"
          aria-label="Remover imagem"
          title="Remover imagem"
          onClick={onRemove}
        >
          <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
            <path d="M4 4l8 8M12 4l-8 8" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
          </svg>
        </button>
      </div>
      <span
        className="rt-img-handle"
        role="slider"
        aria-label="Redimensionar imagem"
        aria-valuenow={Math.round(box.width)}
        title="Arraste para redimensionar"
        style={{ left: box.left + box.width - 8, top: box.top + box.height - 8 }}
        onPointerDown={resize}
      />
    </>
  );
}

/**
 * A press on an image: moving the pointer 5 pixels makes it a move among the region's blocks
 * (`showLine` draws where it would land, in the body's coordinates); a press and release
 * without that opens the viewer.
 */
export function imageGesture(
  down: PointerEvent,
  figure: HTMLElement,
  region: HTMLElement,
  body: HTMLElement,
  on: { showLine(y: number | null): void; view(): void; moved(): void },
): void {
  let moving = false;
  let target: ReturnType<typeof moveTarget> = null;
  const blocks = () => [...region.children].filter((c) => c !== figure);
  const onMove = (e: PointerEvent) => {
    if (!moving && Math.hypot(e.clientX - down.clientX, e.clientY - down.clientY) < DRAG_THRESHOLD) return;
    moving = true;
    const list = blocks();
    target = moveTarget(
      list.map((b) => b.getBoundingClientRect()),
      e.clientY,
      region.getBoundingClientRect().top,
    );
    if (!target) return on.showLine(null);
    const r = list[target.index]!.getBoundingClientRect();
    on.showLine((target.before ? r.top : r.bottom) - body.getBoundingClientRect().top);
  };
  const onUp = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    on.showLine(null);
    if (!moving) return on.view();
    if (!target) return;
    const block = blocks()[target.index]!;
    if (target.before) block.before(figure);
    else block.after(figure);
    ensureBlockAfter(region, figure);
    on.moved();
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
}

export function ImageViewer({
  figure,
  services,
  onClose,
}: {
  figure: HTMLElement;
  services: EditorServices;
  onClose(): void;
}) {
  const img = figure.querySelector('img');
  const name = figure.getAttribute('data-name') ?? img?.getAttribute('alt') ?? '';
  const rel = figure.getAttribute('data-file');
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  return (
    <div
      className="rt-viewer"
      role="dialog"
      aria-modal="true"
      aria-label={name}
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <img className="rt-viewer-img" src={img?.getAttribute('src') ?? ''} alt={name} draggable={false} />
      <div className="rt-viewer-bar">
        <span className="rt-viewer-name">{name}</span>
        {rel && services.isDesktop() && (
          <button
            type="button"
            className="button"
            onClick={() =>
              void services.openAttachment(rel).catch((e: unknown) => services.toast(failureText(e), 'error'))
            }
          >
            Abrir no programa padrão
          </button>
        )}
        <button type="button" className="button" onClick={onClose}>
          Fechar
        </button>
      </div>
    </div>
  );
}
