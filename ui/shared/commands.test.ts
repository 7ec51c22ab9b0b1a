import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';

import { describe, expect, it } from 'vitest';

import { COMMANDS } from './commands';

const exe = resolve(__dirname, '../../build/nuvra');

describe('the documents and the native registry name the same commands', () => {
  it.skipIf(!existsSync(exe))('every declared command exists natively with the same arguments, and back', () => {
    const run = spawnSync(exe, ['--bridge-manifest'], { encoding: 'utf8' });
    expect(run.status).toBe(0);
    const native = JSON.parse(run.stdout) as Record<string, { args: Array<{ name: string }> }>;
    const nativeArgs = Object.fromEntries(Object.entries(native).map(([n, c]) => [n, c.args.map((a) => a.name)]));
    expect(nativeArgs).toEqual(COMMANDS);
  });
});
