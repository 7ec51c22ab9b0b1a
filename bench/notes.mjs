// Notes benchmark: searching 5,000 notes one key at a time, and opening a note of 50 images,
// in the real app.
//
//   node bench/notes.mjs        (after make build)
//
// - notes_search_keystroke (ms): 5,000 notes of ordinary Portuguese text (titles of 3–8 words,
//   bodies of 100–400 words in a few paragraphs) on the notes page, "Todas as notas". A query
//   is typed into the list's search field with real key presses through DevTools; each
//   keystroke counts from its keydown event's timeStamp until the list in the document shows
//   the result for the new text: the field's value, the count and the number of entries all
//   match what the same text left once settled (an unmeasured pass first). The end is checked
//   by a MutationObserver on the list (after React's commit) and, failing that, on every frame.
//   The floor, in the same document: a plain <input> whose input handler filters the same
//   titles with a case-insensitive `includes` and writes all the matches into a plain <ul>,
//   the same keys, the same end check. BENCH_NOTES_RUNS (3) runs of each side, alternating
//   which goes first; the median over all keystrokes. Target 3. Then, unless
//   BENCH_NOTES_PROFILE=0, a CPU profile of one more pass of each side.
// - notes_open_50_images (ms): a note whose body holds 50 stored PNGs (figures between
//   paragraphs), opened with the notebook store's `openNote` called in the page, until the
//   note pane's editor holds it and every image has its `src`; until every image has loaded
//   is on the line below. Another note is opened between two measured opens; one unmeasured
//   open comes first. Measured twice: with only the two notes, then with the 5,000 notes of
//   the search in the list (the line's figure). Target 100 ms.
//
// Only reports; nothing fails on a figure.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { startApp, until } from '../tests/e2e/harness.mjs';
import { functionTimes, load, median, printProfiles, quantile } from './desktop.mjs';
import { gradientPng } from '../tests/support/png.mjs';

const RUNS = Number(process.env.BENCH_NOTES_RUNS ?? 3);
const PROFILE = process.env.BENCH_NOTES_PROFILE !== '0';
const NOTES = Number(process.env.BENCH_NOTES_COUNT ?? 5000);
const QUERY = process.env.BENCH_NOTES_QUERY ?? 'convite';
const IMAGES = 50;
const SEARCH_TARGET = 3;
const SEARCH_ABSOLUTE = 50;
const OPEN_TARGET = 100;

const ms = (x) => x.toFixed(2);

// ---- the 5,000 notes, made in the page

// Content words, commonest first: the body draws them with a frequency falling as 1/rank, as
// words do in ordinary text, so a word down the list is in a few notes and not in most.
const VOCABULARY = (
  'cliente projeto proposta revisão paleta tipografia cartaz capa logotipo marca identidade visual ' +
  'reunião briefing prazo entrega arquivo arquivos abertos gráfica sangria margem margens prova final ' +
  'impressão papel cor cores contraste fonte fontes título subtítulo página páginas livro revista ' +
  'embalagem rótulo vitrine campanha anúncio redes sociais publicação calendário orçamento nota fiscal ' +
  'pagamento contrato cláusula alteração aprovação ajuste ajustes versão versões esboço rascunho ' +
  'ilustração fotografia foto fotos imagem imagens ícone ícones grade coluna colunas espaçamento ' +
  'alinhamento hierarquia leitura público conceito ideia ideias referência referências inspiração ' +
  'pesquisa concorrência mercado estratégia posicionamento mensagem tom voz texto textos legenda ' +
  'apresentação slide slides protótipo tela telas aplicativo site página inicial menu botão formulário ' +
  'usuário usuários navegação fluxo mapa teste testes relatório horas tempo semana mês manhã tarde ' +
  'noite amanhã ontem hoje segunda terça quarta quinta sexta sábado domingo janeiro fevereiro março ' +
  'abril maio junho julho agosto setembro outubro novembro dezembro equipe sócio diretor gerente ' +
  'atendimento estúdio agência escritório casa viagem evento feira exposição galeria museu catálogo ' +
  'convite cardápio restaurante padaria café loja moda coleção tecido estampa padrão textura forma ' +
  'linha curva círculo quadrado ângulo perspectiva sombra luz brilho saturação tonalidade ' +
  'pedir enviar conferir trocar revisar aprovar ajustar refazer mandar ligar marcar lembrar terminar ' +
  'começar organizar separar exportar imprimir guardar mostrar explicar combinar discutir decidir ' +
  'novo nova novos novas antigo antiga grande pequeno pequena claro clara escuro escura forte suave ' +
  'rápido rápida lento simples difícil fácil urgente importante possível melhor pior último primeira ' +
  'ação atenção informação solução direção criação produção edição função opção seção'
).split(/\s+/);

