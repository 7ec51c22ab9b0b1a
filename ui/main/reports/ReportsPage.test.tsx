// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { click, render, settle, type Rendered } from '../../test/dom-testing';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import type { ReportDb } from './data';
import { ReportsPage } from './ReportsPage';

let t: TestStore;
let view: Rendered | null = null;

beforeEach(async () => {
  pinClock(); // Monday 10 March 2025, 09:00
  t = await storeOnDb();
});
afterEach(() => {
  view?.unmount();
  view = null;
  setClock();
});

const at = (day: number, hour: number, minute = 0) => new Date(2025, 2, day, hour, minute).getTime();
const H = 3_600_000;
const M = 60_000;

const page = () => view!.get('.reports-page');
const section = (id: string) => view!.get(`[data-section="${id}"]`);
const tile = (id: string) => view!.get(`[data-tile="${id}"]`);
const tileValue = (id: string) => tile(id).querySelector('.rp-tile-value')!.textContent;

/** Waits until the page shows the figures of its current inputs. */
async function ready(timeoutMs = 3000) {
  const end = Date.now() + timeoutMs;
  while (page().dataset.state !== 'ready') {
    if (Date.now() > end) throw new Error(`a página ficou em ${page().dataset.state}`);
    await act(() => new Promise((r) => setTimeout(r, 10)));
  }
}

async function show(db: ReportDb = t.data) {
  view = render(<ReportsPage store={t.store} db={db} />);
  await ready();
}

/**
 * Five tasks finished in the period (three "Artes" in Photoshop for Alvor, two "Copy" in Word
 * for Brisa), one finished before it, one still open; their sessions; segments on Tuesday
 * 4 March (and one Friday evening) and window flow on two Artes sessions.
 */
async function seed() {
  const done = at(5, 18);
  const made = at(1, 10);
  await t.db.execute(
    `INSERT INTO tasks (id, title, type_id, client_id, status_id, created_at, updated_at, completed_at, estimate_min, piece_program) VALUES
       ('a1', 'Post 1', 'ty-artes', 'cl-alvor', 'st-done', ${made}, ${made}, ${done}, 90, 'Photoshop'),
       ('a2', 'Post 2', 'ty-artes', 'cl-alvor', 'st-done', ${made}, ${made}, ${done}, NULL, 'Photoshop'),
       ('a3', 'Post 3', 'ty-artes', 'cl-alvor', 'st-done', ${made}, ${made}, ${done}, 120, 'Photoshop'),
       ('c1', 'Texto 1', 'ty-copy', 'cl-brisa', 'st-done', ${made}, ${made}, ${done}, NULL, 'Word'),
       ('c2', 'Texto 2', 'ty-copy', 'cl-brisa', 'st-done', ${made}, ${made}, ${done}, NULL, 'Word'),
       ('old', 'Antiga', 'ty-artes', 'cl-alvor', 'st-done', 1, 1, ${new Date(2025, 0, 2).getTime()}, NULL, 'Photoshop'),
       ('open', 'Aberta', 'ty-copy', 'cl-brisa', 'st-doing', ${made}, ${made}, NULL, NULL, NULL);
     INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, support_ms, has_clock, source) VALUES
       ('s-a1', 'a1', ${at(4, 14)}, ${at(4, 15)}, ${H}, 0, 1, NULL),
       ('s-a2', 'a2', ${at(4, 15)}, ${at(4, 17)}, ${1.5 * H}, ${0.5 * H}, 1, NULL),
       ('s-a3', 'a3', ${at(4, 6, 30)}, ${at(4, 9, 30)}, ${3 * H}, 0, 1, NULL),
       ('s-c1', 'c1', ${at(7, 21, 10)}, ${at(7, 21, 40)}, ${20 * M}, 0, 1, NULL),
       ('s-c2', 'c2', ${at(7, 22)}, ${at(7, 22, 40)}, ${40 * M}, 0, 1, NULL),
       ('s-old', 'old', ${at(4, 11)}, ${at(4, 12)}, ${H}, 0, 1, NULL);
     INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at) VALUES
       ('g1', 's-a1', 'a1', 'active', ${at(4, 14)}, ${at(4, 15)}),
       ('g2', 's-a2', 'a2', 'support', ${at(4, 15)}, ${at(4, 15, 30)}),
       ('g3', 's-a3', 'a3', 'active', ${at(4, 6, 30)}, ${at(4, 7, 30)}),
       ('g4', 's-a3', 'a3', 'away', ${at(5, 10)}, ${at(5, 10, 20)}),
       ('g5', 's-c1', 'c1', 'active', ${at(7, 21, 10)}, ${at(7, 21, 40)});
     INSERT INTO window_events (id, session_id, exe, label, category, started_at, ended_at) VALUES
       ('w1', 's-a1', 'Photoshop.exe', 'Photoshop', 'main', ${at(4, 14)}, ${at(4, 14, 50)}),
       ('w2', 's-a3', 'Photoshop.exe', 'Photoshop', 'main', ${at(4, 6, 30)}, ${at(4, 7)});`,
  );
  await t.s.load();
}

