// Rendering React into jsdom for the frame's and the shortcuts' tests (files that start with
// `// @vitest-environment jsdom`).

import { act, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  /** The first element matching, or a failure naming the selector. */
  get<T extends Element = HTMLElement>(selector: string): T;
  query<T extends Element = HTMLElement>(selector: string): T | null;
  texts(selector: string): string[];
  /** An element whose text is exactly `text` among those matching the selector. */
  byText<T extends Element = HTMLElement>(selector: string, text: string): T;
  unmount(): void;
}

export function render(element: ReactElement): Rendered {
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root!: Root;
  act(() => {
    root = createRoot(container);
    root.render(element);
  });
  const query = <T extends Element>(selector: string) => container.querySelector<T>(selector);
  return {
    container,
    query,
    get<T extends Element>(selector: string) {
      const found = query<T>(selector);
      if (!found) throw new Error(`nada corresponde a ${selector}`);
      return found;
    },
    texts: (selector) => [...container.querySelectorAll(selector)].map((e) => e.textContent ?? ''),
    byText<T extends Element>(selector: string, text: string) {
      const found = [...container.querySelectorAll<T>(selector)].find((e) => e.textContent === text);
      if (!found) throw new Error(`nenhum ${selector} com o texto ${text}`);
      return found;
    },
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Runs an update (a store change, a resolved promise) and lets React commit it. */
export async function settle(fn: () => void = () => undefined): Promise<void> {
  await act(async () => {
    fn();
    await Promise.resolve();
  });
}

export function click(element: Element): void {
  act(() => {
    element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    element.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
}

export interface KeyInit {
  key: string;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  meta?: boolean;
}

/** A key press on the element (the focused one by default); answers whether its default was kept. */
export function press(init: KeyInit, target: Element = document.activeElement ?? document.body): boolean {
  let kept = true;
  act(() => {
    kept = target.dispatchEvent(
      new KeyboardEvent('keydown', {
        key: init.key,
        ctrlKey: !!init.ctrl,
        shiftKey: !!init.shift,
        altKey: !!init.alt,
        metaKey: !!init.meta,
        bubbles: true,
        cancelable: true,
      }),
    );
  });
  return kept;
}

/** Types into a controlled field the way a user does: React sees an input event. */
export function type(field: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
