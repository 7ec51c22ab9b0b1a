import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
try {
  for (let i = 0; i < 3; i++) {
    const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: '/tmp/heavy' } });
    const main = await app.page('main');
    await main.waitForFunction(() => performance.getEntriesByName('nuvra:store-ready').length > 0, { timeout: 60000 });
    const r = await main.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const out = { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive, dcl: nav.domContentLoadedEventStart };
      for (const e of performance.getEntriesByType('mark')) out[e.name] = e.startTime;
      for (const e of performance.getEntriesByType('resource')) out['res ' + e.name.split('/').pop()] = `${e.startTime.toFixed(0)}-${e.responseEnd.toFixed(0)}`;
      return out;
    });
    console.log(JSON.stringify(r, (k, v) => (typeof v === 'number' ? Math.round(v) : v), 1));
    await app.stop();
  }
} finally { await desktop.stop(); }