describe('the reports page on an empty database', () => {
  it('shows every section, the empty texts and absent values, for 30 days and every client', async () => {
    await show();
    expect(page().dataset.period).toBe('30');
    expect(view!.get('button[data-period="30"]').getAttribute('aria-checked')).toBe('true');
    expect([...view!.container.querySelectorAll('[data-section]')].map((e) => e.getAttribute('data-section'))).toEqual([
      'summary',
      'sla-type',
      'sla-client',
      'type-program',
      'totals',
      'weeks',
      'heat',
      'flow',
    ]);
    for (const id of ['sla-type', 'sla-client', 'type-program'])
      expect(section(id).querySelector('.rp-empty')!.textContent).toBe('Nenhuma tarefa concluída neste período.');
    expect(section('heat').querySelector('.rp-empty')!.textContent).toBe('Sem tempo registrado neste período.');
    expect(section('flow').querySelector('.rp-empty')!.textContent).toBe(
      'Nada registrado. O fluxo de janelas é anotado enquanto o cronômetro roda.',
    );
    expect(section('heat').textContent).not.toContain('Melhor:');
    expect(['total', 'program', 'completed', 'counting', 'reworks', 'client'].map(tileValue)).toEqual([
      '0min',
      '0min',
      '0',
      '—',
      '—',
      '—',
    ]);
    expect(tile('total').dataset.ms).toBe('0');
    expect(tile('client').hasAttribute('data-ms')).toBe(false);
    expect(view!.container.querySelectorAll('.rp-week')).toHaveLength(5);
  });
});

