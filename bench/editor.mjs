// Editor typing benchmark: a key press in a long note (5,000 paragraphs, 50 images) of the
// real app, until the change has reached the task's details store, against the same press in
// a bare editable div holding the same HTML in the same document.
//
//   node bench/editor.mjs        (after make build)
//
// - editor_keystroke (ms): from the keydown event's timeStamp until the region's `input`
//   handlers have run and one microtask more, which is also where React has rendered what the
//   store change asked for (its sync work is flushed from a microtask queued inside the
//   handler, before ours). For the app the end is also no earlier than the moment the details
//   store holds the new HTML with noteSave "saving" (a store subscription, found through the
//   region's React fiber: the store is not on window). The floor is the same keystrokes in a
//   plain contenteditable div with the region's classes and width, the note's HTML in it and an
//   `input` listener that does nothing, measured the same way. Median and p95. Target 2.
// - editor_longest_handler (ms): the longest keystroke in the app from the keydown listener's
//   own clock to the same end: the engine's insertion, the `input` handlers and React's work
//   (the timeStamp's queueing left out), with the count over 16 ms; the Long Tasks API's
//   entries (tasks over 50 ms, rendering included) are printed beside it. Target 16.
//
// BENCH_EDITOR_KEYS (200) measured keystrokes per run after 5 unmeasured ones, BENCH_EDITOR_RUNS
// (3) runs of each side, alternating which goes first. Then, unless BENCH_EDITOR_PROFILE=0, a
// CPU profile (DevTools Profiler, 100 µs sampling) of BENCH_EDITOR_PROFILE_KEYS (100) more
// keystrokes on each side: the functions with the most time per keystroke, each with the
// start of its code (the bundle is minified), and the note's serialisation and text read
// apart. Only reports; nothing fails on a figure.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { startApp, until } from '../tests/e2e/harness.mjs';
import { functionTimes, load, median, printProfiles, quantile } from './desktop.mjs';
import { gradientPng } from '../tests/support/png.mjs';

const KEYS = Number(process.env.BENCH_EDITOR_KEYS ?? 200);
const RUNS = Number(process.env.BENCH_EDITOR_RUNS ?? 3);
const PROFILE = process.env.BENCH_EDITOR_PROFILE !== '0';
const PROFILE_KEYS = Number(process.env.BENCH_EDITOR_PROFILE_KEYS ?? 100);
const WARM_KEYS = 5;
const PARAGRAPHS = 5000;
const IMAGES = 50;
const TARGET = 2;
const HANDLER_TARGET = 16;
const LETTERS = 'oaeirsntdmulcpvgqbfhzjxkyw';

const ms = (x) => x.toFixed(2);

// ---- the note

const WORDS = (
  'cliente pediu ajuste na paleta da capa revisar tipografia do cartaz enviar prova final ' +
  'reunião com a equipe sobre o briefing novo prazo para a entrega dos arquivos abertos ' +
  'trocar a foto principal por uma versão mais clara conferir margens e sangria antes da gráfica'
).split(' ');

/** Ordinary text of 60–100 characters, the same every run. */
function sentence(i) {
  const target = 60 + ((i * 7919) % 41);
  let s = '';
  for (let k = 0; s.length < target; k++) s += (s ? ' ' : '') + WORDS[(i * 13 + k * 5) % WORDS.length];
  s = s.slice(0, target).trimEnd();
  return `${s[0].toUpperCase()}${s.slice(1)}.`;
}

/** The stored note: PARAGRAPHS paragraphs with an image after every PARAGRAPHS / IMAGES of them. */
function noteHtml(rels) {
  const every = PARAGRAPHS / IMAGES;
  const parts = [];
  for (let i = 0; i < PARAGRAPHS; i++) {
    parts.push(`<p>${sentence(i)}</p>`);
    if (i % every === every / 2) {
      const rel = rels[Math.floor(i / every)];
      const name = rel.split('/').pop();
      parts.push(
        `<figure class="rt-img" data-file="${rel}" data-name="${name}" data-align="left" contenteditable="false" style="width: 320px;"><img alt="${name}" draggable="false"></figure>`,
      );
    }
  }
  return parts.join('');
}

// ---- in the page

