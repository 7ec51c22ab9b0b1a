import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
import { processTree } from './desktop.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop });
const snap = (root) => { const m = new Map(); for (const { pid } of processTree(root)) for (const t of readdirSync(`/proc/${pid}/task`)) { try { const st = readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8'); const v = Number(st.match(/voluntary_ctxt_switches:\s+(\d+)/)[1]); const stat = readFileSync(`/proc/${pid}/task/${t}/stat`, 'utf8'); const f = stat.slice(stat.lastIndexOf(')') + 2).split(' '); m.set(t, { v, ns: Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]), ticks: Number(f[11]) + Number(f[12]), comm: pid + ' ' + readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim() }); } catch {} } return m; };
try {
  const main = await app.page('main');
  await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 60000 });
  await main.evaluate(() => window.nuvraBridge.invoke('hide_main'));
  app.browser.disconnect();
  await sleep(5000);
  const a = snap(app.proc.pid); await sleep(20000); const b = snap(app.proc.pid);
  for (const [t, v] of b) { const d = v.v - (a.get(t)?.v ?? 0); const dt = v.ticks - (a.get(t)?.ticks ?? 0); if (true) console.log(t, v.comm, 'wakes/s', (d / 20).toFixed(1), 'cpu%', (dt / 20).toFixed(2), 'precise%', ((v.ns - (a.get(t)?.ns ?? 0)) / 20e9 * 100).toFixed(3)); }
} finally { await app.stop(); await desktop.stop(); }
