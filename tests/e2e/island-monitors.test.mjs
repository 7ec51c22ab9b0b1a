// The island on Xorg's dummy driver, with monitors plugged, unplugged and resized while the
// app runs: DUMMY0 (1920×1080, scale 1, primary) and DUMMY1 (1280×1024, scale 1.5) right of it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { canRunMonitors } from '../support/launch.mjs';
import { startApp, startDesktop, waitForValue } from './harness.mjs';

const GEOMETRY = { winW: 488, winH: 466, padTop: 12, maxW: 372, maxH: 166 };
const DUMMY1_LEFT = 1920;
// The window at DUMMY0's top centre, at scale 1.
const TOP_OF_DUMMY0 = { x: 716, y: 0, width: 488, height: 466 };
// A spot on DUMMY1, and the window there at scale 1.5 (488 × 466 logical px).
const ON_DUMMY1 = { device: 'DUMMY1', x: 640, y: 200 };
const AT_ON_DUMMY1 = { x: DUMMY1_LEFT + 640 - 366, y: 200, width: 732, height: 699 };

// CI runs as root; elsewhere the file has nothing to run on.
const noXorg = !canRunMonitors() && 'o Xorg com o driver dummy só roda como root';

const centre = (r) => ({ x: r.x + Math.floor(r.width / 2), y: r.y + Math.floor(r.height / 2) });