// The words between them, drawn evenly.
const SMALL_WORDS = (
  'o a os as um uma de do da dos das em no na nos nas para com sem por sobre entre até depois antes ' +
  'mais menos muito pouco bem mal também ainda já não sim que como quando onde porque então mas ou e é foi vai'
).split(/\s+/);

// Runs in the page: makes `count` notes through the notebook store, the same every run.
const MAKE_NOTES = async (count, words, small) => {
  let seed = 0x9e3779b9;
  const rand = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));
  const word = () => words[Math.floor(rand() * words.length)];
  // Rank r (from 0) comes with a chance falling as 1 / (r + 1).
  const bodyWord = () =>
    rand() < 0.45 ? small[Math.floor(rand() * small.length)] : words[Math.floor((words.length + 1) ** rand()) - 1];
  const cap = (s) => s[0].toUpperCase() + s.slice(1);
  const nb = window.nuvraNotebook.getState();
  let chars = 0;
  for (let i = 0; i < count; i++) {
    const title = cap(Array.from({ length: between(3, 8) }, word).join(' '));
    let left = between(100, 400);
    const paragraphs = between(2, 5);
    const parts = [];
    for (let p = 0; p < paragraphs; p++) {
      const n = p === paragraphs - 1 ? left : Math.max(1, Math.floor(left / (paragraphs - p)) + between(-10, 10));
      left -= n;
      const sentences = [];
      for (let k = 0; k < n;) {
        const len = Math.min(n - k, between(6, 16));
        const s = Array.from({ length: len }, bodyWord).join(' ');
        sentences.push(`${cap(s)}${rand() < 0.1 ? '?' : '.'}`);
        k += len;
      }
      parts.push(`<p>${sentences.join(' ')}</p>`);
    }
    const html = parts.join('');
    chars += html.length;
    nb.createNote({ title, html });
  }
  await window.nuvraTimer.data.whenWritesDone();
  return { chars, notes: window.nuvraNotebook.getState().notes.length };
};

// ---- the search, in the page

// Installs window.__nbBench: the floor's input and list over the notes page, the keydown
// listener and the end check of each side.
const INSTALL_SEARCH = () => {
  const appInput = document.querySelector('[aria-label="Buscar notas"]');
  const section = appInput.closest('.nb-list');
  const appCount = section.querySelector('.nb-list-count');

  const titles = window.nuvraNotebook.getState().notes.map((n) => n.title);
  const lower = titles.map((t) => t.toLowerCase());
  const box = section.getBoundingClientRect();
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
  const floorInput = document.createElement('input');
  const ul = document.createElement('ul');
  const show = (q) => {
    const items = [];
    for (let i = 0; i < titles.length; i++)
      if (lower[i].includes(q)) {
        const li = document.createElement('li');
        li.textContent = titles[i];
        items.push(li);
      }
    ul.replaceChildren(...items);
  };
  floorInput.addEventListener('input', () => show(floorInput.value.toLowerCase()));
  show('');
  shell.append(floorInput, ul);
  document.body.append(shell);

  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const sides = {
    app: {
      input: appInput,
      root: section,
      // What the list shows: the field's text and its count. The list draws only the entries in
      // view, so the count stands for the entries it holds.
      state: () => ({
        text: appInput.value,
        count: Number(appCount.textContent),
        entries: Number(appCount.textContent),
      }),
      // The way a user's edit reaches React's onChange: the element's own value setter, then input.
      clear: async () => {
        if (!appInput.value) return;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(appInput, '');
        appInput.dispatchEvent(new Event('input', { bubbles: true }));
      },
    },
    floor: {
      input: floorInput,
      root: ul,
      state: () => ({ text: floorInput.value, count: ul.childElementCount, entries: ul.childElementCount }),
      clear: async () => {
        floorInput.value = '';
        show('');
      },
    },
  };
  const B = { side: null, cur: null, expect: null, records: [], waiter: null };
  window.__nbBench = B;

  const check = () => {
    const c = B.cur;
    if (!c || c.end != null) return;
    const s = sides[B.side].state();
    const e = B.expect?.[c.index];
    if (s.text !== c.text || (e && (s.count !== e.count || s.entries !== e.entries))) return;
    c.end = performance.now();
    // Painted: the frame after the one that follows the change.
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
    o.observe(s.root, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
      attributeFilter: ['value'],
    });
    return o;
  });
  const poll = () => {
    if (B.side) check();
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);

  window.addEventListener(
    'keydown',
    (e) => {
      if (!B.side || e.target !== sides[B.side].input || e.key.length !== 1) return;
      B.cur = {
        index: B.records.length,
        text: B.typed + e.key,
        stamp: e.timeStamp,
        kd: performance.now(),
        end: null,
        frame: null,
      };
      B.typed += e.key;
    },
    true,
  );

  /** Shows the side, clears its field, focuses it; `expect` is what each prefix left last time. */
  B.prepare = async (side, expect) => {
    B.side = null;
    B.cur = null;
    shell.style.display = side === 'floor' ? 'block' : 'none';
    await sides[side].clear();
    sides[side].input.focus();
    for (let i = 0; i < 300 && sides[side].state().text !== ''; i++) await frame();
    for (let i = 0; i < 3; i++) await frame();
    const s = sides[side].state();
    B.records = [];
    B.expect = expect;
    B.typed = '';
    B.side = side;
    return s;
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
  B.state = () => sides[B.side].state();
  B.take = () => {
    const out = B.records;
    B.side = null;
    B.cur = null;
    B.records = [];
    shell.style.display = 'none';
    return out;
  };
  B.stop = () => {
    observers.forEach((o) => o.disconnect());
    shell.remove();
  };
  return { titles: titles.length, shown: section.getElementsByClassName('nb-entry').length };
};

