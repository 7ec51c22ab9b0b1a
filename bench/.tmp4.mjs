import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: '/tmp/heavy' } });
try {
  let main = await app.page('main');
  await main.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 2000));
  const cdp = await main.target().createCDPSession();
  await cdp.send('Profiler.enable'); await cdp.send('Profiler.setSamplingInterval', { interval: 200 }); await cdp.send('Profiler.start');
  await main.reload({ waitUntil: 'domcontentloaded' });
  await main.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 60000 });
  const marks = await main.evaluate(() => performance.getEntriesByType('mark').map((e) => `${e.name} ${e.startTime.toFixed(0)}`));
  console.log(marks.join('\n'));
  const { profile } = await cdp.send('Profiler.stop');
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map(); for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const self = new Map(), total = new Map();
  const key = (n) => `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
  profile.samples.forEach((id, i) => {
    const t = profile.timeDeltas[i + 1] ?? 0;
    const n = byId.get(id); self.set(key(n), (self.get(key(n)) ?? 0) + t);
    const seen = new Set();
    for (let cur = id; cur !== undefined; cur = parent.get(cur)) { const k = key(byId.get(cur)); if (seen.has(k)) continue; seen.add(k); total.set(k, (total.get(k) ?? 0) + t); }
  });
  const show = (m, n) => [...m].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, t]) => (t / 1000).toFixed(1).padStart(7) + 'ms ' + k).join('\n');
  console.log('--- self'); console.log(show(self, 25));
  console.log('--- total'); console.log(show(total, 40));
} finally { await app.stop(); await desktop.stop(); }
