// Attachments benchmark: storing files in the attachments folder through the real app.
// Only reports, never fails on a figure.
//
//   node bench/attachments.mjs        (after make build)
//
// - attach_copy_200mb (ms): attach_copy of a 200 MB file, called from the main document,
//   against `cp` of the same file to a fresh name on the same disk. The source lies next to
//   the app's data folder; before each copy its pages are dropped from the page cache
//   (`dd iflag=nocache`, which needs no privileges), or, where that does not take, it is read
//   once so that both copies start warm. Each copy is removed after its run. Target 1.2.
// - attach_save_bytes_20mb (ms): window.nuvraFiles.attachBytes of a 20 MB Blob made once in
//   the page (the engine downloads the blob into the upload's staging file, then it is
//   stored), timed by the page's own clock, against fs.writeFileSync of the same bytes into
//   the same folder (no fsync, like the app). Target 3. A "# " line below gives the same
//   download and store driven directly, without the module.
//
// BENCH_ATTACH_RUNS (5) runs of each, alternating which goes first, after one unmeasured
// round; medians. The stored files are compared with their source once, outside the timing.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  closeSync,
  fsyncSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { startApp } from '../tests/e2e/harness.mjs';
import { load, median } from './desktop.mjs';

const RUNS = Number(process.env.BENCH_ATTACH_RUNS ?? 5);
const COPY_BYTES = 200 * 1024 * 1024;
const SAVE_BYTES = 20 * 1024 * 1024;
const COPY_TARGET = 1.2;
const SAVE_TARGET = 3;
const COPY_FOLDER = 'tasks/bench';
const SAVE_FOLDER = 'notas/bench';
// The page's part size (ui/shared/attachments.ts).

/**
 * `n` bytes of a xorshift sequence: nothing a disk or a transfer could compress, and the same
 * in the page and here, so the bytes the page stores can be checked without sending them over.
 */
function noiseBytes(n, seed) {
  const words = new Uint32Array(Math.ceil(n / 4));
  let x = seed >>> 0 || 1;
  for (let i = 0; i < words.length; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    words[i] = x;
  }
  return new Uint8Array(words.buffer, 0, n);
}

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const ms = (x) => x.toFixed(1);

// Drops the file's pages from the page cache; answers whether none is left. The file must
// have been written out (a dirty page stays).
function dropCache(file) {
  try {
    execFileSync('dd', [`if=${file}`, 'iflag=nocache', 'count=0', 'status=none']);
    const pages = execFileSync('fincore', ['--noheadings', '--raw', '--output', 'PAGES', file], { encoding: 'utf8' });
    return Number(pages.trim()) === 0;
  } catch {
    return false; // no dd or fincore able to do it here
  }
}

/** Runs `a` and `b` RUNS times each after an unmeasured round, alternating which goes first. */
async function alternate(a, b) {
  const times = { a: [], b: [] };
  for (let i = 0; i <= RUNS; i++) {
    const order = i % 2 ? ['b', 'a'] : ['a', 'b'];
    for (const k of order) {
      const t = await (k === 'a' ? a : b)(i);
      if (i > 0) times[k].push(t);
    }
  }
  return times;
}

async function copyBench(app, base, work) {
  const src = join(work, 'origem.bin');
  const fd = openSync(src, 'w');
  writeSync(fd, noiseBytes(COPY_BYTES, 0x9e3779b9));
  fsyncSync(fd);
  closeSync(fd);
  const cold = dropCache(src);
  if (!cold) readFileSync(src); // the page cache holds it for both from here on
  const ready = () => (cold ? dropCache(src) : true);
  console.log(
    `attach_copy: ${RUNS} runs each, source ${cold ? 'dropped from the page cache before each copy' : 'warm'}; load ${load()}`,
  );

  let checked = false;
  const viaApp = async () => {
    ready();
    const t0 = performance.now();
    const stored = await app.invoke('attach_copy', { src, folder: COPY_FOLDER });
    const t = performance.now() - t0;
    if (!checked) {
      const copy = join(base, stored.rel);
      if (stored.size !== COPY_BYTES || sha256(copy) !== sha256(src))
        throw new Error(`a cópia do app (${copy}, ${stored.size} bytes) difere da origem`);
      checked = true;
    }
    await app.invoke('attach_remove_dir', { folder: COPY_FOLDER });
    return t;
  };
  const viaCp = async (i) => {
    ready();
    const dest = join(work, `copia-${i}.bin`);
    const t0 = performance.now();
    execFileSync('cp', [src, dest]);
    const t = performance.now() - t0;
    rmSync(dest);
    return t;
  };
  const { a, b } = await alternate(viaApp, viaCp);
  rmSync(src);
  // What any command costs from here, the same way: the page, the channel and back.
  const trips = [];
  for (let i = 0; i < 20; i++) {
    const t0 = performance.now();
    await app.invoke('attach_base');
    trips.push(performance.now() - t0);
  }
  const value = median(a);
  const floor = median(b);
  console.log(
    `BENCH attach_copy_200mb value=${ms(value)}ms floor=${ms(floor)}ms ratio=${(value / floor).toFixed(2)} target=${COPY_TARGET}`,
  );
  console.log(
    `  app ${a.map(ms).join(' / ')} ms; cp ${b.map(ms).join(' / ')} ms; a command's round trip ${ms(median(trips))} ms`,
  );
}