// Installs window.__edBench: the floor div, the listeners that time each keystroke, the
// details store's subscription and the Long Tasks observer.
const INSTALL = () => {
  const region = document.querySelector('.rt-region[contenteditable]');
  const fiberKey = Object.keys(region).find((k) => k.startsWith('__reactFiber$'));
  let details = null;
  for (let f = region[fiberKey]; f && !details; f = f.return) {
    const v = f.memoizedProps?.value;
    if (v?.details?.getState && v.details.subscribe) details = v.details;
  }
  if (!details) throw new Error('details store not found above the region');

  // The floor: the panel's scrolling box, drawn over it, with the region's classes and width.
  let scroller = region.parentElement;
  while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  const box = (scroller ?? document.body).getBoundingClientRect();
  const shell = document.createElement('div');
  Object.assign(shell.style, {
    position: 'fixed',
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    overflow: 'auto',
    zIndex: '2147483647',
    background: getComputedStyle(document.body).backgroundColor,
    display: 'none',
  });
  const floor = document.createElement('div');
  floor.contentEditable = 'true';
  floor.className = 'rt-region';
  const cs = getComputedStyle(region);
  Object.assign(floor.style, {
    boxSizing: 'border-box',
    width: `${region.getBoundingClientRect().width}px`,
    font: cs.font,
    color: cs.color,
  });
  floor.innerHTML = region.innerHTML;
  floor.addEventListener('input', () => {});
  shell.append(floor);
  document.body.append(shell);

  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const B = {
    region,
    floor,
    details,
    side: null,
    target: null,
    cur: null,
    records: [],
    longTasks: [],
    waiter: null,
  };
  window.__edBench = B;

  const complete = (c) => {
    if (c.end != null || c.done == null || c.frame == null) return;
    if (B.side === 'app' && c.store == null) return;
    c.end = Math.max(c.done, c.store ?? 0);
    B.records.push(c);
    B.waiter?.();
    B.waiter = null;
  };

  window.addEventListener(
    'keydown',
    (e) => {
      if (!B.side || e.target !== B.target || e.key.length !== 1) return;
      const c = {
        stamp: e.timeStamp,
        kd: performance.now(),
        input: null,
        store: null,
        done: null,
        frame: null,
        end: null,
      };
      B.cur = c;
      // Painted: the frame after the one that runs this.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          c.frame = performance.now();
          complete(c);
        }),
      );
    },
    true,
  );
  // Before any other listener: where the engine's own insertion ends and the handlers begin.
  window.addEventListener(
    'input',
    (e) => {
      if (B.cur && e.target === B.target) B.cur.input = performance.now();
    },
    true,
  );
  window.addEventListener('input', (e) => {
    const c = B.cur;
    if (!c || e.target !== B.target) return;
    queueMicrotask(() => {
      c.done = performance.now();
      complete(c);
    });
  });
  details.subscribe((s, prev) => {
    const c = B.cur;
    if (B.side !== 'app' || !c || c.store != null) return;
    if (s.noteHtml !== prev.noteHtml && s.noteSave === 'saving') {
      c.store = performance.now();
      complete(c);
    }
  });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      if (B.side) B.longTasks.push({ side: B.side, start: e.startTime, duration: e.duration });
  }).observe({ entryTypes: ['longtask'] });

  /** Shows the side's element, focuses it and puts the caret in the middle of its middle paragraph. */
  B.prepare = async (side) => {
    B.side = null;
    B.cur = null;
    shell.style.display = side === 'floor' ? 'block' : 'none';
    const target = side === 'floor' ? floor : region;
    const ps = target.querySelectorAll(':scope > p');
    const p = ps[Math.floor(ps.length / 2)];
    const text = p.firstChild;
    target.focus({ preventScroll: true });
    const range = document.createRange();
    range.setStart(text, Math.floor(text.length / 2));
    range.collapse(true);
    const sel = document.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    p.scrollIntoView({ block: 'center' });
    await frame();
    await frame();
    B.records = [];
    B.longTasks = [];
    B.target = target;
    B.side = side;
    return { paragraphs: ps.length, figures: target.querySelectorAll('figure.rt-img').length };
  };

  /** Waits for the keystroke under way to be recorded (measured and painted). */
  B.next = (count) =>
    B.records.length >= count
      ? Promise.resolve(true)
      : new Promise((resolve) => {
          const timer = setTimeout(() => resolve(false), 5000);
          B.waiter = () => {
            clearTimeout(timer);
            resolve(true);
          };
        });

  B.take = () => {
    const out = { records: B.records, longTasks: B.longTasks };
    B.side = null;
    B.target = null;
    B.cur = null;
    B.records = [];
    B.longTasks = [];
    shell.style.display = 'none';
    return out;
  };
  return { paragraphs: region.querySelectorAll(':scope > p').length, html: region.innerHTML.length };
};

// ---- driving it

