// A meeting in the real app, from a note to its transcript: the model downloaded from
// Settings › Reuniões (a hub on loopback), "Gravar reunião" in the note's toolbar with a
// private sound server playing into the microphone, the live panel, "Parar", and the
// transcript's timed blocks under the player, written on the recording's row.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startAudioServer } from '../support/audio-server.mjs';
import { toneWav } from '../support/wav.mjs';
import { ROOT, shotIfAsked, startApp, until } from './harness.mjs';

describe('a meeting recorded in a note', () => {
  let audio, hub, work, app, page;
  const stops = [];

  const state = () =>
    page.evaluate(() => ({
      toast: window.nuvraStore.getState().toast?.text ?? null,
      recordings: window.nuvraRecordings.getState().recordings.map((r) => ({ status: r.status, error: r.error })),
    }));
  const clickText = (selector, text) =>
    page.evaluate(
      (s, t) => {
        const found = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
        found?.click();
        return Boolean(found);
      },
      selector,
      text,
    );

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'nuvra-reuniao-'));
    mkdirSync(join(work, 'hub'));
    execFileSync('python3', [
      join(ROOT, 'tests/support/make_whisper_model.py'),
      join(work, 'hub', 'ggml-small.bin'),
      '--token',
      ' fala',
    ]);
    // A second of a 440 Hz tone: someone speaking into the microphone.
    writeFileSync(join(work, 'voz.wav'), toneWav(440, { seconds: 1 }));
    hub = spawn('node', [join(ROOT, 'tests/support/model_server.mjs'), join(work, 'hub')], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const port = await new Promise((resolve) =>
      hub.stdout.on('data', (d) => {
        const m = String(d).match(/port (\d+)/);
        if (m) resolve(m[1]);
      }),
    );
    audio = await startAudioServer();
    await audio.plugMic();
    app = await startApp({ env: { ...audio.clientEnv, NUVRA_MODEL_HUB: `http://127.0.0.1:${port}/ok` } });
    page = await app.page('main');
    await page.waitForFunction(() => window.nuvraStore?.getState().ready && window.nuvraRecordings?.getState().loaded, {
      timeout: 20000,
      polling: 250,
    });
    await app.invoke('show_main');
  });

  after(async () => {
    while (stops.length) stops.pop()();
    await app?.stop();
    await audio?.stop();
    hub?.stdin.end();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('downloads a model, records from the note, and shows the transcript when it stops', async () => {
    // The model, from Settings › Reuniões.
    await page.evaluate(() => window.nuvraStore.getState().setPage('settings', 'meetings'));
    await until('os modelos', () => clickText('.rec-model[data-model="small"] button', 'Baixar'), 15000);
    await until('o modelo baixado', async () => (await state()).toast === 'Modelo Equilibrado pronto para usar', 30000);
    await shotIfAsked(page, 'recordings-settings.png');

    // A note, and the button at the end of its toolbar.
    const noteId = await page.evaluate(() => {
      window.nuvraStore.getState().setPage('notes');
      return window.nuvraNotebook.getState().createNote({ title: 'Reunião com a gráfica' });
    });
    await page.evaluate((id) => window.nuvraNotebook.getState().openNote(id), noteId);
    const button = await page.waitForSelector('.rec-button:not([disabled])');
    stops.push(audio.loop('micfeed', join(work, 'voz.wav')));
    await button.click();
    await page.waitForSelector('.rec-live');
    await until(
      'três segundos gravados',
      async () => (await page.$eval('.rec-live-time', (e) => e.textContent)) >= '00:03',
      15000,
    );
    const level = await page.$eval('.rec-meter-fill', (e) => parseFloat(e.style.width));
    assert.ok(level > 0, 'the microphone meter moves');
    await shotIfAsked(page, 'recordings-live.png');
    assert.ok(await clickText('.rec-live button', 'Parar'));
    stops.pop()();

    // Transcribed on its own: the blocks under the player, the row done.
    await page.waitForSelector('.rec-card .rec-block', { timeout: 60000 });
    assert.match(await page.$eval('.rec-card .rec-block', (e) => e.textContent), /\[00:00:00\].*fala fala/);
    assert.equal(await page.$('.rec-live'), null);
    assert.match(await page.$eval('.rec-card .rec-footer', (e) => e.textContent), /modelo Equilibrado · processador/);
    await shotIfAsked(page, 'recordings-card.png');
    const [row] = (
      await app.invoke('db_select', {
        sql: 'SELECT status, model, device, lang, duration_ms, size, segments FROM nb_recordings WHERE note_id = $1',
        params: [noteId],
      })
    )[0].rows;
    const [status, model, device, lang, durationMs, size, segments] = row;
    assert.deepEqual([status, model, device, lang], ['done', 'small', 'cpu', 'pt']);
    assert.ok(durationMs >= 3000 && durationMs < 20000, `duração ${durationMs}`);
    assert.ok(size > 44 + durationMs * 30, `tamanho ${size}`);
    assert.match(JSON.parse(segments)[0].text, /fala fala/);
    assert.deepEqual((await state()).recordings, [{ status: 'done', error: null }]);
  });
});
