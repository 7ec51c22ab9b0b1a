// A to-do's context menu, on the to-dos page and (without the entries that need the page) in
// the calendar.

import { tidy, type MenuEntry } from '../menu';
import { addDays } from '../store/days';
import { nextMonday } from '../store/times';
import type { TodoStoreApi } from './store';
import type { Todo } from './types';

/** The days offered by name, in the order the menus and the day picker show them. */
export function quickDays(today: string): Array<{ label: string; day: string | null }> {
  return [
    { label: 'Hoje', day: today },
    { label: 'Amanhã', day: addDays(today, 1) },
    { label: 'Próxima segunda', day: nextMonday(today) },
    { label: 'Sem data', day: null },
  ];
}

export function todoMenu(store: TodoStoreApi, todo: Todo, options: { inCalendar?: boolean } = {}): MenuEntry[] {
  const s = () => store.getState();
  const inPage = !options.inCalendar;
  return tidy([
    { kind: 'item', label: todo.doneAt === null ? 'Concluir' : 'Reabrir', run: () => s().toggle(todo.id) },
    inPage && { kind: 'item', label: 'Editar texto', run: () => s().setEditing(todo.id) },
    {
      kind: 'submenu',
      label: 'Mudar data',
      entries: tidy([
        ...quickDays(s().today).map(({ label, day }): MenuEntry => ({
          kind: 'item',
          label,
          checked: todo.due === day,
          run: () => s().setDue(todo.id, day),
        })),
        inPage && { kind: 'separator' },
        inPage && { kind: 'item', label: 'Escolher dia…', run: () => s().setPickDate(todo.id) },
      ]),
    },
    { kind: 'item', label: 'Transformar em tarefa', run: () => s().toTask(todo.id) },
    { kind: 'separator' },
    { kind: 'item', label: 'Excluir', danger: true, run: () => s().trash(todo.id) },
  ]);
}