async function typeKeys(page, side, count, offset) {
  const state = await page.evaluate((s) => window.__edBench.prepare(s), side);
  if (state.paragraphs < PARAGRAPHS || state.figures !== IMAGES)
    throw new Error(`${side}: ${state.paragraphs} paragraphs and ${state.figures} images in the note`);
  await sleep(300);
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(LETTERS[(offset + i) % LETTERS.length]);
    const ok = await page.evaluate((n) => window.__edBench.next(n), i + 1);
    if (!ok) throw new Error(`${side}: keystroke ${i + 1} was not recorded within 5 s`);
  }
  return page.evaluate(() => window.__edBench.take());
}

/** Waits for the note's pending save to be written, then checks the store holds the region's HTML. */
async function settleApp(page) {
  await until(
    'the note saved',
    () => page.evaluate(() => window.__edBench.details.getState().noteSave === 'saved'),
    15000,
  );
  const same = await page.evaluate(() => {
    const B = window.__edBench;
    return B.details.getState().noteHtml === B.region.innerHTML;
  });
  if (!same) throw new Error("the details store does not hold the region's HTML after typing");
}

/** One run of a side: WARM_KEYS unmeasured keystrokes, then KEYS measured ones. */
async function run(page, side, offset) {
  const { records, longTasks } = await typeKeys(page, side, WARM_KEYS + KEYS, offset);
  if (side === 'app') await settleApp(page);
  const measured = records.slice(WARM_KEYS);
  return {
    latency: measured.map((r) => r.end - r.stamp),
    handler: measured.map((r) => r.end - r.kd),
    queued: measured.map((r) => r.kd - r.stamp),
    engine: measured.map((r) => r.input - r.kd),
    handlers: measured.map((r) => r.end - r.input),
    painted: measured.map((r) => r.frame - r.stamp),
    longTasks,
  };
}

// ---- the profile

async function profileSide(page, cdp, side, offset) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await typeKeys(page, side, PROFILE_KEYS, offset);
  const { profile } = await cdp.send('Profiler.stop');
  if (side === 'app') await settleApp(page);
  return functionTimes(profile);
}

async function printProfile(page, offset) {
  const cdp = await page.createCDPSession();
  await cdp.send('Debugger.enable');
  const app = await profileSide(page, cdp, 'app', offset);
  const floor = await profileSide(page, cdp, 'floor', offset + PROFILE_KEYS);
  await printProfiles(
    cdp,
    { app, floor },
    { heading: `profile, ${PROFILE_KEYS} keystrokes each`, count: PROFILE_KEYS, unit: 'keystroke' },
  );
  await cdp.send('Debugger.disable');
  await cdp.detach();

  // The whole-note reads the editor makes per keystroke, apart.
  const apart = await page.evaluate(() => {
    const { region } = window.__edBench;
    const time = (f) => {
      const t = [];
      for (let i = 0; i < 15; i++) {
        const t0 = performance.now();
        f();
        t.push(performance.now() - t0);
      }
      return t.sort((a, b) => a - b)[7];
    };
    return {
      html: time(() => region.innerHTML.length),
      text: time(() => (region.textContent ?? '').trim().length),
      objects: time(() => region.querySelector('img, figure, .rt-file, .rt-link, .rt-pending, li')),
      size: region.innerHTML.length,
    };
  });
  console.log(
    `# apart, medians of 15: the region's innerHTML (${(apart.size / 1024).toFixed(0)} kB) ${ms(apart.html)} ms, its textContent ${ms(apart.text)} ms, the first object's look-up ${ms(apart.objects)} ms`,
  );
}

// ---- main

