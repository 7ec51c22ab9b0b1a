// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, render, type Rendered } from '../../test/dom-testing';
import { CalendarView } from './CalendarView';
import type { TaskData } from './useTaskData';

const empty: TaskData = {
  filtered: [],
  facts: new Map(),
  tracked: new Map(),
  statuses: [],
  statusById: new Map(),
  doneIds: new Set(),
  clientById: new Map(),
  projectById: new Map(),
  typeById: new Map(),
  tagById: new Map(),
  endOfDay: '18:00',
  today: '2031-07-15',
};

let view: Rendered;
beforeEach(() => {
  // jsdom draws nothing, so nothing resizes.
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
    unobserve() {}
  };
  setClock(() => new Date(2031, 6, 15, 10, 0).getTime());
  view = render(<CalendarView data={empty} />);
});
afterEach(() => {
  view.unmount();
  setClock();
});

describe('Calendário', () => {
  it('opens on the month of the injected clock, and "Hoje" comes back to it', () => {
    expect(view.get('.cal-month').textContent).toBe('Julho de 2031');
    expect(view.get('.cal-day.is-today').dataset.day).toBe('2031-07-15');
    click(view.get('[aria-label="Próximo mês"]'));
    click(view.get('[aria-label="Próximo mês"]'));
    expect(view.get('.cal-month').textContent).toBe('Setembro de 2031');
    click(view.byText('.cal-nav button', 'Hoje'));
    expect(view.get('.cal-month').textContent).toBe('Julho de 2031');
  });
});
