// The reports page's figures for its period and client, recomputed when what they are made of
// changes. A computation that ends after the page was left, or for a period or client no
// longer chosen, is dropped.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';

import { now } from '../../shared/clock';
import { errorMessage } from '../../shared/errors';
import type { MainStoreApi } from '../store';
import type { PeriodId } from './calendar';
import { computeReport, type ReportDb } from './data';
import type { ReportData, ReportSource } from './types';

/**
 * Store changes wait this long before computing, so that a burst of them (typing in the task
 * panel over the page) computes once; the user's own choices compute at once.
 */
export const RECOMPUTE_DELAY_MS = 150;

export interface ReportState {
  /** The last figures computed, possibly for earlier inputs while `ready` is false. */
  data: ReportData | null;
  /** What `data` was computed from (the CSV files are made of the same). */
  source: ReportSource | null;
  /** `data` is for the current inputs. */
  ready: boolean;
  error: string | null;
}

interface Result {
  inputs: readonly unknown[];
  data: ReportData | null;
  source: ReportSource | null;
  error: string | null;
}

export function useReport(store: MainStoreApi, db: ReportDb, period: PeriodId, clientId: string | null): ReportState {
  const tasks = useStore(store, (s) => s.tasks);
  const statuses = useStore(store, (s) => s.statuses);
  const statusChanges = useStore(store, (s) => s.statusChanges);
  const sessions = useStore(store, (s) => s.sessions);
  const types = useStore(store, (s) => s.types);
  const clients = useStore(store, (s) => s.clients);
  const settings = useStore(store, (s) => s.settings);
  const inputs = useMemo(
    () => [db, period, clientId, tasks, statuses, statusChanges, sessions, types, clients, settings] as const,
    [db, period, clientId, tasks, statuses, statusChanges, sessions, types, clients, settings],
  );
  const [result, setResult] = useState<Result | null>(null);
  // One computation at a time: on years of history one takes a second or more, and a store
  // that changes faster than that (a catch-up after start, a burst of edits) must neither pile
  // computations up nor starve the page. Changes made meanwhile compute once it ends.
  const latest = useRef(inputs);
  latest.current = inputs;
  const runner = useRef({ running: false, again: false, live: true, run: 0 });

  /** `fresh`: a new period or client, which does not wait for figures nobody will see. */
  const start = (fresh = false) => {
    const r = runner.current;
    if (r.running && !fresh) {
      r.again = true;
      return;
    }
    const run = ++r.run;
    r.running = true;
    r.again = false;
    const taken = latest.current;
    const [tDb, tPeriod, tClient, tTasks, tStatuses, tChanges, tSessions, tTypes, tClients, tSettings] = taken;
    // The running timer is read as it is now; its ticks alone do not recompute the page.
    const source: ReportSource = {
      tasks: tTasks,
      statuses: tStatuses,
      statusChanges: tChanges,
      sessions: tSessions,
      types: tTypes,
      clients: tClients,
      settings: tSettings,
      timer: store.getState().timer,
    };
    const done = (next: Result) => {
      if (run !== r.run) return; // overtaken by a new choice
      r.running = false;
      if (!r.live) return;
      // Figures of another period or client are dropped; figures of an older store are shown
      // until the computation that follows replaces them.
      const [db2, period2, client2] = latest.current;
      if (db2 === tDb && period2 === tPeriod && client2 === tClient) setResult(next);
      // What changed meanwhile computes after a pause as long as the computation took: a store
      // that keeps changing gets fresh figures at most half of the time, and the work that
      // changes it (a catch-up after start, say) keeps its share of the thread.
      if (r.again || latest.current !== taken) {
        r.running = true;
        r.again = false;
        setTimeout(
          () => {
            if (run !== r.run || !r.live) return;
            r.running = false;
            start();
          },
          Math.max(RECOMPUTE_DELAY_MS, performance.now() - began),
        );
      }
    };
    const began = performance.now();
    computeReport(tDb, source, tPeriod, tClient, now()).then(
      (data) => done({ inputs: taken, data, source, error: null }),
      (e: unknown) => done({ inputs: taken, data: null, source: null, error: errorMessage(e) }),
    );
  };

  useEffect(() => {
    const r = runner.current;
    r.live = true;
    return () => {
      r.live = false;
    };
  }, []);

  const chosen = useRef<readonly unknown[] | null>(null);
  useEffect(() => {
    // Immediate for the first figures and for a new period, client or database.
    const choice = [db, period, clientId];
    const immediate = !chosen.current || choice.some((v, i) => v !== chosen.current![i]);
    chosen.current = choice;
    if (immediate) {
      start(true);
      return;
    }
    const timer = setTimeout(() => start(), RECOMPUTE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [inputs]);

  const ready = result !== null && result.inputs === inputs;
  return {
    data: result?.data ?? null,
    source: result?.source ?? null,
    ready: ready && result.error === null,
    error: ready ? result.error : null,
  };
}