async function typeQuery(page, side, expect, ready = async () => {}) {
  const before = await page.evaluate((s, e) => window.__nbBench.prepare(s, e), side, expect);
  if (before.text !== '' || before.entries !== expect.total)
    throw new Error(`${side}: ${before.entries} entries and "${before.text}" in the field before typing`);
  await sleep(400);
  await ready();
  for (let i = 0; i < QUERY.length; i++) {
    await page.keyboard.press(QUERY[i]);
    const ok = await page.evaluate((n) => window.__nbBench.next(n), i + 1);
    if (!ok) throw new Error(`${side}: keystroke ${i + 1} ("${QUERY.slice(0, i + 1)}") not shown within 10 s`);
    await sleep(60);
  }
  return page.evaluate(() => window.__nbBench.take());
}

/** One unmeasured pass: what each prefix leaves in the list once settled. */
async function settledStates(page, side) {
  await page.evaluate((s) => window.__nbBench.prepare(s, null), side);
  await sleep(400);
  const states = [];
  for (let i = 0; i < QUERY.length; i++) {
    await page.keyboard.press(QUERY[i]);
    await sleep(i === 0 ? 1500 : 700);
    states.push(await page.evaluate(() => window.__nbBench.state()));
  }
  await page.evaluate(() => window.__nbBench.take());
  for (const [i, s] of states.entries()) {
    if (s.text !== QUERY.slice(0, i + 1)) throw new Error(`${side}: the field reads "${s.text}" after ${i + 1} keys`);
    if (s.count !== s.entries) throw new Error(`${side}: the count says ${s.count} for ${s.entries} entries`);
  }
  return states;
}

// ---- the profile

async function printProfile(page, expect) {
  const cdp = await page.createCDPSession();
  await cdp.send('Debugger.enable');
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  const taken = {};
  for (const side of ['app', 'floor']) {
    // From the field cleared and settled to the last key's painted frame.
    await typeQuery(page, side, expect[side], () => cdp.send('Profiler.start'));
    const { profile } = await cdp.send('Profiler.stop');
    taken[side] = functionTimes(profile);
  }
  const keys = QUERY.length;
  await printProfiles(cdp, taken, {
    heading: `profile of one pass (${keys} keystrokes, the pauses between them included)`,
    count: keys,
    unit: 'keystroke',
  });
  await cdp.send('Profiler.disable');
  await cdp.send('Debugger.disable');
  await cdp.detach();
}

