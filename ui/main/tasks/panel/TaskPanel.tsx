import './panel.css';

import { useEffect, useMemo, useRef } from 'react';
import { useStore } from 'zustand';

import type { DetailsStoreApi } from '../../store/details';
import type { MainStoreApi } from '../../store/store';
import { PanelStoresContext } from './context';
import { NewTaskForm } from './NewTaskForm';
import { TaskDetails, type PanelSlots } from './TaskDetails';

/**
 * Clicks that leave the panel open: on other tasks (they open theirs), on menus and
 * dialogs the panel opened, on the notice at the bottom.
 */
const KEEPS_PANEL_OPEN = '[data-task-id], .ctx-menu-layer, .overlay, .toast';

/** The sheet on the right: the creation panel or the open task's details. */
export function TaskPanel({
  store,
  details,
  slots = {},
}: {
  store: MainStoreApi;
  details: DetailsStoreApi;
  slots?: PanelSlots;
}) {
  const openId = useStore(store, (s) => s.openTaskId);
  const task = useStore(store, (s) => (openId && openId !== 'new' ? s.tasks.find((t) => t.id === openId) : undefined));
  const stores = useMemo(() => ({ main: store, details }), [store, details]);
  const sheet = useRef<HTMLElement>(null);
  const open = openId === 'new' || !!task;

  useEffect(() => {
    if (!open) return;
    const close = () => store.getState().closeTask();
    // Bubbling: a field or a menu that uses Escape itself marks the event first.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) close();
    };
    const onPointer = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (!target || sheet.current?.contains(target) || target.closest?.(KEEPS_PANEL_OPEN)) return;
      close();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, [open, store]);

  if (!open) return null;
  const close = () => store.getState().closeTask();
  return (
    <PanelStoresContext.Provider value={stores}>
      <aside
        ref={sheet}
        className="task-panel"
        role="dialog"
        aria-label={openId === 'new' ? 'Nova tarefa' : 'Tarefa'}
        data-panel-task={openId ?? undefined}
      >
        {openId === 'new' ? (
          <NewTaskForm key="new" onClose={close} />
        ) : (
          <TaskDetails key={task!.id} task={task!} slots={slots} onClose={close} />
        )}
      </aside>
    </PanelStoresContext.Provider>
  );
}
