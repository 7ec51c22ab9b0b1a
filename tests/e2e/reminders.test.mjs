// Reminders and in-app links in the real app, on a real notification server: a deadline's
// reminder comes once at its minute while the window stays hidden in the tray, and never
// again after a restart; nuvra:// links from the desktop's opener, from a notification's
// click and from the launch that started the app open what they name.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { startApp, startDesktop, until } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const dayKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const clock = (d) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;

describe('reminders and links', () => {
  let desktop;
  const dunstctl = (...args) => execFileSync('dunstctl', args, { env: desktop.env, encoding: 'utf8' });
  /** How many notifications the server received: on screen, waiting, and in its history. */
  const count = () =>
    ['displayed', 'waiting', 'history'].reduce((n, what) => n + Number(dunstctl('count', what).trim()), 0);
  /** Every notification received, oldest first (closing those on screen moves them to the history). */
  const received = async () => {
    const total = count();
    dunstctl('close-all');
    await until('o histórico', () => Number(dunstctl('count', 'history').trim()) >= total);
    return JSON.parse(dunstctl('history'))
      .data[0].map((n) => ({ id: n.id.data, title: n.summary.data, body: n.body.data }))
      .sort((a, b) => a.id - b.id);
  };
  const xdgOpen = (env, link) =>
    new Promise((res, rej) => execFile('xdg-open', [link], { env, timeout: 15000 }, (e) => (e ? rej(e) : res())));
  const ready = (page) =>
    // Polled on a timer: a hidden window draws no frames.
    page.waitForFunction(() => window.nuvraStore?.getState().ready && window.nuvraTodos?.getState().loaded, {
      timeout: 20000,
      polling: 250,
    });

  before(async () => {
    desktop = await startDesktop({ notifications: true });
  });
  after(async () => {
    await desktop?.stop();
  });

  it('a task due in two minutes with a 1-minute reminder shows one notification at its minute, window hidden all along; none after a restart', async () => {
    const app = await startApp({ desktop, args: ['--autostart'] });
    try {
      const page = await app.page('main');
      await ready(page);
      // The deadline on a whole minute at least 90 s ahead, so the reminder's minute is ahead too.
      const due = new Date(Math.ceil((Date.now() + 90_000) / 60_000) * 60_000);
      const fireAt = due.getTime() - 60_000;
      const id = await page.evaluate(
        (dueDate, dueTime) => {
          const s = window.nuvraStore.getState();
          s.setSetting('reminders.offsets', [1]);
          return s.createTask({ title: 'Entrega do logo', dueDate, dueTime });
        },
        dayKey(due),
        clock(due),
      );
      assert.equal(app.window('Nuvra').mapped, false);

      const before = count();
      await until('o lembrete', () => count() > before, fireAt - Date.now() + 45_000);
      const shownAt = Date.now();
      assert.ok(shownAt >= fireAt, `cedo demais: ${fireAt - shownAt} ms antes`);
      assert.ok(shownAt - fireAt <= 30_000, `atrasado: ${shownAt - fireAt} ms`);
      const got = (await received()).slice(before);
      assert.deepEqual(
        got.map(({ title, body }) => ({ title, body })),
        [{ title: 'Entrega do logo', body: `Vence em 1 min · hoje às ${clock(due)}` }],
      );
      assert.equal(app.window('Nuvra').mapped, false, 'the window stayed in the tray');
      const logged = await app.invoke('db_select', { sql: 'SELECT key FROM reminder_log', params: [] });
      assert.deepEqual(logged[0].rows, [[`task:${id}:${dayKey(due)}T${clock(due)}:1`]]);

      // Quit and start again: the first pass after start (3 s) and the next one find it shown.
      await app.call('restart_app').catch(() => undefined);
      await app.reattach();
      const again = await app.page('main');
      await ready(again);
      await new Promise((r) => setTimeout(r, 6000));
      assert.equal(count(), before + 1);
    } finally {
      await app.stop();
    }
  });

  it('links from the desktop opener and from a notification’s click open the task, the settings, or say the task is gone', async () => {
    const app = await startApp({ desktop });
    try {
      const page = await app.page('main');
      await ready(page);
      const id = await page.evaluate(() => window.nuvraStore.getState().createTask({ title: 'Cartaz da feira' }));
      const state = () =>
        page.evaluate(() => {
          const s = window.nuvraStore.getState();
          return { page: s.page, task: s.openTaskId, tab: s.settingsTab, toast: s.toast?.text ?? null };
        });

      await page.evaluate(() => window.nuvraStore.getState().setPage('notes'));
      await app.invoke('hide_main');
      await xdgOpen(app.env, `nuvra://abrir/tarefa/${encodeURIComponent(id)}/`);
      await until('a tarefa aberta', async () => (await state()).task === id);
      assert.equal((await state()).page, 'tasks');
      await until('a janela na frente', () => app.window('Nuvra').mapped);
      await page.waitForSelector('.task-panel');

      // A second launch carries the link as typed: the scheme in any letter case.
      assert.equal(await app.launchAgain(['NUVRA://abrir/tarefa/t-que-sumiu/']), 0);
      await until('o aviso', async () => (await state()).toast === 'Essa tarefa não existe mais');

      // The settings' test notification; its click routes "abrir/lembretes".
      await page.evaluate(() => {
        window.nuvraStore.getState().closeTask();
        window.nuvraStore.getState().setPage('settings', 'reminders');
      });
      await page.waitForSelector('.rm-test');
      const before = count();
      await page.click('.rm-test');
      await until('a notificação de teste', () => dunstctl('count', 'displayed').trim() === '1');
      await page.evaluate(() => window.nuvraStore.getState().setPage('home'));
      dunstctl('action', '0');
      await until('as configurações de lembretes', async () => {
        const s = await state();
        return s.page === 'settings' && s.tab === 'reminders';
      });
      const [test] = (await received()).slice(before);
      assert.deepEqual(
        { title: test.title, body: test.body },
        { title: 'Lembrete de teste', body: 'É assim que o Nuvra avisa antes de um prazo. Clique para abrir.' },
      );
    } finally {
      await app.stop();
    }
  });

  it('the link that started the app opens its task once the stores are loaded', async () => {
    const first = await startApp({ desktop, args: ['--autostart'] });
    let second = null;
    try {
      const page = await first.page('main');
      await ready(page);
      const id = await page.evaluate(() => window.nuvraStore.getState().createTask({ title: 'Site da padaria' }));
      await until('a tarefa gravada', async () => {
        const r = await first.invoke('db_select', { sql: 'SELECT id FROM tasks WHERE id = $1', params: [id] });
        return r[0].rows.length === 1;
      });
      await first.call('quit_app').catch(() => undefined);
      await until('o fim do primeiro', () => first.proc.exitCode !== null, 15000);

      second = await startApp({
        desktop,
        args: [`nuvra://abrir/tarefa/${id}`],
        env: { NUVRA_DATA_DIR: first.dataDir },
      });
      const again = await second.page('main');
      await again.waitForFunction(
        (taskId) => window.nuvraStore?.getState().openTaskId === taskId,
        { timeout: 20000, polling: 250 },
        id,
      );
      // The home page stays: the panel opens over it.
      assert.equal(await again.evaluate(() => window.nuvraStore.getState().page), 'home');
      await again.waitForSelector('.task-panel');
      assert.equal(await second.invoke('take_launch_link'), null, 'taken by the window');
    } finally {
      await second?.stop();
      await first.stop();
    }
  });
});
