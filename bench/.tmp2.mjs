import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop, env: { NUVRA_DATA_DIR: '/tmp/heavy' } });
try {
  const main = await app.page('main');
  await main.waitForSelector('.brand-name', { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 3000));
  const r = await main.evaluate(async () => {
    const s = window.nuvraStore;
    const changes = [];
    const stop = s.subscribe((n, p) => { changes.push(Object.keys(n).filter((k) => n[k] !== p[k]).join(',')); });
    await new Promise((r) => setTimeout(r, 3000));
    stop();
    return changes;
  });
  console.log(r.length, r.slice(0, 20));
} finally { await app.stop(); await desktop.stop(); }
