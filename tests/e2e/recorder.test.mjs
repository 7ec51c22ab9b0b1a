// The meeting recorder through the real app and a real sound server: a private PipeWire
// (tests/support/audio-server.mjs) whose null sinks stand in for the speakers and the
// microphone, with known tones played into them.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startAudioServer } from '../support/audio-server.mjs';
import { toneWav } from '../support/wav.mjs';
import { startApp, until } from './harness.mjs';

/** The recording's header and samples, as floats. */
function readWav(path) {
  const b = readFileSync(path);
  assert.equal(b.toString('latin1', 0, 4), 'RIFF');
  assert.equal(b.toString('latin1', 8, 16), 'WAVEfmt ');
  assert.equal(b.toString('latin1', 36, 40), 'data');
  const dataBytes = b.readUInt32LE(40);
  const samples = new Float32Array(Math.floor(Math.min(dataBytes, b.length - 44) / 2));
  for (let i = 0; i < samples.length; i++) samples[i] = b.readInt16LE(44 + 2 * i) / 32768;
  return {
    format: b.readUInt16LE(20),
    channels: b.readUInt16LE(22),
    rate: b.readUInt32LE(24),
    bits: b.readUInt16LE(34),
    riffSize: b.readUInt32LE(4),
    dataBytes,
    fileBytes: b.length,
    samples,
  };
}

/** Strength of `hz` (Goertzel) in 16 kHz samples [from, to) seconds. */
function tone(samples, hz, from = 0, to = samples.length / 16000) {
  const a = Math.floor(from * 16000);
  const z = Math.min(samples.length, Math.floor(to * 16000));
  const coeff = 2 * Math.cos((2 * Math.PI * hz) / 16000);
  let s1 = 0;
  let s2 = 0;
  for (let i = a; i < z; i++) {
    const s0 = samples[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - coeff * s1 * s2))) / Math.max(1, z - a);
}

const OPTS = { folder: 'notes/n1', name: 'reuniao-20260105-093000.wav', mic: true, system: true, micName: null };

