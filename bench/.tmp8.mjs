import { setTimeout as sleep } from 'node:timers/promises';
import { cpuBetween, cpuTicks } from './desktop.mjs';
import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const variants = (process.env.VARIANTS ?? 'base,XX_NOMONITOR,XX_NOSAMPLER,XX_NOEMIT').split(',');
try {
  for (const v of variants) {
    const env = {}; for (const k of v.split('+')) if (k !== 'base') env[k] = '1';
    const app = await startApp({ desktop, env });
    const main = await app.page('main');
    await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 60000 });
    await main.evaluate(() => window.nuvraBridge.invoke('hide_main'));
    app.browser.disconnect();
    await sleep(8000);
    const a = cpuTicks(app.proc.pid); const t0 = Date.now(); await sleep(Number(process.env.MS ?? 30000)); const b = cpuTicks(app.proc.pid);
    const r = cpuBetween(a, b, (Date.now() - t0) / 1000);
    console.log(v, r.percent.toFixed(2), 'precise', r.precise.toFixed(3), r.split);
    await app.stop();
  }
} finally { await desktop.stop(); }
