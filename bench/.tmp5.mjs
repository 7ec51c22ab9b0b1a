import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
try {
  for (let i = 0; i < 2; i++) {
    const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: '/tmp/heavy' } });
    const main = await app.page('main');
    await main.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 60000 });
    const r = await main.evaluate(() => {
      const out = [];
      for (const e of performance.getEntriesByType('mark')) out.push([e.startTime, 'MARK ' + e.name]);
      for (const [n, t, sql, d] of window.__calls) out.push([t, `${n} ${d?.toFixed(1)} ${sql ?? ''}`]);
      return out.sort((a, b) => a[0] - b[0]).filter(([t]) => t < 2500).map(([t, s]) => `${t.toFixed(0).padStart(5)} ${s}`).join('\n');
    });
    if (i) console.log(r);
    await app.stop();
  }
} finally { await desktop.stop(); }
