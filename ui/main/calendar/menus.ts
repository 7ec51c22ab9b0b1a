// The right-click menu of an event on the calendar.

import type { MenuEntry } from '../menu';
import type { CalendarPageDeps } from './context';
import { recolourEvent } from './moves';
import { PALETTE, type Occurrence } from './types';

export function eventMenu(deps: CalendarPageDeps, occ: Occurrence): MenuEntry[] {
  const calendar = deps.calendar.getState;
  const remove: MenuEntry = occ.series
    ? {
        kind: 'submenu',
        label: 'Excluir',
        entries: [
          { kind: 'item', label: 'Só este', danger: true, run: () => calendar().deleteOccurrence(occ, 'one') },
          {
            kind: 'item',
            label: 'Este e todas as repetições',
            danger: true,
            run: () => calendar().deleteOccurrence(occ, 'all'),
          },
        ],
      }
    : { kind: 'item', label: 'Excluir', danger: true, run: () => calendar().deleteOccurrence(occ, 'one') };
  return [
    { kind: 'item', label: 'Abrir', run: () => calendar().openEvent(occ.occId) },
    { kind: 'item', label: 'Duplicar', run: () => void calendar().duplicate(occ) },
    {
      kind: 'submenu',
      label: 'Mudar cor',
      entries: PALETTE.map((p): MenuEntry => ({
        kind: 'item',
        label: p.name,
        color: p.color,
        checked: occ.color === p.color,
        run: () => void recolourEvent(deps, occ, p.color),
      })),
    },
    { kind: 'separator' },
    remove,
  ];
}
