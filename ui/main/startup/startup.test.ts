import { describe, expect, it, vi } from 'vitest';

import type { DataSource } from '../../shared/db';
import { runStartup } from './startup';

const db = { kind: 'browser' } as DataSource;

describe('main window start-up', () => {
  it('opens, tidies and loads in that order; a tidying failure does not stop it', async () => {
    const order: string[] = [];
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await runStartup({
      open: async () => (order.push('open'), db),
      closeLeftovers: async () => {
        order.push('close');
        throw new Error('sessão');
      },
      load: async (d) => void order.push(d === db ? 'load' : 'load?'),
    });
    expect(order).toEqual(['open', 'close', 'load']);
  });

  it.each(['open', 'load'] as const)('fails when %s fails, and nothing after it runs', async (step) => {
    const order: string[] = [];
    const attempt = runStartup({
      open: async () => {
        order.push('open');
        if (step === 'open') throw 'file is not a database';
        return db;
      },
      closeLeftovers: async () => void order.push('close'),
      load: async () => {
        order.push('load');
        throw 'no such table: tasks';
      },
    });
    await expect(attempt).rejects.toBe(step === 'open' ? 'file is not a database' : 'no such table: tasks');
    expect(order).toEqual(step === 'open' ? ['open'] : ['open', 'close', 'load']);
  });
});