async function searchBench(page) {
  const info = await page.evaluate(INSTALL_SEARCH);
  const expect = { app: await settledStates(page, 'app'), floor: await settledStates(page, 'floor') };
  // Both sides start from every note listed.
  expect.app.total = expect.floor.total = info.titles;
  const counts = (side) => expect[side].map((s) => s.entries).join(' → ');
  console.log(
    `notes_search_keystroke: ${info.titles} notes, ${info.shown} entries shown; the query "${QUERY}" typed ${RUNS} times on each side; matches per key: app ${counts('app')}, floor ${counts('floor')}; load ${load()}`,
  );
  const sides = { app: [], floor: [] };
  for (let i = 0; i < RUNS; i++)
    for (const side of i % 2 ? ['floor', 'app'] : ['app', 'floor']) {
      const records = await typeQuery(page, side, expect[side]);
      const r = {
        latency: records.map((c) => c.end - c.stamp),
        queued: records.map((c) => c.kd - c.stamp),
        painted: records.map((c) => c.frame - c.stamp),
      };
      sides[side].push(r);
      console.log(
        `  run ${i + 1} ${side.padEnd(5)} per key ${r.latency.map((x) => x.toFixed(1)).join(' ')} ms; median ${ms(median(r.latency))}, to the painted frame ${ms(median(r.painted))}`,
      );
    }
  const all = (side, k) => sides[side].flatMap((r) => r[k]);
  const value = median(all('app', 'latency'));
  const floor = median(all('floor', 'latency'));
  console.log(
    `BENCH notes_search_keystroke value=${ms(value)}ms floor=${ms(floor)}ms ratio=${(value / floor).toFixed(2)} target=${SEARCH_TARGET}`,
  );
  const first = (side) => sides[side].map((r) => r.latency[0]);
  console.log(
    `  ${value < SEARCH_ABSOLUTE ? 'under' : 'NOT under'} ${SEARCH_ABSOLUTE} ms; p95 ${ms(quantile(all('app', 'latency'), 0.95))} ms against ${ms(quantile(all('floor', 'latency'), 0.95))}; the first key (from all the notes) ${first('app').map(ms).join(' / ')} ms against ${first('floor').map(ms).join(' / ')}; to the painted frame ${ms(median(all('app', 'painted')))} ms against ${ms(median(all('floor', 'painted')))}; queued before the keydown listener ${ms(median(all('app', 'queued')))} / ${ms(median(all('floor', 'queued')))} ms`,
  );
  if (PROFILE) await printProfile(page, expect);
  await page.evaluate(async () => {
    const B = window.__nbBench;
    await B.prepare('app', null);
    B.take();
    B.stop();
  });
}

// ---- opening the note of images

