import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop });
const threads = (pid) => {
  const out = new Map();
  const pids = [pid];
  // children (renderers etc.)
  for (const p of readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try { const st = readFileSync(`/proc/${p}/stat`, 'utf8'); const f = st.slice(st.lastIndexOf(')') + 2).split(' '); if (Number(f[1]) === pid || pids.includes(Number(f[1]))) pids.push(Number(p)); } catch {}
  }
  for (const p of pids) for (const t of readdirSync(`/proc/${p}/task`)) {
    try {
      const st = readFileSync(`/proc/${p}/task/${t}/stat`, 'utf8'); const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
      const comm = readFileSync(`/proc/${p}/task/${t}/comm`, 'utf8').trim();
      out.set(`${p}/${t}`, { name: `${p === pid ? 'MAIN' : p} ${comm}`, ticks: Number(f[11]) + Number(f[12]) });
    } catch {}
  }
  return out;
};
try {
  const main = await app.page('main');
  await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 60000 });
  await main.evaluate(() => window.nuvraBridge.invoke('hide_main'));
  await app.browser?.disconnect?.();
  await sleep(10000);
  const pid = app.proc?.pid ?? app.pid;
  const { execSync } = await import('node:child_process');
  execSync(`perf record -F 4000 -g -o /tmp/perf.data -a -- sleep 30 2>/dev/null`);
  const a = threads(pid); await sleep(1000); const b = threads(pid);
  const rows = [];
  for (const [k, v] of b) { const d = v.ticks - (a.get(k)?.ticks ?? 0); if (d > 0) rows.push([d, v.name]); }
  rows.sort((x, y) => y[0] - x[0]);
  console.log(rows.map(([d, n]) => `${(d / 100 / 40 * 100).toFixed(2)}% ${n}`).join('\n'));
} finally { await app.stop(); await desktop.stop(); }
