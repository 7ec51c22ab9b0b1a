// Calendar benchmark: switching "Calendário"'s month view from month to month with 2,000 events
// and the heavy database's task deadlines, in the real app.
//
//   node bench/calendar.mjs        (after make build; builds the database tool itself)
//
// - calendar_month_switch (ms): the heavy database of bench/views.mjs (`nuvra_bench_db
//   generate`: 3,000 tasks, 20 task recurrences, 5,000 notes…). The generator dates every
//   deadline 2024-06-01, so the bench spreads them over the two years around today (one
//   UPDATE of `due_date` through the page's data layer, then the main store's load). Then
//   2,000 events made through the calendar store's `create`, as the event dialog makes them,
//   over the same two years: a third repeating (daily, weekly and monthly in turn), the rest
//   single, about one in six whole-day, in the palette's colours. The page on the month view
//   of today's month; BENCH_CALENDAR_MONTHS (6) months forward with the → key (real key
//   presses through DevTools), then as many back with ←. Each switch counts from its keydown
//   event's timeStamp until the page in the document shows the new month: the period title
//   and every cell's chips (which items, in which order, and the "+N" line) match what an
//   unmeasured pass left once settled. The end is checked by a MutationObserver on the page
//   (after React's commit) and, failing that, on every frame.
//   The floor, in the same document: the same number of plain cells (one <div> each, in a
//   7-column grid laid over the month) holding the same number of plain <div> lines of text
//   (the day's number, each chip's text, the "+N" line), made by plain DOM code in a keydown
//   listener for each switch, with a title line; the same keys, the same end check. After one
//   unmeasured pass of each, BENCH_CALENDAR_RUNS (3) runs of each side, alternating which goes
//   first; the median over all switches. Target 2× the floor and under 100 ms. Then, unless
//   BENCH_CALENDAR_PROFILE=0, a CPU profile of one more pass of each side.
//
// Only reports; nothing fails on a figure.

import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { ROOT, startApp, startDesktop, until } from '../tests/e2e/harness.mjs';
import { functionTimes, load, median, printProfiles, quantile } from './desktop.mjs';

const RUNS = Number(process.env.BENCH_CALENDAR_RUNS ?? 3);
const PROFILE = process.env.BENCH_CALENDAR_PROFILE !== '0';
const MONTHS = Number(process.env.BENCH_CALENDAR_MONTHS ?? 6);
const EVENTS = 2000;
const SPAN_DAYS = 365; // each side of today
const TOOL = join(ROOT, 'build/nuvra_bench_db');
const TARGET = 2;
const ABSOLUTE = 100;

const ms = (x) => x.toFixed(2);
const KEYS = [...Array(MONTHS).fill('ArrowRight'), ...Array(MONTHS).fill('ArrowLeft')];

// ---- the data, made in the page

// Runs in the page: spreads the tasks' deadlines over the days around today, the same every run.
const SPREAD_DEADLINES = async (span) => {
  const data = window.nuvraTimer.data;
  const d = new Date();
  d.setDate(d.getDate() - span);
  const first = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  await data.queueWrite(() =>
    data.exec(`UPDATE tasks SET due_date = date($1, '+' || ((rowid * 7919) % $2) || ' days')`, [first, 2 * span + 1]),
  );
  await data.whenWritesDone();
  await window.nuvraStore.getState().load();
  const tasks = window.nuvraStore.getState().tasks;
  return { tasks: tasks.length, dated: tasks.filter((t) => t.dueDate && t.dueDate >= first).length };
};

const WORDS = (
  'reunião cliente briefing revisão apresentação entrega prova gráfica fotos sessão estúdio ' +
  'call alinhamento campanha identidade cartaz catálogo site protótipo testes feira evento ' +
  'aula curso mentoria almoço café dentista academia pagamento orçamento contrato proposta ' +
  'marca logotipo embalagem rótulo revista livro capa equipe agência fornecedor impressão'
).split(/\s+/);

const PALETTE = [
  '#e5484d',
  '#f2684a',
  '#f5b83d',
  '#4cb877',
  '#12a594',
  '#3b9eff',
  '#6e6ade',
  '#a374e0',
  '#d6409f',
  '#8b8d98',
];