async function saveBench(app, base) {
  const seed = 0x85ebca6b;
  const bytes = Buffer.from(noiseBytes(SAVE_BYTES, seed).buffer, 0, SAVE_BYTES);
  const page = await app.page('main');
  await page.evaluate(`window.__benchBlob = new Blob([(${noiseBytes})(${SAVE_BYTES}, ${seed})])`);
  const folder = join(base, SAVE_FOLDER);
  console.log(`attach_save_bytes: ${RUNS} runs each; load ${load()}`);

  let checked = false;
  const splits = [];
  const viaPage = async (i) => {
    const r = await page.evaluate(async (folder) => {
      const blob = window.__benchBlob;
      const t0 = performance.now();
      const stored = await window.nuvraFiles.attachBytes(blob, 'bench.bin', folder);
      const t = performance.now() - t0;
      await window.nuvraFiles.removeAttachmentFolder(folder);
      return { t, stored };
    }, SAVE_FOLDER);
    if (!checked) {
      // Stored once more outside the timing, and read back here.
      const stored = await page.evaluate(
        (folder) => window.nuvraFiles.attachBytes(window.__benchBlob, 'bench.bin', folder),
        SAVE_FOLDER,
      );
      const file = join(base, stored.rel);
      if (stored.size !== SAVE_BYTES || !readFileSync(file).equals(bytes))
        throw new Error(`o arquivo salvo pela página (${file}, ${stored.size} bytes) difere dos bytes dela`);
      await page.evaluate((folder) => window.nuvraFiles.removeAttachmentFolder(folder), SAVE_FOLDER);
      checked = true;
    }
    // Where the time goes: the engine writing the blob on its own, then the store (a rename).
    const split = await page.evaluate(async (folder) => {
      const b = window.nuvraBridge;
      const upload = await b.invoke('attach_bytes_begin');
      const a = document.createElement('a');
      const url = URL.createObjectURL(window.__benchBlob);
      a.href = url;
      a.download = upload;
      const t0 = performance.now();
      a.click();
      const stored = b.invoke('attach_save_bytes', { name: 'partes.bin', folder, upload });
      await stored;
      const t1 = performance.now();
      URL.revokeObjectURL(url);
      await b.invoke('attach_remove_dir', { folder });
      return { write: t1 - t0 };
    }, SAVE_FOLDER);
    if (i > 0) splits.push(split);
    return r.t;
  };
  const viaNode = async (i) => {
    mkdirSync(folder, { recursive: true });
    const file = join(folder, `chao-${i}.bin`);
    const t0 = performance.now();
    writeFileSync(file, bytes);
    const t = performance.now() - t0;
    rmSync(file);
    return t;
  };
  const { a, b } = await alternate(viaPage, viaNode);
  await page.evaluate(() => delete window.__benchBlob);
  const value = median(a);
  const floor = median(b);
  const part = (k) => median(splits.map((x) => x[k]));
  console.log(
    `BENCH attach_save_bytes_20mb value=${ms(value)}ms floor=${ms(floor)}ms ratio=${(value / floor).toFixed(2)} target=${SAVE_TARGET}`,
  );
  console.log(
    `# apart, median: the engine's download of the blob and the store, without the module ${ms(part('write'))} ms`,
  );
  console.log(`  page ${a.map(ms).join(' / ')} ms; writeFileSync ${b.map(ms).join(' / ')} ms`);
}

async function main() {
  const app = await startApp();
  // Next to the app's data folder: the same disk.
  const work = mkdtempSync(join(tmpdir(), 'nuvra-bench-anexos-'));
  try {
    const page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true && window.nuvraFiles, {
      timeout: 30000,
    });
    const base = await app.invoke('attach_base');
    await copyBench(app, base, work);
    await saveBench(app, base);
    console.log(`  load ${load()}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e?.stack ?? e?.message ?? e);
  process.exit(1);
});
