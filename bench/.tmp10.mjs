import { readFileSync, readdirSync } from 'node:fs';
import { execSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { startApp, startDesktop } from '../tests/e2e/harness.mjs';
const desktop = await startDesktop();
const app = await startApp({ desktop });
try {
  const main = await app.page('main');
  await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 60000 });
  await main.evaluate(() => window.nuvraBridge.invoke('hide_main'));
  app.browser.disconnect();
  await sleep(3000);
  const pid = app.proc.pid;
  const tids = readdirSync(`/proc/${pid}/task`).filter((t) => readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim() === 'nuvra');
  for (const t of tids.slice(-3)) {
    try { console.log('--- tid', t); console.log(execSync(`timeout 3 strace -tt -p ${t} 2>&1 | head -12`, { encoding: 'utf8' })); } catch (e) { console.log(e.stdout); }
  }
} finally { await app.stop(); await desktop.stop(); }
