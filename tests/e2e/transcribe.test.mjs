// Transcription through the real app: the engine that make build puts beside the executable,
// a generated model, a recording in the attachments folder, and a model downloaded from a
// hub on loopback (NUVRA_MODEL_HUB).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { toneWav } from '../support/wav.mjs';
import { ROOT, startApp, until } from './harness.mjs';

describe('transcription in the app', () => {
  let app, hub, work;
  const rel = 'notas/n1/reuniao-20261216-070000.wav';

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'nuvra-whisper-'));
    const model = join(work, 'hub', 'ggml-small.bin');
    mkdirSync(join(work, 'hub'));
    execFileSync('python3', [join(ROOT, 'tests/support/make_whisper_model.py'), model, '--token', ' fala']);
    hub = spawn('node', [join(ROOT, 'tests/support/model_server.mjs'), join(work, 'hub')], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const port = await new Promise((resolve) =>
      hub.stdout.on('data', (d) => {
        const m = String(d).match(/port (\d+)/);
        if (m) resolve(m[1]);
      }),
    );
    app = await startApp({
      env: { NUVRA_MODEL_HUB: `http://127.0.0.1:${port}/ok` },
      prepareData: (dataDir) => {
        mkdirSync(join(dataDir, 'anexos/notas/n1'), { recursive: true });
        writeFileSync(
          join(dataDir, 'anexos', rel),
          toneWav(127, { rate: 16000, channels: 1, seconds: 3, amplitude: 0.25 }),
        );
      },
    });
    await app.recordEvents('main', 'whisper-download');
    await app.recordEvents('main', 'whisper-done');
  });

  after(async () => {
    await app?.stop();
    hub?.stdin.end();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('ships the engine and reports the models', async () => {
    const info = await app.invoke('whisper_info');
    assert.equal(info.available, true);
    assert.deepEqual(
      info.models.map((m) => [m.id, m.installed]),
      [
        ['base', false],
        ['small', false],
        ['turbo-q5', false],
        ['turbo', false],
      ],
    );
    assert.equal(info.modelsDir, join(app.dataDir, 'whisper/modelos'));
    assert.ok(info.hardware.cores > 0 && info.hardware.ramMb > 0);
  });

  it('refuses a transcription before a model is there', async () => {
    const r = await app.call('whisper_transcribe', { args: { jobId: 'r0', rel, model: 'small', lang: 'pt' } });
    assert.deepEqual(r, { ok: false, error: 'Baixe o modelo de transcrição nas Configurações.' });
  });

  it('downloads a model and transcribes a recording with it on the processor', async () => {
    assert.equal(await app.invoke('whisper_download', { id: 'small' }), null);
    let done;
    await until('the download ends', async () => {
      const e = await app.waitForEvent('main', 'whisper-download', 20000);
      if (e.done) done = e;
      return Boolean(done);
    });
    assert.equal(done.error, null);
    assert.ok(existsSync(join(app.dataDir, 'whisper/modelos/ggml-small.bin')));
    assert.equal((await app.invoke('whisper_info')).models[1].installed, true);

    assert.equal(
      await app.invoke('whisper_transcribe', { args: { jobId: 'r1', rel, model: 'small', lang: 'pt' } }),
      null,
    );
    const result = await app.waitForEvent('main', 'whisper-done', 60000);
    assert.deepEqual(result, {
      jobId: 'r1',
      segments: [{ start: 0, end: 3000, text: 'fala fala' }],
      device: 'cpu',
      error: null,
      cancelled: false,
    });
  });
});
