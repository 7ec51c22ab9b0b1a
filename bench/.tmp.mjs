import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, copyFileSync } from 'node:fs';
import { startApp, startDesktop, ROOT } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const HEAVY = '/tmp/heavy';
if (!existsSync(HEAVY + '/nuvra.db')) {
  const app0 = await startApp({ desktop });
  const m = await app0.page('main'); await m.waitForSelector('.brand-name', { timeout: 60000 });
  process.env.NUVRA_KEEP_TEST_DIRS = '1';
  const dd = app0.dataDir; await app0.stop();
  execFileSync(ROOT + '/build/nuvra_bench_db', ['generate', dd + '/nuvra.db'], { stdio: 'inherit' });
  mkdirSync(HEAVY, { recursive: true });
  copyFileSync(dd + '/nuvra.db', HEAVY + '/nuvra.db');
}
const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: HEAVY } });
try {
  const main = await app.page('main');
  await main.waitForSelector('.brand-name', { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 3000));
  const cdp = await main.target().createCDPSession();
  await cdp.send('Profiler.enable'); await cdp.send('Profiler.setSamplingInterval', { interval: 100 }); await cdp.send('Profiler.start');
  const r = await main.evaluate(async () => {
    const b = window.nuvraBridge;
    const out = {};
    const time = async (name, f, n = 21) => {
      const ts = [];
      for (let i = 0; i < n; i++) { const t = performance.now(); await f(); ts.push(performance.now() - t); }
      ts.sort((a, c) => a - c); out[name] = ts[Math.floor(n / 2)].toFixed(2) + ' / min ' + ts[0].toFixed(2);
    };
    const HB = [
  { sql: 'UPDATE time_sessions SET active_ms = active_ms + 5000, support_ms = support_ms + $2 WHERE id = $1', params: ['s-0000752f-0000-4000-8000-000000000000', 0] },
  { sql: 'UPDATE time_segments SET ended_at = ended_at + 5000 WHERE id = $1', params: ['sg-000493df-0000-4000-8000-000000000000'] },
  { sql: 'UPDATE window_events SET ended_at = ended_at + 5000 WHERE id = $1', params: ['w-000f423f-0000-4000-8000-000000000000'] },
];
    for (const [i, s] of HB.entries()) await time('hb' + i, () => b.invoke('db_execute', s));
    await time('select1', () => b.invoke('db_select', { sql: 'SELECT 1', params: [] }));
    return out;
  });
  console.log(r);
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map(); const byId = new Map(profile.nodes.map(n => [n.id, n]));
  const dt = profile.timeDeltas; const counts = new Map();
  profile.samples.forEach((id, i) => counts.set(id, (counts.get(id) ?? 0) + (dt[i] ?? 0)));
  for (const [id, t] of counts) { const n = byId.get(id); const k = n.callFrame.functionName + ' ' + n.callFrame.url.split('/').pop() + ':' + n.callFrame.lineNumber + ':' + n.callFrame.columnNumber; self.set(k, (self.get(k) ?? 0) + t); }
  console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, t]) => (t / 1000).toFixed(1) + 'ms ' + k).join('\n'));
} finally { await app.stop(); await desktop.stop(); }
