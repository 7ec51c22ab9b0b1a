import { afterEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { saveApp } from './config';
import { SUGGESTION_PERIOD_MS, suggestions } from './suggestions';
import { task, testHost, type TestHost } from '../../test/focus-host';

const NOW = 1_750_000_000_000;
const MIN = 60_000;
const DAY = 86_400_000;

afterEach(() => setClock());

let seq = 0;
/** One window-flow row in session `session` of task `taskId`, `minutes` long, ending `daysAgo` before now. */
async function flow(
  host: TestHost,
  session: string,
  label: string | null,
  minutes: number,
  { exe = 'slack', category = '' as string | null, daysAgo = 1, taskId = 't1' } = {},
) {
  const end = NOW - daysAgo * DAY;
  await host.data.exec(
    'INSERT OR IGNORE INTO time_sessions (id, task_id, started_at, ended_at) VALUES ($1, $2, $3, $4)',
    [session, taskId, end - 3_600_000, end],
  );
  await host.data.exec(
    `INSERT INTO window_events (id, session_id, exe, label, category, app_id, started_at, ended_at)
     VALUES ($1, $2, $3, $4, $5, '', $6, $7)`,
    [`w${++seq}`, session, exe, label, category, end - minutes * MIN, end],
  );
}

describe('suggestions', () => {
  it('offers labels without a category seen in 3 sessions for 15 minutes within 30 days', async () => {
    setClock(() => NOW);
    const host = await testHost({
      settings: { 'flow.aliases': { quadro: { from: 'Quadro', to: 'Trello' } } },
      tasks: [task('t1', { countMode: 'program', programExe: 'krita' })],
    });
    // Slack: 3 sessions and 16 minutes inside the period (the oldest row only partly).
    await flow(host, 's1', 'Slack', 5, { exe: '?', daysAgo: 2 });
    await flow(host, 's2', 'Slack', 5);
    await host.data.exec(
      `INSERT INTO window_events (id, session_id, exe, label, category, app_id, started_at, ended_at)
       VALUES ('edge', 's3', '?', 'Slack', '', '', $1, $2)`,
      [NOW - SUGGESTION_PERIOD_MS - 10 * MIN, NOW - SUGGESTION_PERIOD_MS + 6 * MIN],
    );
    await host.data.exec("INSERT INTO time_sessions (id, task_id, started_at) VALUES ('s3', 't1', 0)");
    // Too few sessions / too little time / before the period.
    await flow(host, 's1', 'Discord', 30, { exe: 'discord' });
    await flow(host, 's2', 'Discord', 30, { exe: 'discord' });
    await flow(host, 's4', 'Blog', 4, { exe: 'chrome.exe' });
    await flow(host, 's5', 'Blog', 4, { exe: 'chrome.exe' });
    await flow(host, 's6', 'Blog', 4, { exe: 'chrome.exe' });
    for (const s of ['s7', 's8', 's9']) await flow(host, s, 'Spotify', 20, { exe: 'spotify', daysAgo: 31 });
    // Already classified, the app itself, unknown windows, the task's own program (old rows).
    for (const s of ['s1', 's2', 's4']) {
      await flow(host, s, 'Figma', 20, { exe: 'Figma.exe', category: 'design' });
      await flow(host, s, 'Nuvra', 20, { exe: 'nuvra' });
      await flow(host, s, 'Desconhecido', 20, { exe: '?' });
      await flow(host, s, 'krita', 20, { exe: 'krita', category: null });
      await flow(host, s, null, 20);
    }
    // Aliased labels group together; old rows without a category count when nothing claims them.
    await flow(host, 's1', 'Quadro', 10, { exe: 'chrome.exe' });
    await flow(host, 's2', 'Trello', 5, { exe: 'chrome.exe', category: null });
    await flow(host, 's4', 'trello', 5, { exe: 'firefox' });

    expect(await suggestions(host)).toEqual([
      { key: 'trello', label: 'Trello', exe: 'chrome.exe', ms: 20 * MIN, sessions: 3 },
      { key: 'slack', label: 'Slack', exe: 'slack', ms: 16 * MIN, sessions: 3 },
    ]);

    // Once added, a label is no longer offered although its old rows still have no category.
    saveApp(host, { name: 'Slack', categoryId: 'comms', exe: 'slack', title: '' });
    expect((await suggestions(host)).map((s) => s.label)).toEqual(['Trello']);
    saveApp(host, { name: 'Trello', categoryId: 'docs', exe: '', title: '' });
    expect(await suggestions(host)).toEqual([]);
  });

  it('waits for queued writes and gives nothing when the read fails', async () => {
    setClock(() => NOW);
    const host = await testHost();
    for (const s of ['s1', 's2', 's3']) {
      void host.data.queueWrite(async () => {
        await new Promise((r) => setTimeout(r, 5));
        await flow(host, s, 'Slack', 6);
      });
    }
    expect((await suggestions(host)).map((s) => s.label)).toEqual(['Slack']);

    const broken = { ...host, db: { ...host.db, query: () => Promise.reject(new Error('disco cheio')) } };
    expect(await suggestions(broken)).toEqual([]);
  });
});
