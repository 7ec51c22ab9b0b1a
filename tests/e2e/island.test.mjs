// The island on a real X server with a window manager: it never takes the keyboard from the
// program the user types in, lets clicks through outside the pill, stays above other windows,
// follows the pointer while dragged and hands the keyboard back after its form.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startApp, startDesktop, until, waitForValue } from './harness.mjs';

const SCREEN = { width: 1600, height: 1000 };
const GEOMETRY = { winW: 488, winH: 466, padTop: 12, maxW: 372, maxH: 166 };
const COMPACT = { x: (488 - 212) / 2, y: 12, width: 212, height: 36 };
// The window at the primary screen's top centre; the pill inside it.
const HOME = { left: (SCREEN.width - GEOMETRY.winW) / 2, top: 0 };
const PILL = { x: HOME.left + COMPACT.x + COMPACT.width / 2, y: COMPACT.y + COMPACT.height / 2 };

describe('the island on the desktop', () => {
  let desktop;
  let app;
  let dir;
  let typed;
  let terminal;
  const x = (...args) => desktop.x11(...args).trim();

  const windowNamed = (title) =>
    waitForValue(`a janela ${title}`, () => {
      try {
        const ids = x('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).split('\n');
        return { ok: ids.length === 1 && ids[0] !== '', value: ids[0] };
      } catch {
        return { ok: false };
      }
    });
  const active = () => {
    try {
      return x('xdotool', 'getactivewindow');
    } catch {
      return null; // the window manager names none
    }
  };
  const islandId = () => Number.parseInt(app.window('Nuvra — ilha').id, 16);
  const islandAt = () => {
    const info = x('xwininfo', '-id', String(islandId()));
    const n = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    return {
      left: n('Absolute upper-left X'),
      top: n('Absolute upper-left Y'),
      width: n('Width'),
      height: n('Height'),
    };
  };
  const typeIntoTerminal = async (text) => {
    x('xdotool', 'type', '--delay', '20', text);
    x('xdotool', 'key', 'Return'); // the terminal hands a line over at its end
    await until(`"${text}" no terminal`, () => readFileSync(typed, 'utf8').includes(text));
  };
  /** Clicks the island's button with this text like a user: the pointer onto it, then a click. */
  const clickButton = async (island, text) => {
    const centre = await waitForValue(`o botão ${text}`, async () => {
      const box = await island.evaluate((t) => {
        const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === t);
        const r = b?.getBoundingClientRect();
        // Shown and done fading in: a button of the shape being left takes no clicks.
        return r && r.width > 0 && getComputedStyle(b).opacity === '1'
          ? { x: r.x + r.width / 2, y: r.y + r.height / 2 }
          : null;
      }, text);
      return { ok: box !== null, value: box };
    });
    const at = islandAt();
    x('xdotool', 'mousemove', String(Math.round(at.left + centre.x)), String(Math.round(at.top + centre.y)));
    await sleep(100);
    x('xdotool', 'click', '1');
  };
  // The document asks for the hover state again now and then (after its form, say): an
  // earlier answer may still be queued before the one the move brings.
  const hoverBecomes = async (value) => {
    const end = Date.now() + 8000;
    while ((await app.waitForEvent('island', 'island-hover', Math.max(1, end - Date.now()))) !== value);
  };
  const hoverPill = async () => {
    x('xdotool', 'mousemove', String(PILL.x), String(PILL.y));
    await hoverBecomes(true);
  };
  const leavePill = async () => {
    x('xdotool', 'mousemove', String(PILL.x), '700');
    await hoverBecomes(false);
  };

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'nuvra-ilha-'));
    typed = join(dir, 'digitado.txt');
    desktop = await startDesktop();
    app = await startApp({ desktop });
    // The terminal the user types in: what it receives lands in a file.
    desktop.spawnClient('xterm', '-T', 'terminal', '-geometry', '80x12+40+560', '-e', 'sh', '-c', `cat > '${typed}'`);
    terminal = await windowNamed('terminal');
    x('xdotool', 'windowactivate', '--sync', terminal);

    const main = await app.page('main');
    await main.waitForFunction(() => window.nuvraStore?.getState().ready === true, { timeout: 20000 });
    await app.recordEvents('main', 'island-moved');
    // The island shows by itself (the setting's default), at the top centre, and tells the
    // document the pointer is off it.
    await app.page('island');
    await app.recordEvents('island', 'island-hover');
    await until(
      'a ilha visível no centro do topo',
      () => {
        const at = islandAt();
        return app.window('Nuvra — ilha').mapped && at.left === HOME.left && at.top === HOME.top;
      },
      20000,
    );
    await app.invoke('island_hit', { ...COMPACT, full: false, resync: true });
    assert.equal(await app.waitForEvent('island', 'island-hover'), false);
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('is a utility window above the others that takes no input and is no window manager’s', () => {
    const props = app.window('Nuvra — ilha').props;
    assert.match(props, /_NET_WM_WINDOW_TYPE\(ATOM\) = _NET_WM_WINDOW_TYPE_UTILITY$/m);
    assert.match(props, /_NET_WM_STATE_ABOVE/);
    assert.match(props, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(props, /Client accepts input or input focus: False/);
    assert.doesNotMatch(props, /WM_TAKE_FOCUS/);
    // Unmanaged: no taskbar, pager or window switcher lists it.
    assert.doesNotMatch(x('xprop', '-root', '_NET_CLIENT_LIST'), new RegExp(`0x0*${islandId().toString(16)}\\b`));
    assert.match(x('xwininfo', '-id', String(islandId())), /Override Redirect State: yes/);
    // No compositing manager blends this desktop's windows: only the pill is drawn, not the
    // rest of the window as a black box.
    assert.match(x('xwininfo', '-shape', '-id', String(islandId())), /Window shape extents:\s+212x36\+138\+12/);
  });

  it('keeps the terminal’s keyboard while shown, hovered, clicked and dragged', async () => {
    assert.equal(active(), terminal);
    await hoverPill();
    x('xdotool', 'click', '1');
    await sleep(200);
    assert.equal(active(), terminal);
    await typeIntoTerminal('antes');

    // "Pausar" on the expanded pill stops the running timer; the terminal keeps the keyboard.
    await leavePill();
    const main = await app.page('main');
    await main.evaluate(async () => {
      const s = window.nuvraStore.getState();
      const id = await s.createTask({ title: 'Cartaz do festival' });
      await window.nuvraTimer.engine.start(id);
    });
    const island = await app.page('island');
    await island.waitForFunction(() => document.querySelector('.isl-clock') !== null, { timeout: 10000 });
    await hoverPill();
    await clickButton(island, 'Pausar');
    await until('o cronômetro parado', () => main.evaluate(() => window.nuvraStore.getState().timer === null));
    assert.equal(active(), terminal);
    await leavePill();

    // Dragged off the right edge: it follows the pointer and stops with its panel 8 px inside.
    await hoverPill();
    x('xdotool', 'mousedown', '1');
    await app.call('island_drag_start', {});
    for (const [px, py] of [
      [PILL.x + 100, 120],
      [PILL.x + 400, 220],
      [SCREEN.width - 2, 320],
    ]) {
      x('xdotool', 'mousemove', String(px), String(py));
      await sleep(60);
    }
    x('xdotool', 'mouseup', '1');
    const moved = await app.waitForEvent('main', 'island-moved');
    const at = islandAt();
    const panelRight = at.left + (at.width - GEOMETRY.maxW) / 2 + GEOMETRY.maxW;
    assert.equal(panelRight, SCREEN.width - 8);
    assert.equal(at.top, 320 - PILL.y);
    assert.deepEqual(moved, { device: moved.device, x: at.left + at.width / 2, y: at.top });
    assert.equal(active(), terminal);
    await typeIntoTerminal('depois');

    // A double click's recentring (the document calls this) puts it back and reports it.
    await app.invoke('island_recenter');
    assert.deepEqual(await app.waitForEvent('main', 'island-moved'), {
      device: moved.device,
      x: SCREEN.width / 2,
      y: 0,
    });
    await until('de volta ao centro', () => islandAt().left === HOME.left && islandAt().top === 0);
    await leavePill();
  });

  it('lets clicks outside the pill through and stays above windows raised over it', async () => {
    // A window under the island's transparent part, and one raised over the pill.
    desktop.spawnClient('xterm', '-T', 'embaixo', '-geometry', '30x8+620+160');
    const below = await windowNamed('embaixo');
    x('xdotool', 'windowactivate', '--sync', terminal);
    x('xdotool', 'mousemove', String(PILL.x), '230');
    await sleep(150);
    x('xdotool', 'click', '1');
    await until('o clique chega à janela de baixo', () => active() === below);

    desktop.spawnClient('xterm', '-T', 'por cima', '-geometry', '100x6+300+0');
    const cover = await windowNamed('por cima');
    x('xdotool', 'windowactivate', '--sync', terminal);
    x('xdotool', 'windowraise', cover);
    await sleep(200);
    // Over the pill the click goes to the island, not to the window raised under it.
    await hoverPill();
    x('xdotool', 'click', '1');
    await sleep(300);
    assert.equal(active(), terminal);
    await leavePill();

    // Not even a full-screen window with the keyboard covers it.
    x('wmctrl', '-i', '-r', cover, '-b', 'add,fullscreen');
    x('xdotool', 'windowactivate', '--sync', cover);
    await sleep(200);
    await hoverPill();
    x('xdotool', 'windowactivate', '--sync', terminal);
    x('xdotool', 'click', '1');
    await sleep(300);
    assert.equal(active(), terminal);
    x('wmctrl', '-i', '-r', cover, '-b', 'remove,fullscreen');
    await leavePill();
  });

  it('takes the keyboard for its form and gives it back to the window that had it', async () => {
    x('xdotool', 'windowactivate', '--sync', terminal);
    const island = await app.page('island');
    await hoverPill();
    // Nothing runs: the expanded pill offers "Nova tarefa".
    await clickButton(island, 'Nova tarefa');
    await until('o foco na ilha', () => x('xdotool', 'getwindowfocus') === String(islandId()));
    await island.waitForFunction(() => document.activeElement?.placeholder === 'Nome da tarefa', { timeout: 5000 });
    x('xdotool', 'type', '--delay', '20', 'Logo novo');
    x('xdotool', 'key', 'Return');
    const main = await app.page('main');
    await until('a tarefa criada pela ilha', () =>
      main.evaluate(() => window.nuvraStore.getState().tasks.some((t) => t.title === 'Logo novo')),
    );
    await until('o foco de volta ao terminal', () => active() === terminal);
    await typeIntoTerminal('fim');
    await leavePill();
  });

  it('pinned: cannot be dragged and returns to the top centre after being moved', async () => {
    await app.invoke('island_place', { saved: null, pinned: true });
    await hoverPill();
    x('xdotool', 'mousedown', '1');
    await app.invoke('island_drag_start');
    x('xdotool', 'mousemove', '300', '400');
    await sleep(150);
    x('xdotool', 'mouseup', '1');
    assert.deepEqual(islandAt(), { ...HOME, width: GEOMETRY.winW, height: GEOMETRY.winH });

    x('xdotool', 'windowmove', String(islandId()), '100', '300');
    await until('de volta ao centro do topo', () => {
      const at = islandAt();
      return at.left === HOME.left && at.top === HOME.top;
    });
    await app.invoke('island_place', { saved: null, pinned: false });
  });
});