describe('the meeting recorder', () => {
  let audio;
  let files;
  let app;
  const stopPlaying = [];

  // Tones played in a loop: 440 Hz into the microphone, 1000 Hz out of the speakers.
  const play = () => {
    stopPlaying.push(audio.loop('micfeed', join(files, 'voz.wav')), audio.loop('speaker', join(files, 'sistema.wav')));
  };
  const silence = () => {
    while (stopPlaying.length) stopPlaying.pop()();
  };
  const events = async () => {
    await app.recordEvents('main', 'rec-tick');
    await app.recordEvents('main', 'rec-warning');
  };
  const drained = (name) => app.evaluate('main', (e) => window.__nuvraEvents[e].splice(0), name);
  const fileOf = (rel) => join(app.dataDir, 'anexos', rel);

  before(async () => {
    files = mkdtempSync(join(tmpdir(), 'nuvra-sons-'));
    writeFileSync(join(files, 'voz.wav'), toneWav(440));
    writeFileSync(join(files, 'sistema.wav'), toneWav(1000, { rate: 44100, channels: 1 }));
    writeFileSync(join(files, 'pausa.wav'), toneWav(1500));
    audio = await startAudioServer();
    // The speakers at 44.1 kHz mono and the microphone at 48 kHz stereo: the recorder brings
    // both to 16 kHz mono.
    await audio.plugMic();
    app = await startApp({ env: audio.clientEnv });
    await events();
  });
  after(async () => {
    silence();
    await app?.stop();
    await audio?.stop();
    rmSync(files, { recursive: true, force: true });
  });

  it('lists the microphones, not the loopbacks, with the default marked', async () => {
    const devices = await app.invoke('rec_devices');
    assert.deepEqual(devices, [{ name: 'Microfone', default: true }]);
  });

  it('records both sources into a 16 kHz mono WAV as long as the time not paused', async () => {
    play();
    await drained('rec-tick');
    const t0 = Date.now();
    const started = await app.invoke('rec_start', { opts: OPTS });
    assert.deepEqual(started, { rel: 'notes/n1/reuniao-20260105-093000.wav', warnings: [] });
    assert.equal((await app.call('rec_start', { opts: OPTS })).error, 'Já existe uma gravação em andamento.');
    await sleep(2000);
    await app.invoke('rec_pause', { paused: true });
    const pausedAt = Date.now();
    const duringPause = audio.loop('micfeed', join(files, 'pausa.wav'));
    await sleep(1500);
    const status = await app.invoke('rec_status');
    assert.equal(status.rel, started.rel);
    assert.equal(status.paused, true);
    duringPause();
    await sleep(100);
    await app.invoke('rec_pause', { paused: false });
    const pausedMs = Date.now() - pausedAt;
    await sleep(1500);
    const stopped = await app.invoke('rec_stop');
    const wallMs = Date.now() - t0;
    silence();

    assert.equal(stopped.rel, started.rel);
    assert.ok(Math.abs(stopped.durationMs - (wallMs - pausedMs)) < 400, JSON.stringify({ stopped, wallMs, pausedMs }));
    const wav = readWav(fileOf(stopped.rel));
    assert.deepEqual([wav.format, wav.channels, wav.rate, wav.bits], [1, 1, 16000, 16]);
    assert.equal(Math.floor(wav.dataBytes / 32), stopped.durationMs);
    assert.equal(wav.fileBytes, stopped.size);
    assert.equal(wav.riffSize, wav.fileBytes - 8);
    // Both tones in the file (levels differ between servers: present, not exact).
    assert.ok(tone(wav.samples, 440, 0.5, 1.5) > 0.05, 'o microfone está no arquivo');
    assert.ok(tone(wav.samples, 1000, 0.5, 1.5) > 0.05, 'o som do sistema está no arquivo');
    assert.ok(tone(wav.samples, 700, 0.5, 1.5) < 0.01);
    assert.ok(tone(wav.samples, 1500) < 0.005, 'nothing of what played during the pause');
    assert.deepEqual(await app.invoke('rec_probe', { rel: stopped.rel }), {
      durationMs: stopped.durationMs,
      size: stopped.size,
    });
    assert.equal(await app.invoke('rec_status'), null);

    const ticks = await drained('rec-tick');
    assert.ok(ticks.length >= 10, `${ticks.length} ticks`);
    assert.ok(ticks.every((t) => t.rel === started.rel && t.mic >= 0 && t.mic <= 1 && t.sys >= 0 && t.sys <= 1));
    assert.ok(
      ticks.some((t) => t.mic > 0.05 && t.sys > 0.05),
      'os níveis dos dois lados sobem',
    );
    assert.ok(ticks.some((t) => t.paused));
    assert.deepEqual(await drained('rec-warning'), []);
  });

  it('keeps a second recording of the same name beside the first, and refuses bad requests', async () => {
    const second = await app.invoke('rec_start', { opts: { ...OPTS, system: false } });
    assert.equal(second.rel, 'notes/n1/reuniao-20260105-093000 (2).wav');
    await sleep(300);
    await app.invoke('rec_stop');
    assert.equal((await app.call('rec_stop')).error, 'Nenhuma gravação em andamento.');
    await app.invoke('rec_pause', { paused: true }); // nothing records: no failure

    const cases = [
      [{ ...OPTS, folder: '../fora' }, 'Caminho de anexo inválido.'],
      [{ ...OPTS, mic: false, system: false }, 'Nenhuma fonte de áudio escolhida.'],
      [{ ...OPTS, mic: 'sim' }, 'As opções da gravação são inválidas.'],
    ];
    for (const [opts, error] of cases) assert.equal((await app.call('rec_start', { opts })).error, error);
    assert.equal(await app.invoke('rec_status'), null);

    mkdirSync(fileOf('notes/n2'), { recursive: true });
    writeFileSync(fileOf('notes/n2/nota.txt'), 'não é áudio');
    const wav = readFileSync(fileOf(second.rel));
    writeFileSync(fileOf('notes/n2/cortado.wav'), wav.subarray(0, 44 + 100));
    writeFileSync(fileOf('notes/n2/cheio.wav'), wav.subarray(0, wav.length - 100));
    const probes = [
      ['notes/n2/nota.txt', 'O arquivo não é um áudio WAV.'],
      ['notes/n2/cheio.wav', 'O arquivo WAV está cortado: faltam dados que o cabeçalho anuncia.'],
      ['notes/n2/nada.wav', 'O arquivo não foi encontrado.'],
      ['../../etc/passwd', 'Caminho de anexo inválido.'],
    ];
    for (const [rel, error] of probes) assert.equal((await app.call('rec_probe', { rel })).error, error, rel);
  });

  it('goes on through a reload of the main document, which finds it again with rec_status', async () => {
    const { rel } = await app.invoke('rec_start', { opts: { ...OPTS, name: 'recarga.wav' } });
    await sleep(800);
    const page = await app.page('main');
    await page.reload();
    await page.waitForFunction(() => window.nuvraBridge !== undefined, { timeout: 20000 });
    const status = await app.invoke('rec_status');
    assert.equal(status.rel, rel);
    assert.equal(status.paused, false);
    assert.ok(status.elapsedMs >= 700, `${status.elapsedMs} ms`);
    await events();
    const tick = await app.waitForEvent('main', 'rec-tick');
    assert.equal(tick.rel, rel);
    assert.ok(tick.elapsedMs >= status.elapsedMs);
    const stopped = await app.invoke('rec_stop');
    assert.equal(stopped.rel, rel);
    assert.ok(stopped.durationMs >= tick.elapsedMs);
  });

  it('warns once when the microphone goes away and goes on with the system sound', async () => {
    const missing = await app.invoke('rec_start', { opts: { ...OPTS, micName: 'Microfone USB' } });
    assert.deepEqual(missing.warnings, ['O microfone escolhido não foi encontrado; usando o padrão do sistema.']);
    await app.invoke('rec_stop');

    play();
    await drained('rec-tick');
    const t0 = Date.now();
    const { rel } = await app.invoke('rec_start', { opts: OPTS });
    await sleep(1500);
    await audio.unplugMic();
    const lostAt = (Date.now() - t0) / 1000;
    const warning = await app.waitForEvent('main', 'rec-warning');
    assert.match(warning, /^Problema no dispositivo de áudio: /);
    await sleep(2000);
    const stopped = await app.invoke('rec_stop');
    const wallMs = Date.now() - t0;
    silence();

    assert.ok(Math.abs(stopped.durationMs - wallMs) < 400, `${stopped.durationMs} ms de ${wallMs} ms`);
    assert.deepEqual(await drained('rec-warning'), [], 'one warning only');
    const wav = readWav(fileOf(rel));
    assert.ok(tone(wav.samples, 440, 0.3, lostAt - 0.5) > 0.05, 'the microphone before it went');
    assert.ok(tone(wav.samples, 440, lostAt + 0.7, lostAt + 1.7) < 0.01, 'silence for it after');
    assert.ok(tone(wav.samples, 1000, lostAt + 0.7, lostAt + 1.7) > 0.05, 'the system sound goes on');
    await audio.plugMic();
  });

  it('survives the sound server restarting: one warning, then both sources again once it is back', async () => {
    play();
    const t0 = Date.now();
    const { rel } = await app.invoke('rec_start', { opts: OPTS });
    await sleep(1200);
    silence();
    await audio.restartPulse(); // the microphone, a module of the pulse server, goes with it
    await audio.plugMic();
    play();
    const warning = await app.waitForEvent('main', 'rec-warning');
    assert.match(warning, /^Problema no dispositivo de áudio: o servidor de som parou/);
    await sleep(5000);
    const stopped = await app.invoke('rec_stop');
    const wallMs = Date.now() - t0;
    silence();
    assert.ok(Math.abs(stopped.durationMs - wallMs) < 400, `${stopped.durationMs} ms de ${wallMs} ms`);
    assert.deepEqual(await app.invoke('rec_probe', { rel }), { durationMs: stopped.durationMs, size: stopped.size });
    const { samples } = readWav(fileOf(rel));
    const end = samples.length / 16000;
    assert.ok(tone(samples, 440, 0.3, 0.9) > 0.05, 'before the restart');
    assert.ok(tone(samples, 440, end - 1.2, end - 0.2) > 0.05, 'the microphone after it');
    assert.ok(tone(samples, 1000, end - 1.2, end - 0.2) > 0.05, 'the system sound after it');
    assert.deepEqual(await drained('rec-warning'), []);
  });

  it('leaves a valid WAV up to the last header refresh when the app is killed, found by the next start', async () => {
    const { rel } = await app.invoke('rec_start', { opts: { ...OPTS, name: 'morta.wav' } });
    const t0 = Date.now();
    // Past the first refresh (2 s of recording, 0.3 s behind) and before the second.
    await sleep(3000);
    process.kill(app.proc.pid, 'SIGKILL');
    await until('o app morrer', () => app.proc.exitCode !== null || app.proc.signalCode !== null);
    const aliveMs = Date.now() - t0;

    const wav = readWav(fileOf(rel));
    assert.deepEqual([wav.channels, wav.rate, wav.bits], [1, 16000, 16]);
    assert.equal(wav.riffSize, 36 + wav.dataBytes);
    assert.ok(wav.dataBytes >= 1.6 * 32000, `${wav.dataBytes} bytes no cabeçalho`);
    assert.ok(wav.fileBytes >= 44 + wav.dataBytes && wav.fileBytes <= 44 + (aliveMs / 1000) * 32000);

    const kept = mkdtempSync(join(tmpdir(), 'nuvra-anexos-'));
    cpSync(join(app.dataDir, 'anexos'), kept, { recursive: true });
    await app.stop();
    app = await startApp({
      env: audio.clientEnv,
      prepareData: (dataDir) => cpSync(kept, join(dataDir, 'anexos'), { recursive: true }),
    });
    rmSync(kept, { recursive: true, force: true });
    assert.equal(await app.invoke('rec_status'), null);
    assert.deepEqual(await app.invoke('rec_probe', { rel }), {
      durationMs: Math.floor(wav.dataBytes / 32),
      size: wav.fileBytes,
    });
  });
});
