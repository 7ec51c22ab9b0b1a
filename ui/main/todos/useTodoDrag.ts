// Dragging a to-do with the pointer: it starts after 5 pixels, follows the pointer over the
// groups that take drops, and on release says where it landed.

import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from 'react';

import { takesDrops } from './groups';
import type { Todo, TodoGroup } from './types';

export const DRAG_START_PX = 5;

export interface DropTarget {
  group: TodoGroup;
  /** Index among the group's to-dos without the dragged one. */
  index: number;
}

export interface DragView {
  id: string;
  text: string;
  x: number;
  y: number;
  target: DropTarget | null;
}

/** The group section under the pointer (the nearest one when between two), and the index in it. */
function targetAt(list: HTMLElement, y: number, draggedId: string): DropTarget | null {
  let best: { el: HTMLElement; distance: number } | null = null;
  for (const el of list.querySelectorAll<HTMLElement>('[data-group]')) {
    const r = el.getBoundingClientRect();
    const distance = y < r.top ? r.top - y : y > r.bottom ? y - r.bottom : 0;
    if (!best || distance < best.distance) best = { el, distance };
  }
  if (!best) return null;
  const group = best.el.dataset.group as TodoGroup;
  if (!takesDrops(group)) return null;
  let index = 0;
  for (const item of best.el.querySelectorAll<HTMLElement>('[data-todo-id]')) {
    if (item.dataset.todoId === draggedId) continue;
    const r = item.getBoundingClientRect();
    if (y > r.top + r.height / 2) index++;
  }
  return { group, index };
}

export function useTodoDrag(list: RefObject<HTMLElement>, onDrop: (id: string, target: DropTarget) => void) {
  const [view, setView] = useState<DragView | null>(null);
  const press = useRef<{ todo: Todo; x: number; y: number; started: boolean } | null>(null);
  const drop = useRef(onDrop);
  drop.current = onDrop;
  const stop = useRef<() => void>(() => undefined);

  useEffect(() => () => stop.current(), []);

  const onPointerDown = useCallback(
    (e: ReactPointerEvent<HTMLElement>, todo: Todo) => {
      if (e.button !== 0 || (e.target as Element).closest('button, input, .td-picker')) return;
      press.current = { todo, x: e.clientX, y: e.clientY, started: false };
      let target: DropTarget | null = null;

      const move = (ev: PointerEvent) => {
        const p = press.current;
        if (!p) return;
        if (!p.started) {
          if (Math.hypot(ev.clientX - p.x, ev.clientY - p.y) < DRAG_START_PX) return;
          p.started = true;
          document.body.classList.add('td-is-dragging');
        }
        ev.preventDefault();
        target = list.current ? targetAt(list.current, ev.clientY, p.todo.id) : null;
        setView({ id: p.todo.id, text: p.todo.text, x: ev.clientX, y: ev.clientY, target });
      };
      const end = (commit: boolean) => {
        const p = press.current;
        stop.current();
        if (commit && p?.started && target) drop.current(p.todo.id, target);
      };
      const up = () => end(true);
      const lost = () => end(false);
      const cancel = (ev: KeyboardEvent) => {
        if (ev.key !== 'Escape' || !press.current?.started) return;
        ev.preventDefault();
        ev.stopPropagation();
        end(false);
      };
      stop.current = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        window.removeEventListener('pointercancel', lost);
        window.removeEventListener('keydown', cancel, true);
        document.body.classList.remove('td-is-dragging');
        press.current = null;
        setView(null);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
      window.addEventListener('pointercancel', lost);
      window.addEventListener('keydown', cancel, true);
    },
    [list],
  );

  return { view, onPointerDown };
}
