import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop });
try {
  for (const label of ['main', 'island']) {
    const main = await app.page(label);
    if (label === 'main') { await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 60000 });
    await main.evaluate(() => window.nuvraBridge.invoke('hide_main')); await sleep(3000); }
    const cdp = await main.target().createCDPSession();
    await cdp.send('Profiler.enable'); await cdp.send('Profiler.setSamplingInterval', { interval: 100 }); await cdp.send('Profiler.start');
    await sleep(10000);
    const { profile } = await cdp.send('Profiler.stop');
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const parent = new Map(); for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
    const total = new Map();
    const key = (n) => `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
    profile.samples.forEach((id, i) => {
      const t = profile.timeDeltas[i + 1] ?? 0;
      const seen = new Set();
      for (let cur = id; cur !== undefined; cur = parent.get(cur)) { const k = key(byId.get(cur)); if (seen.has(k)) continue; seen.add(k); total.set(k, (total.get(k) ?? 0) + t); }
    });
    console.log('---', label);
    console.log([...total].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, t]) => (t / 1000).toFixed(1).padStart(7) + 'ms ' + k).join('\n'));
  }
} finally { await app.stop(); await desktop.stop(); }