// Runs in the page: makes `count` events through the calendar store, the same every run.
const MAKE_EVENTS = async (count, span, words, palette) => {
  let seed = 0x2545f491;
  const rand = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(rand() * n);
  const pad = (n) => String(n).padStart(2, '0');
  const dayKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const base = new Date();
  base.setHours(12, 0, 0, 0);
  const cal = window.nuvraCalendar;
  const repeats = ['daily', 'weekly', 'monthly'];
  let made = 0;
  for (let i = 0; i < count; i++) {
    const d = new Date(base);
    d.setDate(d.getDate() - span + below(2 * span + 1));
    const title = Array.from({ length: 1 + below(3) }, () => words[below(words.length)]).join(' ');
    const allDay = rand() < 1 / 6;
    const start = 7 * 60 + 15 * below(50);
    const end = Math.min(start + 30 + 15 * below(11), 23 * 60 + 45);
    const time = (m) => `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
    const fields = {
      title: title[0].toUpperCase() + title.slice(1),
      date: dayKey(d),
      allDay,
      color: palette[below(palette.length)],
      ...(allDay ? {} : { start: time(start), end: time(end) }),
      ...(rand() < 0.3 ? { location: words[below(words.length)] } : {}),
      ...(i % 3 === 0 ? { repeat: repeats[(i / 3) % 3] } : {}),
    };
    if (cal.getState().create(fields)) made++;
  }
  await window.nuvraTimer.data.whenWritesDone();
  // What the page shows is what the database holds.
  await cal.getState().load();
  const events = cal.getState().events;
  return {
    made,
    events: events.length,
    repeating: events.filter((e) => e.repeat).length,
    allDay: events.filter((e) => e.allDay).length,
  };
};

// ---- the switches, in the page

// Installs window.__calBench: the floor's grid over the month, the keydown listener and the
// end check of each side.
const INSTALL = () => {
  const page = document.querySelector('.cp-page');
  const month = page.querySelector('.cp-month');
  const appTitle = page.querySelector('.cp-period');

  // What a month shows: the title, and per cell its day, its chips and its "+N" line.
  const appState = () => {
    const m = page.querySelector('.cp-month');
    const cells = [];
    const texts = [];
    if (m)
      for (const cell of m.children) {
        if (!cell.classList.contains('cp-day')) continue;
        let sig = cell.dataset.day;
        const lines = [cell.querySelector('.cp-date')?.textContent ?? ''];
        for (const child of cell.children) {
          if (child.classList.contains('cp-chip')) sig += `|${child.dataset.item}`;
          else if (child.classList.contains('cp-more')) sig += `|${child.textContent}`;
          else continue;
          lines.push(child.textContent);
        }
        cells.push(sig);
        texts.push(lines);
      }
    return { title: page.querySelector('.cp-period')?.textContent ?? '', sig: cells.join('\n'), texts };
  };

  const box = month.getBoundingClientRect();
  const shell = document.createElement('div');
  Object.assign(shell.style, {
    position: 'fixed',
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    overflow: 'hidden',
    zIndex: '2147483647',
    background: getComputedStyle(document.body).backgroundColor,
    display: 'none',
    flexDirection: 'column',
    font: getComputedStyle(month).font,
  });
  const floorTitle = document.createElement('div');
  const grid = document.createElement('div');
  Object.assign(grid.style, { display: 'grid', gridTemplateColumns: 'repeat(7, 1fr)', flex: '1', minHeight: '0' });
  shell.append(floorTitle, grid);
  document.body.append(shell);
  const floorState = () => {
    const cells = [];
    for (const cell of grid.children) {
      let sig = '';
      for (const line of cell.children) sig += `|${line.textContent}`;
      cells.push(sig);
    }
    return { title: floorTitle.textContent, sig: cells.join('\n') };
  };
  const floorSig = (texts) => texts.map((lines) => lines.map((l) => `|${l}`).join('')).join('\n');

  // The floor's months: what the app showed once settled, by position in the pass.
  const F = { start: null, months: [], at: -1 };
  const render = (m) => {
    const cells = [];
    for (const lines of m.texts) {
      const cell = document.createElement('div');
      cell.style.overflow = 'hidden';
      for (const text of lines) {
        const line = document.createElement('div');
        line.textContent = text;
        cell.appendChild(line);
      }
      cells.push(cell);
    }
    grid.replaceChildren(...cells);
    floorTitle.textContent = m.title;
  };
  const floorStep = (key) => {
    // The pass goes forward then back: a month's place in it tells which month a key shows.
    F.at += key === 'ArrowRight' ? 1 : -1;
    render(F.at < 0 ? F.start : F.months[F.at]);
  };

  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const sides = {
    app: { root: page, state: appState },
    floor: { root: shell, state: floorState },
  };
  const B = { side: null, cur: null, expect: null, records: [], waiter: null, settled: [], index: 0 };
  window.__calBench = B;

  const check = () => {
    const c = B.cur;
    if (!c || c.end != null) return;
    const s = sides[B.side].state();
    const e = B.expect?.[c.index];
    // A month not shown before has no settled pass to match: its title, which the same
    // render commits with the cells, stands for it.
    if (!e || s.title !== e.title || (e.sig != null && s.sig !== e.sig)) return;
    c.end = performance.now();
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        c.frame = performance.now();
        B.records.push(c);
        B.waiter?.();
        B.waiter = null;
      }),
    );
  };
  const observers = Object.values(sides).map((s) => {
    const o = new MutationObserver(() => s === sides[B.side] && check());
    o.observe(s.root, { subtree: true, childList: true, characterData: true, attributes: true });
    return o;
  });
  const poll = () => {
    if (B.side) check();
    if (!B.stopped) requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);

  const onKey = (e) => {
    if (!B.side || (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft')) return;
    B.cur = { index: B.index++, key: e.key, stamp: e.timeStamp, kd: performance.now(), end: null, frame: null };
    if (B.side !== 'floor') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    floorStep(e.key);
  };
  window.addEventListener('keydown', onKey, true);

  /** Shows the side at the pass's first month; `expect` is what each switch left last time. */
  B.prepare = async (side, expect) => {
    B.side = null;
    B.cur = null;
    shell.style.display = side === 'floor' ? 'flex' : 'none';
    if (side === 'floor') {
      F.at = -1;
      render(F.start);
    }
    document.activeElement?.blur?.();
    for (let i = 0; i < 3; i++) await frame();
    B.records = [];
    B.index = 0;
    B.expect = expect;
    B.side = side;
    return { ...sides[side].state(), texts: undefined };
  };
  /** The app's month now, kept as the pass's start (-1) or its switch `i`. */
  B.keep = (i) => {
    const s = appState();
    if (i < 0) F.start = s;
    else F.months[i] = s;
    return {
      title: s.title,
      sig: s.sig,
      cells: s.texts.length,
      lines: s.texts.reduce((a, l) => a + l.length - 1, 0),
      cursor: window.nuvraCalendar.getState().cursor,
    };
  };
  B.expected = (side) =>
    side === 'app'
      ? F.months.map((m) => ({ title: m.title, sig: m.sig }))
      : F.months.map((m) => ({ title: m.title, sig: floorSig(m.texts) }));
  /** The titles of the `count` months after the one shown, nearest first. */
  B.titlesAfter = (count) => {
    const [y, m] = window.nuvraCalendar.getState().cursor.split('-').map(Number);
    const format = new Intl.DateTimeFormat('pt-BR', { month: 'long', year: 'numeric' });
    return Array.from({ length: count }, (_, k) => {
      const text = format.format(new Date(y, m + k, 1));
      return text.charAt(0).toUpperCase() + text.slice(1);
    });
  };
  B.next = (count) =>
    B.records.length >= count
      ? Promise.resolve(true)
      : new Promise((resolve) => {
          const timer = setTimeout(() => resolve(false), 10000);
          B.waiter = () => {
            clearTimeout(timer);
            resolve(true);
          };
        });
  B.state = () => ({ ...sides[B.side].state(), texts: undefined });
  B.take = () => {
    const out = B.records;
    B.side = null;
    B.cur = null;
    B.records = [];
    shell.style.display = 'none';
    return out;
  };
  B.stop = () => {
    B.stopped = true;
    observers.forEach((o) => o.disconnect());
    window.removeEventListener('keydown', onKey, true);
    shell.remove();
  };
  return { cells: month.querySelectorAll('.cp-day').length };
};

async function pass(page, side, expect, ready = async () => {}, keys = KEYS) {
  const before = await page.evaluate((s, e) => window.__calBench.prepare(s, e), side, expect);
  if (before.title !== expect.startTitle)
    throw new Error(`${side}: "${before.title}" shown before the pass, not "${expect.startTitle}"`);
  await sleep(400);
  await ready();
  for (let i = 0; i < keys.length; i++) {
    await page.keyboard.press(keys[i]);
    const ok = await page.evaluate((n) => window.__calBench.next(n), i + 1);
    if (!ok) {
      const s = await page.evaluate(() => window.__calBench.state());
      throw new Error(`${side}: switch ${i + 1} (${keys[i]}) not shown within 10 s; the page shows "${s.title}"`);
    }
    await sleep(150);
  }
  return page.evaluate(() => window.__calBench.take());
}

/** One unmeasured pass of the app: what each switch leaves once settled. */
async function settledPass(page) {
  await page.evaluate(() => window.__calBench.prepare('app', null));
  const start = await page.evaluate(() => window.__calBench.keep(-1));
  await sleep(400);
  const months = [];
  let title = start.title;
  for (let i = 0; i < KEYS.length; i++) {
    await page.keyboard.press(KEYS[i]);
    await until(
      `the month after "${title}"`,
      () => page.evaluate((t) => document.querySelector('.cp-period')?.textContent !== t, title),
      15000,
    );
    await sleep(i === 0 ? 1500 : 700);
    const m = await page.evaluate((k) => window.__calBench.keep(k), i);
    title = m.title;
    months.push(m);
  }
  await page.evaluate(() => window.__calBench.take());
  const back = months.at(-1);
  if (back.title !== start.title || back.sig !== start.sig)
    throw new Error(`after ${MONTHS} months forward and back the page shows "${back.title}", not "${start.title}"`);
  return { start, months };
}

// ---- the profile

async function printProfile(page, expect) {
  const cdp = await page.createCDPSession();
  await cdp.send('Debugger.enable');
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  const taken = {};
  for (const side of ['app', 'floor']) {
    await pass(page, side, expect[side], () => cdp.send('Profiler.start'));
    const { profile } = await cdp.send('Profiler.stop');
    taken[side] = functionTimes(profile);
  }
  await printProfiles(cdp, taken, {
    heading: `profile of one pass (${KEYS.length} switches, the pauses between them included)`,
    count: KEYS.length,
    unit: 'switch',
    selfRows: 16,
    totalRows: 20,
  });
  await cdp.send('Profiler.disable');
  await cdp.send('Debugger.disable');
  await cdp.detach();
}

// ---- the bench

async function switchBench(page) {
  const info = await page.evaluate(INSTALL);
  const settled = await settledPass(page);
  const expect = {};
  for (const side of ['app', 'floor']) {
    expect[side] = await page.evaluate((s) => window.__calBench.expected(s), side);
    expect[side].startTitle = settled.start.title;
  }
  const months = [settled.start, ...settled.months.slice(0, MONTHS)];
  console.log(
    `calendar_month_switch: ${MONTHS} months forward from "${settled.start.title}" and back, ${RUNS} runs of each side after one unmeasured pass; cells per month ${months.map((m) => m.cells).join(' ')}, chips and "+N" lines shown ${months.map((m) => m.lines).join(' ')}; load ${load()}`,
  );
  // The floor's own unmeasured pass.
  await pass(page, 'floor', expect.floor);
  const sides = { app: [], floor: [] };
  for (let i = 0; i < RUNS; i++)
    for (const side of i % 2 ? ['floor', 'app'] : ['app', 'floor']) {
      const records = await pass(page, side, expect[side]);
      const r = {
        latency: records.map((c) => c.end - c.stamp),
        queued: records.map((c) => c.kd - c.stamp),
        painted: records.map((c) => c.frame - c.stamp),
      };
      sides[side].push(r);
      console.log(
        `  run ${i + 1} ${side.padEnd(5)} per switch ${r.latency.map((x) => x.toFixed(1)).join(' ')} ms; median ${ms(median(r.latency))}, to the painted frame ${ms(median(r.painted))}`,
      );
    }
  const all = (side, k) => sides[side].flatMap((r) => r[k]);
  const value = median(all('app', 'latency'));
  const floor = median(all('floor', 'latency'));
  console.log(
    `BENCH calendar_month_switch value=${ms(value)}ms floor=${ms(floor)}ms ratio=${(value / floor).toFixed(2)} target=${TARGET}`,
  );
  console.log(
    `  ${value < ABSOLUTE ? 'under' : 'NOT under'} ${ABSOLUTE} ms; p95 ${ms(quantile(all('app', 'latency'), 0.95))} ms against ${ms(quantile(all('floor', 'latency'), 0.95))}; to the painted frame ${ms(median(all('app', 'painted')))} ms against ${ms(median(all('floor', 'painted')))}; queued before the keydown listener ${ms(median(all('app', 'queued')))} / ${ms(median(all('floor', 'queued')))} ms`,
  );
  // Months the page has not shown yet, nothing of them kept from an earlier switch: on from
  // the pass's last month, still among the events and deadlines.
  const turn = settled.months[MONTHS - 1];
  await page.evaluate((day) => window.nuvraCalendar.getState().setCursor(day), turn.cursor);
  await until(
    `"${turn.title}" shown`,
    () => page.evaluate((t) => document.querySelector('.cp-period')?.textContent === t, turn.title),
    15000,
  );
  await sleep(1000);
  const titles = await page.evaluate((n) => window.__calBench.titlesAfter(n), MONTHS);
  const fresh = (
    await pass(
      page,
      'app',
      Object.assign(
        titles.map((title) => ({ title, sig: null })),
        { startTitle: turn.title },
      ),
      undefined,
      Array(MONTHS).fill('ArrowRight'),
    )
  ).map((c) => c.end - c.stamp);
  const firstVisit = median(fresh);
  console.log(
    `BENCH calendar_month_first_visit value=${ms(firstVisit)}ms floor=${ms(floor)}ms ratio=${(firstVisit / floor).toFixed(2)} target=${TARGET} (${MONTHS} months on from "${turn.title}", none shown before)`,
  );
  console.log(
    `  per switch ${fresh.map((x) => x.toFixed(1)).join(' ')} ms; ${firstVisit < ABSOLUTE ? 'under' : 'NOT under'} ${ABSOLUTE} ms`,
  );
  await page.evaluate((day) => window.nuvraCalendar.getState().setCursor(day), settled.start.cursor);
  await until(
    `"${settled.start.title}" shown again`,
    () => page.evaluate((t) => document.querySelector('.cp-period')?.textContent === t, settled.start.title),
    15000,
  );
  await sleep(500);

  if (PROFILE) await printProfile(page, expect);
  await page.evaluate(() => window.__calBench.stop());
  return info;
}

async function main() {
  execFileSync('cmake', ['--build', join(ROOT, 'build'), '--target', 'nuvra_bench_db'], { stdio: 'inherit' });
  console.error(`carga no início: ${load()}`);
  const desktop = await startDesktop();
  const keep = process.env.NUVRA_KEEP_TEST_DIRS;
  const dirs = []; // the database alone is some 400 MB
  try {
    // The app creates and migrates the file; the generator fills it while the app is closed.
    let app = await startApp({ desktop });
    await (await app.page('main')).waitForSelector('.brand-name', { timeout: 120000 });
    const dataDir = app.dataDir;
    dirs.push(app.dir);
    process.env.NUVRA_KEEP_TEST_DIRS = '1';
    await app.stop();
    const t0 = Date.now();
    execFileSync(TOOL, ['generate', join(dataDir, 'nuvra.db')], { stdio: 'inherit' });
    console.error(`banco gerado em ${((Date.now() - t0) / 1000).toFixed(1)} s`);

    app = await startApp({ desktop, env: { NUVRA_DATA_DIR: dataDir } });
    dirs.push(app.dir);
    try {
      const page = await app.page('main');
      await page.waitForFunction(
        () => window.nuvraStore?.getState().ready === true && window.nuvraCalendar?.getState().loaded === true,
        { timeout: 120000 },
      );
      await app.invoke('show_main');
      await until('the main window shown', () => app.window('Nuvra')?.mapped, 15000);

      // A first start on the generated file works out the program of each of the 2,800 done
      // tasks, one after another, each a change of the task list that every view follows: the
      // switches are measured once that is over, as on any later start.
      const t2 = Date.now();
      const pending = () =>
        page.evaluate(
          () =>
            window.nuvraStore.getState().tasks.filter((t) => t.completedAt !== null && t.pieceProgram === null).length,
        );
      for (let left = await pending(); left > 0; left = await pending()) {
        if (Date.now() - t2 > 600000) throw new Error(`${left} done tasks still without a program after 10 min`);
        await sleep(1000);
      }
      console.error(`programas das tarefas concluídas calculados em ${((Date.now() - t2) / 1000).toFixed(1)} s`);

      const tasks = await page.evaluate(SPREAD_DEADLINES, SPAN_DAYS);
      const t1 = Date.now();
      const events = await page.evaluate(MAKE_EVENTS, EVENTS, SPAN_DAYS, WORDS, PALETTE);
      console.error(
        `${tasks.tasks} tarefas, ${tasks.dated} com prazo nos dois anos em volta de hoje; ${events.events} eventos (${events.repeating} repetidos, ${events.allDay} de dia inteiro) feitos em ${((Date.now() - t1) / 1000).toFixed(1)} s`,
      );
      if (events.events !== EVENTS) throw new Error(`${events.events} events in the store, not ${EVENTS}`);

      await page.evaluate(() => {
        const main = window.nuvraStore.getState();
        main.setSetting('calendar.view', 'month');
        main.setSetting('calendar.show', { event: true, task: true, todo: true });
        main.setPage('calendar');
        window.nuvraCalendar.getState().selectDay(null);
      });
      await page.waitForSelector('.cp-month .cp-day .cp-chip', { timeout: 30000 });
      await sleep(2000);
      await switchBench(page);
      console.error(`carga no fim: ${load()}`);
    } finally {
      await app.stop();
    }
  } finally {
    await desktop.stop();
    if (!keep) for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e?.stack ?? e?.message ?? e);
  process.exit(1);
});
