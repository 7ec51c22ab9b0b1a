// "Início": the greeting, what runs now, today's time, the board at a glance, deadlines,
// estimates against real time and time with clients, all from the store in memory.

import { useMemo, type ComponentType } from 'react';
import { useStore } from 'zustand';

import { greeting } from '../../shared/format';
import type { MainStoreApi } from '../store';
import type { LiveClock } from '../timer/live';
import { ClientTimeCard, DeadlinesCard, EstimatesCard, NowCard, Tiles, TodayCard } from './cards';
import { longDate } from '../../shared/format';
import { greetingLine, homeFigures, rangesAt, sessionTime } from './home';
import { useMinute } from './minute';

export interface HomePageProps {
  store: MainStoreApi;
  /** The clock every live value on screen follows (the timer views' own). */
  clock: LiveClock;
  /** Cards other parts of the window put in the page's places. */
  slots?: { todos?: ComponentType };
}

export function HomePage({ store, clock, slots = {} }: HomePageProps) {
  const Todos = slots.todos;
  const ready = useStore(store, (s) => s.ready);
  const tasks = useStore(store, (s) => s.tasks);
  const statuses = useStore(store, (s) => s.statuses);
  const statusChanges = useStore(store, (s) => s.statusChanges);
  const sessions = useStore(store, (s) => s.sessions);
  const clients = useStore(store, (s) => s.clients);
  const projects = useStore(store, (s) => s.projects);
  const settings = useStore(store, (s) => s.settings);
  const at = useMinute();
  const { dayFrom, weekFrom } = rangesAt(at);

  const figures = useMemo(
    () => homeFigures({ tasks, statuses, statusChanges, sessions, clients, projects, settings }, at),
    [tasks, statuses, statusChanges, sessions, clients, projects, settings, at],
  );
  const time = useMemo(() => sessionTime(sessions, tasks, dayFrom, weekFrom), [sessions, tasks, dayFrom, weekFrom]);

  return (
    <div className="page-view home-page" data-ready={ready ? '' : undefined}>
      <header className="page-header home-header">
        <h1 className="page-title">{greetingLine(greeting(), settings['user.name'])}</h1>
        <p className="page-subtitle home-date">{longDate(at)}</p>
      </header>
      <div className="home-top">
        <NowCard store={store} clock={clock} doing={figures.doing} />
        <TodayCard clock={clock} base={time} dayFrom={dayFrom} weekFrom={weekFrom} />
      </div>
      <Tiles figures={figures} onGo={(page) => store.getState().setPage(page)} />
      <div className="home-grid">
        <DeadlinesCard store={store} rows={figures.deadlines} />
        <section className="home-slot" data-slot="todos">
          {Todos && <Todos />}
        </section>
        <EstimatesCard store={store} rows={figures.estimates} />
        <ClientTimeCard rows={figures.clientTimes} />
      </div>
    </div>
  );
}
