// The reports page's figures for its period and client, recomputed when what they are made of
// changes. A computation that ends after the page was left or its inputs moved on is dropped.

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
  const chosen = useRef<readonly unknown[] | null>(null);

  useEffect(() => {
    let live = true;
    const run = () => {
      // The running timer is read as it is now; its ticks alone do not recompute the page.
      const source: ReportSource = {
        tasks,
        statuses,
        statusChanges,
        sessions,
        types,
        clients,
        settings,
        timer: store.getState().timer,
      };
      computeReport(db, source, period, clientId, now()).then(
        (data) => live && setResult({ inputs, data, source, error: null }),
        (e: unknown) => live && setResult({ inputs, data: null, source: null, error: errorMessage(e) }),
      );
    };
    // Immediate for the first figures and for a new period, client or database.
    const choice = [db, period, clientId];
    const immediate = result === null || !chosen.current || choice.some((v, i) => v !== chosen.current![i]);
    chosen.current = choice;
    const timer = immediate ? null : setTimeout(run, RECOMPUTE_DELAY_MS);
    if (immediate) run();
    return () => {
      live = false;
      if (timer !== null) clearTimeout(timer);
    };
    // `result` only picks the delay; it must not start another computation by itself.
  }, [inputs]);

  const ready = result !== null && result.inputs === inputs;
  return {
    data: result?.data ?? null,
    source: result?.source ?? null,
    ready: ready && result.error === null,
    error: ready ? result.error : null,
  };
}
