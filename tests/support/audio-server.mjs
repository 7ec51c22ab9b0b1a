// A private sound server for the recorder's tests: PipeWire with its pulse server and
// WirePlumber on a session bus of their own, in a runtime folder of their own, so that no
// test hears or disturbs the machine's audio. Stand-ins for the devices are null sinks:
// "speaker" (the default output, whose monitor is the system sound) and "micfeed", whose
// monitor is remapped into the source "mic" (the default microphone, see plugMic). Playing
// into micfeed is speaking into the microphone; playing into speaker is sound the computer
// plays.
//
//   const audio = await startAudioServer(); await audio.plugMic();
//   app env: audio.clientEnv;  audio.pactl('list', 'short', 'sources');
//   await audio.play('speaker', 'tone.wav'); await audio.restartPulse(); await audio.stop();

import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { killGroup, spawnGroup, waitFor } from './launch.mjs';

const run = promisify(execFile);

// Null sinks: "speaker" at 44.1 kHz mono, "micfeed" at 48 kHz stereo.
const DESK_CONF = `context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "speaker" node.description = "Alto-falantes"
             media.class = "Audio/Sink" audio.rate = 44100 audio.channels = 1 audio.position = [ MONO ]
             object.linger = true monitor.channel-volumes = true } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "micfeed" node.description = "Entrada"
             media.class = "Audio/Sink" audio.rate = 48000 audio.channels = 2 audio.position = [ FL FR ]
             object.linger = true monitor.channel-volumes = true } }
]
`;

export async function startAudioServer() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvra-audio-'));
  chmodSync(dir, 0o700);
  const bus = join(dir, 'bus');
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: dir,
    PIPEWIRE_RUNTIME_DIR: dir,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${bus}`,
    HOME: join(dir, 'home'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_STATE_HOME: join(dir, 'state'),
    // Without this WirePlumber has the bus start gvfsd.
    GIO_USE_VFS: 'local',
    PULSE_SERVER: `unix:${join(dir, 'pulse', 'native')}`,
  };
  delete env.DISPLAY;
  const procs = {};
  const logs = {};
  const start = (name, cmd, args) => {
    const p = spawnGroup(cmd, args, { env });
    logs[name] = '';
    p.stdout.on('data', (d) => (logs[name] += d));
    p.stderr.on('data', (d) => (logs[name] += d));
    procs[name] = p;
    return p;
  };
  const pactl = async (...args) => (await run('pactl', args, { env, timeout: 10000 })).stdout;
  const pulseReady = () =>
    waitFor('o servidor pulse do PipeWire', async () => (await pactl('info')).includes('Server Name'), 15000, 50);

  const server = {
    dir,
    env,
    /** What the app needs to reach this server (and only it). */
    clientEnv: { PULSE_SERVER: env.PULSE_SERVER, PULSE_RUNTIME_PATH: join(dir, 'pulse-client') },
    pactl,
    logs: () =>
      Object.entries(logs)
        .map(([k, v]) => `--- ${k}\n${v}`)
        .join('\n'),

    /** Plays a sound file into a sink (paplay), answering when it ends. */
    async play(sink, file) {
      await run('paplay', ['--device', sink, file], { env, timeout: 60000 });
    },

    /** Starts playing a file into a sink, in a loop until the returned function is called. */
    loop(sink, file) {
      let on = true;
      let child = null;
      const next = () => {
        if (!on) return;
        child = execFile('paplay', ['--device', sink, file], { env }, () => next());
      };
      next();
      return () => {
        on = false;
        child?.kill('SIGKILL');
      };
    },

    /** Plugs the microphone in (a remap of micfeed's monitor) and makes the desk's devices the defaults. */
    async plugMic() {
      await pactl(
        'load-module',
        'module-remap-source',
        'source_name=mic',
        'master=micfeed.monitor',
        'source_properties=device.description=Microfone',
      );
      await pactl('set-default-sink', 'speaker');
      await pactl('set-default-source', 'mic');
    },

    /** Unplugs the microphone. */
    async unplugMic() {
      const modules = await pactl('list', 'short', 'modules');
      const line = modules.split('\n').find((l) => l.includes('module-remap-source'));
      if (line) await pactl('unload-module', line.split('\t')[0]);
    },

    /** Kills the pulse server and starts it again: the sinks stay, the microphone (a pulse module) goes. */
    async restartPulse() {
      await killGroup(procs.pulse, 1000);
      start('pulse', 'pipewire-pulse', []);
      await pulseReady();
    },

    async stop() {
      for (const name of ['pulse', 'wireplumber', 'pipewire', 'dbus']) await killGroup(procs[name], 2000);
      rmSync(dir, { recursive: true, force: true });
    },
  };

  // The speakers and the microphone's feed belong to PipeWire itself, so that they outlive a
  // restart of the pulse server, as a desktop's devices do.
  const confDir = join(env.XDG_CONFIG_HOME, 'pipewire', 'pipewire.conf.d');
  mkdirSync(confDir, { recursive: true });
  writeFileSync(join(confDir, 'nuvra-desk.conf'), DESK_CONF);

  try {
    start('dbus', 'dbus-daemon', ['--session', `--address=unix:path=${bus}`, '--nofork', '--nopidfile']);
    await waitFor('o barramento de sessão', () => existsSync(bus), 10000);
    start('pipewire', 'pipewire', []);
    await waitFor('o PipeWire', () => existsSync(join(dir, 'pipewire-0')), 10000);
    start('wireplumber', 'wireplumber', []);
    start('pulse', 'pipewire-pulse', []);
    await pulseReady();
  } catch (e) {
    const output = server.logs();
    await server.stop();
    throw new Error(`${e.message}\n${output}`);
  }
  return server;
}