describe('the island on several monitors', { skip: noXorg }, () => {
  let desktop;
  let app;
  let island;
  let islandPage;
  let mainPage;

  const xdotool = (...args) => desktop.x11('xdotool', ...args.map(String));

  /** The island window on screen, from the X server. */
  function islandRect() {
    const info = desktop.x11('xwininfo', '-id', island);
    const n = (key) => Number(info.match(new RegExp(`${key}:\\s+(-?\\d+)`))[1]);
    return {
      x: n('Absolute upper-left X'),
      y: n('Absolute upper-left Y'),
      width: n('Width'),
      height: n('Height'),
    };
  }

  const rectIs = (what, want, timeoutMs = 4000) =>
    waitForValue(
      what,
      () => {
        const r = islandRect();
        return { ok: JSON.stringify(r) === JSON.stringify(want), value: r };
      },
      timeoutMs,
    );

  /** What the island's page lays out in, and at which pixel ratio. */
  const viewIs = (what, ratio) =>
    waitForValue(what, async () => {
      const view = await islandPage.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
      return { ok: JSON.stringify(view) === JSON.stringify([488, 466, ratio]), value: view };
    });

  /** The "island-moved" payloads received since the last call. */
  const takeMoves = () => mainPage.evaluate(() => window.__nuvraEvents['island-moved'].splice(0));

  async function place(saved, pinned = false) {
    await app.invoke('island_place', { saved, pinned });
    await takeMoves();
  }

  before(async () => {
    desktop = await startDesktop({ monitors: true });
    desktop.monitors.plug('DUMMY1', '1280x1024', 'DUMMY0');
    app = await startApp({ desktop, env: { QT_SCREEN_SCALE_FACTORS: 'DUMMY0=1;DUMMY1=1.5' } });
    mainPage = await app.page('main');
    // Once the island's document is there, its own start-up calls are behind us.
    islandPage = await app.page('island');
    island = app.window('Nuvra — ilha').id;
    await app.recordEvents('main', 'island-moved');
    await app.invoke('island_config', GEOMETRY);
    await app.invoke('island_show', { show: true });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('leaves an unplugged monitor for the top centre of the primary one, and goes back once it returns', async () => {
    await place(ON_DUMMY1);
    await rectIs('a ilha no DUMMY1', AT_ON_DUMMY1);

    desktop.monitors.unplug('DUMMY1');
    assert.deepEqual(await app.waitForEvent('main', 'island-moved', 4000), { device: 'DUMMY0', x: 960, y: 0 });
    assert.deepEqual(islandRect(), TOP_OF_DUMMY0);

    desktop.monitors.plug('DUMMY1', '1280x1024', 'DUMMY0');
    // The toolkit hears of the monitor a moment after RandR: place it until it lands there.
    await waitForValue('a ilha de volta ao DUMMY1', async () => {
      await place(ON_DUMMY1);
      const r = islandRect();
      return { ok: JSON.stringify(r) === JSON.stringify(AT_ON_DUMMY1), value: r };
    });
    await viewIs('a página da ilha na escala do DUMMY1', 1.5);
  });

  it('keeps its centre and its page size when it changes to a monitor of another scale', async () => {
    await place(null);
    await rectIs('a ilha no topo do DUMMY0', TOP_OF_DUMMY0);

    // Dragged onto DUMMY1: it follows at its old size, and takes DUMMY1's when let go. The press
    // is beside the pill, where clicks pass through the island, so only the command drags it.
    xdotool('mousemove', 740, 60);
    xdotool('mousedown', 1);
    await app.invoke('island_drag_start');
    for (const x of [1400, 1900, 2300, 2500]) xdotool('mousemove', x, 400);
    const dragged = await rectIs('a ilha seguindo o cursor', { x: 2476, y: 340, width: 488, height: 466 });
    xdotool('mouseup', 1);
    assert.deepEqual(await app.waitForEvent('main', 'island-moved'), { device: 'DUMMY1', x: 800, y: 224 });
    const dropped = islandRect();
    assert.deepEqual([dropped.width, dropped.height], [732, 699]);
    assert.deepEqual(centre(dropped), centre(dragged));
    await viewIs('a página da ilha na escala do DUMMY1', 1.5);

    // Put back on DUMMY0 by something else: the monitor pass gives it DUMMY0's size around its centre.
    xdotool('windowmove', island, 500, 300);
    assert.deepEqual(await app.waitForEvent('main', 'island-moved', 4000), { device: 'DUMMY0', x: 866, y: 416 });
    const back = islandRect();
    assert.deepEqual([back.width, back.height], [488, 466]);
    assert.deepEqual(centre(back), centre({ x: 500, y: 300, width: 732, height: 699 }));
    await viewIs('a página da ilha na escala do DUMMY0', 1);
  });

  it('goes back to the top centre when pinned, on the monitor it was moved to, without reporting it', async () => {
    const cases = [
      { to: [100, 400], back: TOP_OF_DUMMY0 },
      { to: [2300, 300], back: { x: DUMMY1_LEFT + (1280 - 732) / 2, y: 0, width: 732, height: 699 } },
    ];
    for (const { to, back } of cases) {
      await place(null, true);
      await rectIs('a ilha fixada no topo do DUMMY0', TOP_OF_DUMMY0);
      xdotool('windowmove', island, ...to);
      await rectIs(`a ilha fixada de volta ao topo depois de ir para ${to}`, back);
    }
    assert.deepEqual(await takeMoves(), []);
  });

  it('leaves the primary monitor when it is unplugged, for the one that then stands at the left', async () => {
    await place(null);
    await rectIs('a ilha no topo do DUMMY0', TOP_OF_DUMMY0);
    try {
      // The server moves DUMMY1 to the left edge (the toolkit may keep it where it was): the
      // island, now on DUMMY1, takes its scale around the same centre.
      desktop.monitors.unplug('DUMMY0');
      // Grown around its centre, it is held with its panel 6 px (4 at 1.5) below the top edge.
      assert.deepEqual(await app.waitForEvent('main', 'island-moved', 4000), { device: 'DUMMY1', x: 960, y: -12 });
      assert.deepEqual(islandRect(), { x: 960 - 366, y: -12, width: 732, height: 699 });
    } finally {
      desktop.x11('xrandr', '--output', 'DUMMY0', '--mode', '1920x1080', '--pos', '0x0', '--primary');
      desktop.x11('xrandr', '--output', 'DUMMY1', '--pos', `${DUMMY1_LEFT}x0`);
    }
    await waitForValue('o DUMMY0 de volta', async () => {
      await place(null);
      const r = islandRect();
      return { ok: JSON.stringify(r) === JSON.stringify(TOP_OF_DUMMY0), value: r };
    });
  });

  it('keeps the panel on screen when the primary monitor shrinks under it', async () => {
    await place(null);
    await rectIs('a ilha no topo do DUMMY0', TOP_OF_DUMMY0);
    try {
      desktop.monitors.resize('DUMMY0', '1024x768');
      assert.deepEqual(await app.waitForEvent('main', 'island-moved', 4000), { device: 'DUMMY0', x: 512, y: 0 });
      assert.deepEqual(islandRect(), { x: 268, y: 0, width: 488, height: 466 });
    } finally {
      desktop.monitors.resize('DUMMY0', '1920x1080');
    }
  });
});