// Runs in the page: opens the note and times it until its images have their src, then loaded.
const OPEN = (id, images) => {
  const t0 = performance.now();
  window.nuvraNotebook.getState().openNote(id);
  return new Promise((resolve, reject) => {
    let srcAt = null;
    let shownAt = null;
    let done = false;
    const check = () => {
      if (done) return;
      const region = document.querySelector('.nb-pane .rt-region');
      if (!region) return;
      const imgs = region.querySelectorAll('figure.rt-img img');
      if (imgs.length !== images || !imgs[0].parentElement.getAttribute('data-file').includes(id)) return;
      const now = performance.now();
      shownAt ??= now;
      if (srcAt == null && [...imgs].every((i) => i.getAttribute('src'))) srcAt = now;
      if (srcAt != null && [...imgs].every((i) => i.complete && i.naturalWidth > 0)) {
        done = true;
        observer.disconnect();
        document.removeEventListener('load', check, true);
        clearTimeout(timer);
        resolve({ shown: shownAt - t0, src: srcAt - t0, loaded: now - t0 });
      }
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
    document.addEventListener('load', check, true);
    const poll = () => {
      check();
      if (!done) requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
    const timer = setTimeout(() => {
      done = true;
      observer.disconnect();
      reject(new Error('the note of images was not shown within 20 s'));
    }, 20000);
  });
};

async function openBench(page, imageNote, otherNote) {
  const opens = [];
  for (let i = 0; i <= RUNS; i++) {
    await page.evaluate((id) => window.nuvraNotebook.getState().openNote(id), otherNote);
    await until(
      'the other note open',
      () =>
        page.evaluate(() => {
          const r = document.querySelector('.nb-pane .rt-region');
          return !!r && !r.querySelector('figure.rt-img');
        }),
      15000,
    );
    await sleep(500);
    const r = await page.evaluate(OPEN, imageNote, IMAGES);
    opens.push(r);
    await sleep(300);
  }
  return opens;
}

/** The first open is the unmeasured one: its images are not in the engine's cache yet. */
function openLine(label, [first, ...opens]) {
  const col = (k) => opens.map((o) => o[k]);
  return `${label}: with src ${ms(median(col('src')))} ms (${col('src').map(ms).join(' / ')}), all loaded ${ms(median(col('loaded')))} ms (${col('loaded').map(ms).join(' / ')}), the figures first in the region ${ms(median(col('shown')))} ms; the unmeasured first open ${ms(first.src)} ms with src, ${ms(first.loaded)} ms loaded`;
}

// ---- main

async function main() {
  const app = await startApp();
  const work = mkdtempSync(join(tmpdir(), 'nuvra-bench-notes-'));
  try {
    const page = await app.page('main');
    await page.waitForFunction(
      () => window.nuvraStore?.getState().ready === true && window.nuvraFiles && window.nuvraNotebook,
      { timeout: 30000 },
    );
    await app.invoke('show_main');
    await until('the main window shown', () => app.window('Nuvra')?.mapped, 15000);
    await page.waitForFunction(() => window.nuvraNotebook.getState().loaded === true, { timeout: 30000 });

    // The note of images and another one to open between.
    const [imageNote, otherNote] = await page.evaluate(() => {
      const nb = window.nuvraNotebook.getState();
      return [
        nb.createNote({ title: 'Referências do cliente' }),
        nb.createNote({ title: 'Outra nota', html: '<p>Texto.</p>' }),
      ];
    });
    const rels = [];
    for (let n = 1; n <= IMAGES; n++) {
      const src = join(work, `img-${n}.png`);
      writeFileSync(src, gradientPng(n, 240, 150));
      const stored = await page.evaluate(
        (path, folder) => window.nuvraFiles.attachFromPath(path, folder),
        src,
        `notas/${imageNote}`,
      );
      rels.push(stored.rel);
    }
    const html = rels
      .map((rel, i) => {
        const name = rel.split('/').pop();
        return `<p>Referência ${i + 1}: a versão aprovada pelo cliente, com as cores e a tipografia da marca.</p><figure class="rt-img" data-file="${rel}" data-name="${name}" data-align="left" contenteditable="false" style="width: 320px;"><img alt="${name}" draggable="false"></figure>`;
      })
      .join('');
    await page.evaluate(
      async (id, body) => {
        window.nuvraNotebook.getState().saveHtml(id, body);
        const end = Date.now() + 15000;
        while (window.nuvraNotebook.getState().saving[id] && Date.now() < end)
          await new Promise((r) => setTimeout(r, 50));
        await window.nuvraTimer.data.whenWritesDone();
      },
      imageNote,
      html,
    );
    await page.evaluate(() => {
      window.nuvraStore.getState().setPage('notes');
      window.nuvraNotebook.getState().setView({ kind: 'all' });
    });
    await page.waitForSelector('[aria-label="Buscar notas"]', { timeout: 20000 });

    console.log(
      `notes_open_50_images: ${IMAGES} PNGs of 240×150 in notas/<id>; ${RUNS} opens after one unmeasured; load ${load()}`,
    );
    const fewOpens = await openBench(page, imageNote, otherNote);
    console.log(`  ${openLine('with 2 notes in the list', fewOpens)}`);

    const made = await page.evaluate(MAKE_NOTES, NOTES, VOCABULARY, SMALL_WORDS);
    await page.evaluate((id) => window.nuvraNotebook.getState().openNote(id), otherNote);
    await until(
      `the ${made.notes} notes listed`,
      () => page.evaluate((n) => Number(document.querySelector('.nb-list-count')?.textContent) === n, made.notes),
      60000,
    );
    console.log(
      `  ${NOTES} notes made (${(made.chars / 1024 / 1024).toFixed(1)} MB of HTML); the list shows ${made.notes}`,
    );
    await sleep(1000);

    await searchBench(page);

    const manyOpens = await openBench(page, imageNote, otherNote);
    const value = median(manyOpens.slice(1).map((o) => o.src));
    console.log(`BENCH notes_open_50_images value=${ms(value)}ms target=${OPEN_TARGET}`);
    console.log(`  ${openLine(`with ${made.notes} notes in the list`, manyOpens)}`);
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