describe('the reports page with finished work', () => {
  beforeEach(seed);

  it('sums the tiles from the period only', async () => {
    await show();
    // Segments: 1h + 1h active, 30min support, 20min away; the session before the period is not there.
    expect(tile('total').dataset.ms).toBe(String(3 * H));
    expect(tile('program').dataset.ms).toBe(String(2.5 * H));
    expect(['total', 'program', 'completed', 'counting', 'reworks'].map(tileValue)).toEqual([
      '3h',
      '2h 30min',
      '5',
      '90%',
      '0,0',
    ]);
  });

  it('lists the SLA by type and by client with durations, counts and "x de y"', async () => {
    await show();
    const row = (id: string, name: string) =>
      [...section(id).querySelectorAll('tbody tr')].find((r) => r.querySelector('th')!.textContent === name)!;
    const cells = (r: Element) => [...r.querySelectorAll('td')].map((c) => c.textContent);
    // Artes: totals 1h, 2h, 3h; in the program 1h, 1h30, 3h; 4 days 8 hours from creation to completion.
    expect(cells(row('sla-type', 'Artes'))).toEqual([
      '3',
      '3',
      '2h',
      '2h 36min',
      '2h',
      '1h 30min',
      '2h 24min',
      '1h 50min',
      '4,3 dias',
      '—',
      '0,0',
      '1 de 2',
    ]);
    expect(cells(row('sla-type', 'Copy')).slice(0, 5)).toEqual(['2', '2', '30min', '36min', '30min']);
    expect(section('sla-client').querySelectorAll('tbody th')[0]!.textContent).toBe('Alvor');
    expect(section('sla-client').querySelector<HTMLElement>('tbody .rp-dot')!.style.background).toBe(
      'rgb(59, 158, 255)',
    );
  });

  it('shows "poucos dados" with its tooltip below three tasks of a type and program', async () => {
    await show();
    const rows = [...section('type-program').querySelectorAll('tbody tr')];
    expect(rows.map((r) => [...r.children].map((c) => c.textContent))).toEqual([
      ['Artes', 'Photoshop', '3', '2h', '2h 36min', '2h'],
      ['Copy', 'Word', '2', 'poucos dados'],
    ]);
    expect(rows[1]!.querySelector('.rp-few')!.getAttribute('title')).toBe('A comparação aparece com 3 tarefas ou mais');
  });

  it('spans the heat map over the hours with time, at least 8–19, and names the busiest cell', async () => {
    await show();
    const work = section('heat').querySelector<HTMLElement>('[data-grid="work"] .rp-heat-grid')!;
    const away = section('heat').querySelector<HTMLElement>('[data-grid="away"] .rp-heat-grid')!;
    expect([work.dataset.from, work.dataset.to]).toEqual(['6', '21']);
    expect([away.dataset.from, away.dataset.to]).toEqual(['8', '19']);
    expect(section('heat').querySelector('.rp-best')!.textContent).toBe('Melhor: terça-feira, 14h');

    const cell = (grid: HTMLElement, day: number, hour: number) =>
      grid.querySelectorAll('.rp-heat-row')[day]!.querySelector<HTMLElement>(`[data-hour="${hour}"]`)!;
    // 14h holds the most (1h): full colour; 15h half of it: 18% + 41%; 6h 30min likewise; 8h nothing.
    expect(cell(work, 1, 14).style.background).toBe('rgb(76, 184, 119)');
    expect(cell(work, 1, 15).style.background).toBe('rgba(76, 184, 119, 0.59)');
    expect(cell(work, 1, 6).style.background).toBe('rgba(76, 184, 119, 0.59)');
    expect(cell(work, 1, 8).style.background).toBe('');
    expect(cell(away, 2, 10).style.background).toBe('rgb(232, 176, 75)');
    expect(cell(work, 2, 10).style.background).toBe('');
  });

  it('draws the time by kind, the weeks and where the time went', async () => {
    await show();
    expect(
      [...section('totals').querySelectorAll('.rp-legend li')].map((li) => [
        li.querySelector('.rp-legend-label')!.textContent,
        li.querySelector('.rp-legend-value')!.textContent,
      ]),
    ).toEqual([
      ['No programa', '2h 30min'],
      ['Apoio', '30min'],
      ['Fora', '20min'],
      ['Inativo', '0min'],
    ]);
    // Sessions of the week of 3 March: 1h + 2h + 3h + 20min + 40min, and 1h of the old task's.
    const weeks = [...view!.container.querySelectorAll<HTMLElement>('.rp-week')].map((w) => Number(w.dataset.ms));
    expect(weeks).toEqual([0, 0, 0, 8 * H, 0]);
    expect(section('weeks').querySelector('.rp-week-avg-label')!.textContent).toBe('Média: 1h 36min');

    const group = section('flow').querySelector('[data-group="main"]')!;
    expect(group.querySelector('.rp-flow-name')!.textContent).toBe('Programa principal');
    expect([...group.querySelectorAll('.rp-flow-item')].map((i) => i.textContent)).toEqual([
      'Photoshop2 sessões1h 20min',
    ]);
  });

  it('narrows everything to the chosen client and names it in the subtitle and the print head', async () => {
    await show();
    const select = view!.get<HTMLSelectElement>('.rp-client select');
    expect([...select.options].map((o) => o.textContent)).toEqual(['Todos os clientes', 'Alvor', 'Brisa', 'Corvo']);
    await settle(() => {
      select.value = 'cl-brisa';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await ready();
    expect(view!.get('.page-subtitle').textContent).toBe('30 dias · Brisa');
    expect(view!.get('.reports-print-subtitle').textContent).toBe('30 dias · Brisa');
    expect(tileValue('completed')).toBe('2');
    expect(tile('total').dataset.ms).toBe(String(30 * M));
    expect([...section('sla-type').querySelectorAll('tbody th')].map((e) => e.textContent)).toEqual(['Copy']);
    expect(section('flow').querySelector('.rp-empty')).not.toBeNull();
  });

  it('computes again when the store changes', async () => {
    await show();
    await settle(() => t.s.toggleDone('open'));
    expect(page().dataset.state).toBe('loading');
    await ready();
    expect(tileValue('completed')).toBe('6');
  });

  it('keeps one computation at a time while the store changes faster than it computes, and catches up', async () => {
    let inFlight = 0;
    let most = 0;
    const slow: ReportDb = {
      async query(sql, params) {
        inFlight++;
        most = Math.max(most, inFlight);
        await new Promise((r) => setTimeout(r, 40));
        try {
          return await t.data.query(sql, params);
        } finally {
          inFlight--;
        }
      },
    };
    const churn = async () => {
      // A catch-up after start: the store changes every 20 ms for half a second.
      for (let i = 0; i < 25; i++)
        await act(() => new Promise((r) => setTimeout(() => r(t.s.setSetting('x.churn', i)), 20)));
    };
    // From the first render on, before any figures: no second computation beside the first.
    view = render(<ReportsPage store={t.store} db={slow} />);
    await churn();
    expect(most).toBe(1);
    await ready();
    click(view.get('button[data-period="all"]'));
    await churn();
    expect(page().dataset.period).toBe('all');
    expect(view.container.querySelectorAll('.rp-week')).toHaveLength(26); // figures of "Tudo" already shown
    await ready();
    expect(most).toBe(1);
  });

  it('drops a computation that ends after its inputs changed', async () => {
    let gate: Promise<void> | null = null;
    const held: ReportDb = {
      async query(sql, params) {
        if (gate) await gate;
        return t.data.query(sql, params);
      },
    };
    let release!: () => void;
    gate = new Promise((r) => (release = r));
    view = render(<ReportsPage store={t.store} db={held} />);
    await settle();
    expect(page().dataset.state).toBe('loading');

    // The 30-day figures are still waiting on their queries when 90 days is chosen.
    gate = null;
    click(view.get('button[data-period="90"]'));
    await ready();
    expect(page().dataset.period).toBe('90');
    expect(view.container.querySelectorAll('.rp-week')).toHaveLength(13);

    release();
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(page().dataset.state).toBe('ready');
    expect(view.container.querySelectorAll('.rp-week')).toHaveLength(13);
    expect(view.get('.page-subtitle').textContent).toBe('90 dias · Todos os clientes');
  });
});

describe('a database that cannot be read', () => {
  it('says so in Portuguese instead of showing figures', async () => {
    const broken: ReportDb = { query: () => Promise.reject(new Error('disco indisponível')) };
    view = render(<ReportsPage store={t.store} db={broken} />);
    await settle();
    expect(page().dataset.state).toBe('error');
    expect(view.get('.rp-error').textContent).toBe('Não foi possível calcular os relatórios: disco indisponível');
    expect(view.query('[data-section]')).toBeNull();
  });
});

describe('the print layout', () => {
  it('heads the page with the title, the choice and the date, and marks the document only while shown', async () => {
    await show();
    const head = view!.get('.reports-print-head');
    expect([...head.children].map((e) => e.textContent)).toEqual([
      'Relatórios do Nuvra',
      '30 dias · Todos os clientes',
      'Nuvra · segunda-feira, 10 de março de 2025',
    ]);
    expect(view!.get('button[data-export="pdf"]').textContent).toBe('PDF desta tela');
    expect(
      [...view!.container.querySelectorAll('button[data-export]')].map((b) => b.getAttribute('data-export')),
    ).toEqual(['tasks', 'sessions', 'sla', 'pdf']);
    expect(document.documentElement.getAttribute('data-print')).toBe('reports');
    view!.unmount();
    view = null;
    expect(document.documentElement.hasAttribute('data-print')).toBe(false);
  });
});