async function main() {
  const app = await startApp();
  const work = mkdtempSync(join(tmpdir(), 'nuvra-bench-editor-'));
  try {
    const page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready === true && window.nuvraFiles, {
      timeout: 30000,
    });
    await app.invoke('show_main');
    await until('the main window shown', () => app.window('Nuvra')?.mapped, 15000);

    const taskId = await page.evaluate(async () => {
      const id = window.nuvraStore.getState().createTask({ title: 'Bench do editor' });
      await window.nuvraTimer.data.whenWritesDone();
      return id;
    });
    const rels = [];
    for (let n = 1; n <= IMAGES; n++) {
      const src = join(work, `img-${n}.png`);
      writeFileSync(src, gradientPng(n, 320, 200));
      const stored = await page.evaluate(
        (path, folder) => window.nuvraFiles.attachFromPath(path, folder),
        src,
        `tasks/${taskId}`,
      );
      rels.push(stored.rel);
    }
    const html = noteHtml(rels);
    const at = Date.now();
    await app.invoke('db_execute', {
      sql: 'INSERT INTO notes (id, task_id, html, created_at, updated_at) VALUES ($1, $2, $3, $4, $4)',
      params: [`bench-note-${taskId}`, taskId, html, at],
    });

    await page.evaluate((id) => window.nuvraStore.getState().openTask(id), taskId);
    await page.waitForSelector('[data-tab="notes"]', { timeout: 20000 });
    await page.click('[data-tab="notes"]');
    await page.waitForSelector('.rt-region[contenteditable]', { timeout: 20000 });
    await until(
      'the note and its images shown',
      () =>
        page.evaluate((images) => {
          const imgs = [...document.querySelectorAll('.rt-region[contenteditable] figure.rt-img img')];
          return imgs.length === images && imgs.every((i) => i.complete && i.naturalWidth > 0);
        }, IMAGES),
      30000,
    );
    const note = await page.evaluate(INSTALL);
    console.log(
      `editor_keystroke: a note of ${note.paragraphs} paragraphs and ${IMAGES} images (${(note.html / 1024).toFixed(0)} kB of HTML); ${RUNS} runs of ${KEYS} keystrokes each side, after ${WARM_KEYS} unmeasured; load ${load()}`,
    );

    const sides = { app: [], floor: [] };
    let offset = 0;
    for (let i = 0; i < RUNS; i++) {
      for (const side of i % 2 ? ['floor', 'app'] : ['app', 'floor']) {
        const r = await run(page, side, offset);
        offset += WARM_KEYS + KEYS;
        sides[side].push(r);
        console.log(
          `  run ${i + 1} ${side.padEnd(5)} median ${ms(median(r.latency))} ms, p95 ${ms(quantile(r.latency, 0.95))} ms (insertion ${ms(median(r.engine))}, input listeners ${ms(median(r.handlers))}); to the painted frame ${ms(median(r.painted))} ms; long tasks ${r.longTasks.length}`,
        );
      }
    }

    const all = (side, k) => sides[side].flatMap((r) => r[k]);
    const value = median(all('app', 'latency'));
    const floor = median(all('floor', 'latency'));
    console.log(
      `BENCH editor_keystroke value=${ms(value)}ms floor=${ms(floor)}ms ratio=${(value / floor).toFixed(2)} target=${TARGET}`,
    );
    console.log(
      `  p95 ${ms(quantile(all('app', 'latency'), 0.95))} ms against ${ms(quantile(all('floor', 'latency'), 0.95))}; queued before the keydown listener ${ms(median(all('app', 'queued')))} / ${ms(median(all('floor', 'queued')))} ms; to the painted frame ${ms(median(all('app', 'painted')))} ms (p95 ${ms(quantile(all('app', 'painted'), 0.95))}) against ${ms(median(all('floor', 'painted')))} ms (p95 ${ms(quantile(all('floor', 'painted'), 0.95))})`,
    );
    console.log(
      `  apart, medians: the engine's insertion (keydown listener to the first input listener) ${ms(median(all('app', 'engine')))} ms against ${ms(median(all('floor', 'engine')))}; the input listeners to the end ${ms(median(all('app', 'handlers')))} ms against ${ms(median(all('floor', 'handlers')))}`,
    );
    const count = (xs) => xs.filter((t) => t > HANDLER_TARGET).length;
    const path = all('app', 'handlers');
    const whole = all('app', 'handler');
    const floorWhole = all('floor', 'handler');
    const lt = (side) => sides[side].flatMap((r) => r.longTasks.map((t) => t.duration));
    const ltLine = (side) => {
      const d = lt(side);
      return d.length ? `${d.length}, longest ${ms(Math.max(...d))} ms` : 'none';
    };
    console.log(`BENCH editor_longest_handler value=${ms(Math.max(...path))}ms target=${HANDLER_TARGET}`);
    console.log(
      `  the input path: ${count(path)} of ${path.length} keystrokes over ${HANDLER_TARGET} ms, median ${ms(median(path))} ms, p95 ${ms(quantile(path, 0.95))}; the whole keystroke from its keydown listener: longest ${ms(Math.max(...whole))} ms, ${count(whole)} over ${HANDLER_TARGET} ms (floor ${ms(Math.max(...floorWhole))} ms, ${count(floorWhole)} over); long tasks (over 50 ms) app ${ltLine('app')}, floor ${ltLine('floor')}`,
    );

    if (PROFILE) await printProfile(page, offset);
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
