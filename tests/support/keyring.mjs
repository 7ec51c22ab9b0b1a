// A Secret Service for the tests that sign in: gnome-keyring with an unlocked "login"
// collection, on the test desktop's session bus, in the app's own home.

import { execFileSync, spawn } from 'node:child_process';

import { waitFor } from './launch.mjs';

/**
 * Starts the daemon with `env` (the app's environment) and answers it once its login
 * collection takes an entry. Call it before the app starts, as a desktop session would.
 */
export async function startKeyring(env) {
  const keyring = spawn('gnome-keyring-daemon', ['--replace', '--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  // Nothing may call the bus before the daemon holds its name: the call would have the bus
  // start a second, locked daemon from its service file.
  const announced = new Promise((resolve, reject) => {
    let out = '';
    keyring.stdout.on('data', (d) => {
      out += d;
      if (out.includes('GNOME_KEYRING_CONTROL=')) resolve();
    });
    keyring.on('exit', (code) => reject(new Error(`o gnome-keyring-daemon saiu (${code})`)));
  });
  keyring.stdin.end('senha-do-chaveiro-de-teste');
  await announced;
  // The daemon answers searches a moment before it has made its default collection.
  await waitFor('o chaveiro pronto', () => {
    const run = (...args) =>
      execFileSync('secret-tool', args, { env, input: 'x', timeout: 10000, stdio: ['pipe', 'ignore', 'ignore'] });
    run('store', '--label=teste', 'nuvra-teste', 'pronto');
    run('clear', 'nuvra-teste', 'pronto');
    return true;
  });
  return keyring;
}
