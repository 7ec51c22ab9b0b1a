// Write-queue benchmark: a burst of new tasks through the page's own write queue, next to the
// same statements run straight through SQLite's C API in one transaction (the floor).
//
//   node bench/burst.mjs [runs]     (3 by default; after make build; builds its native helper itself)
//
// In the real app's main document (started by the e2e harness) BENCH_BURST_TASKS (8,000)
// jobs are queued at once with queueWrite, each the two statements a new task writes (the
// task and its first status change), and the figure is the time from the first queueWrite
// to whenWritesDone. The floor is `nuvra_bench_db batch` on the same file while the app
// sits idle: BEGIN IMMEDIATE, the same statements with other ids, COMMIT. Runs alternate.
// Meanwhile the page's longest stretch without a turn of its event loop is measured with a
// message-channel ticker (the queuing loop itself included), and the same on the idle page
// just before, which is what the machine's own load costs.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { ROOT, startApp, startDesktop } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const TASKS = Number(process.env.BENCH_BURST_TASKS ?? 8000);
const TOOL = join(ROOT, 'build/nuvra_bench_db');
const PAGE_BLOCK_MS = 50;

const TASK_SQL =
  'INSERT INTO tasks (id, title, status_id, position, priority, count_mode, created_at, updated_at) ' +
  'VALUES ($1, $2, $3, $4, 1, $5, $6, $6)';
const CHANGE_SQL =
  'INSERT INTO status_changes (id, task_id, from_status_id, to_status_id, from_kind, to_kind, is_rework, changed_at) ' +
  'VALUES ($1, $2, $3, $4, $5, $6, $7, $8)';

function burst(prefix) {
  const out = [];
  for (let i = 0; i < TASKS; i++) {
    const id = `${prefix}-${String(i).padStart(5, '0')}`;
    const at = 1734230400000 + i;
    out.push({ sql: TASK_SQL, params: [id, `Rajada ${i}`, 'st-todo', -i, 'all', at] });
    out.push({ sql: CHANGE_SQL, params: [`${id}-c0`, id, null, 'st-todo', null, 'todo', 0, at] });
  }
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_db'], { stdio: 'inherit' });

const desktop = await startDesktop();
const work = mkdtempSync(join(tmpdir(), 'nuvra-bench-burst-'));
let app = null;
try {
  app = await startApp({ desktop });
  const main = await app.page('main');
  await main.waitForSelector('.brand-name', { timeout: 120000 });
  const db = join(app.dataDir, 'nuvra.db');
  const values = [];
  const floors = [];
  const blocks = [];
  const idleBlocks = [];
  const queued = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const r = await main.evaluate(
      async (statements) => {
        const { queueWrite, exec, whenWritesDone } = window.nuvraTimer.data;
        let last = performance.now();
        let worst = 0;
        let ticking = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const t = performance.now();
          worst = Math.max(worst, t - last);
          last = t;
          if (ticking) channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
        // The same ticker with the page idle: on a busy machine the renderer itself waits for
        // a core, and that shows as a stretch without a turn too.
        await new Promise((resolve) => setTimeout(resolve, 2000));
        const idleWorst = worst;
        worst = 0;
        last = performance.now();
        const t0 = performance.now();
        for (let i = 0; i < statements.length; i += 2) {
          const task = statements[i];
          const change = statements[i + 1];
          void queueWrite(async () => {
            await exec(task.sql, task.params);
            await exec(change.sql, change.params);
          });
        }
        const queuedMs = performance.now() - t0;
        await whenWritesDone();
        const drainedMs = performance.now() - t0;
        ticking = false;
        channel.port1.close();
        return { queuedMs, drainedMs, worst, idleWorst };
      },
      burst(`app-${run}`),
    );
    const file = join(work, `floor-${run}.json`);
    writeFileSync(file, JSON.stringify(burst(`floor-${run}`)));
    const floor = Number(execFileSync(TOOL, ['batch', db, file], { encoding: 'utf8' }).trim());
    console.error(
      `rodada ${run}: fila ${r.drainedMs.toFixed(0)} ms (enfileirar ${r.queuedMs.toFixed(1)} ms, ` +
        `maior bloqueio ${r.worst.toFixed(1)} ms, ocioso ${r.idleWorst.toFixed(1)} ms), piso ${floor.toFixed(0)} ms`,
    );
    if (run) {
      values.push(r.drainedMs);
      floors.push(floor);
      blocks.push(r.worst);
      idleBlocks.push(r.idleWorst);
      queued.push(r.queuedMs);
    }
  }
  const written = await app.invoke('db_select', { sql: "SELECT count(*) AS n FROM tasks WHERE id LIKE 'app-%'" });
  const n = written[0].rows[0][0];
  if (n !== (RUNS + 1) * TASKS) throw new Error(`a fila gravou ${n} tarefas de ${(RUNS + 1) * TASKS}`);
  const value = median(values);
  const floor = median(floors);
  console.log(
    `BENCH db_burst value=${value.toFixed(1)}ms floor=${floor.toFixed(1)}ms ratio=${(value / floor).toFixed(2)} target=2 ` +
      `(${TASKS} tasks, ${2 * TASKS} statements; queued in ${median(queued).toFixed(1)} ms)`,
  );
  const block = median(blocks);
  console.log(
    `BENCH db_burst_page_block value=${block.toFixed(1)}ms floor=${PAGE_BLOCK_MS}ms ratio=${(block / PAGE_BLOCK_MS).toFixed(2)} target=1 ` +
      `(the same ticker on the idle page, 2 s before each burst: ${median(idleBlocks).toFixed(1)} ms)`,
  );
} finally {
  await app?.stop();
  await desktop.stop();
  rmSync(work, { recursive: true, force: true });
}
