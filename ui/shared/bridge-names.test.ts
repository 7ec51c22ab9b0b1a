import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { describe, expect, it } from 'vitest';

import type { Bridge } from './bridge';
import { COMMANDS, EVENTS, NOT_YET_USED } from './bridge-names';

const root = resolve(__dirname, '../..');
const exe = join(root, 'build/nuvra');

interface Manifest {
  commands: Record<string, { args: Array<{ name: string; type: string; optional: boolean }> }>;
  events: Record<string, { target: string }>;
}

function nativeManifest(): Manifest {
  // Never skipped: `make test` and `make test-ui` build the executable first.
  if (!existsSync(exe)) throw new Error(`${exe} não existe: rode "make build" antes destes testes.`);
  const run = spawnSync(exe, ['--bridge-manifest'], { encoding: 'utf8' });
  expect(run.status, run.stderr).toBe(0);
  return JSON.parse(run.stdout) as Manifest;
}

/** The documents' own source files (tests and the bridge itself left out). */
function documentSources(dir = join(root, 'ui')): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return documentSources(path);
    if (!/\.tsx?$/.test(e.name) || /\.test\.tsx?$/.test(e.name) || /[/\\]ui[/\\]test[/\\]/.test(path)) return [];
    if (/shared[/\\]bridge(-names)?\.ts$/.test(path)) return [];
    return [readFileSync(path, 'utf8')];
  });
}

/** The names the documents call, listen to and send, read from the calls themselves. */
export function usedNames(sources: string[]) {
  const found = (re: RegExp, group = 1) => new Set(sources.flatMap((s) => [...s.matchAll(re)].map((m) => m[group]!)));
  return {
    invoked: found(/\binvoke\(\s*'([a-z_]+)'/g),
    listened: found(/\blisten\(\s*'([a-z-]+)'/g),
    emitted: found(/\bemitTo\(\s*'(?:main|island)'\s*,\s*'([a-z-]+)'/g),
  };
}

describe('the bridge table', () => {
  it('names the same commands, with the same arguments, and the same native events as the executable', () => {
    const native = nativeManifest();
    const nativeCommands = Object.fromEntries(
      Object.entries(native.commands).map(([name, c]) => [name, c.args.map((a) => [a.name, a.type, a.optional])]),
    );
    const ours = Object.fromEntries(
      Object.entries(COMMANDS).map(([name, c]) => [
        name,
        Object.entries(c.args).map(([arg, declared]) => [arg, declared.kind, declared.optional]),
      ]),
    );
    expect(ours).toEqual(nativeCommands);

    const nativeEvents = Object.fromEntries(Object.entries(native.events).map(([name, e]) => [name, e.target]));
    const ourNativeEvents = Object.fromEntries(
      Object.entries(EVENTS)
        .filter(([, e]) => e.from === 'native')
        .map(([name, e]) => [name, e.to]),
    );
    expect(ourNativeEvents).toEqual(nativeEvents);
  });

  it('has no name that only one side uses, except those declared ahead of their use', () => {
    const { invoked, listened, emitted } = usedNames(documentSources());
    const oneSided: string[] = [];
    const note = (name: string, used: boolean, what: string) => {
      const ahead = NOT_YET_USED.has(name as never);
      if (!used && !ahead) oneSided.push(`${name}: ${what}`);
      if (used && ahead) oneSided.push(`${name}: já é usado; tire-o da lista dos que ainda não são`);
    };
    for (const name of Object.keys(COMMANDS)) note(name, invoked.has(name), 'nenhum documento chama este comando');
    for (const [name, e] of Object.entries(EVENTS)) {
      if (e.from === 'native') note(name, listened.has(name), 'o app emite, e nenhum documento escuta');
      else note(name, emitted.has(name) && listened.has(name), 'um documento emite ou escuta, o outro não');
    }
    for (const name of [...invoked].filter((n) => !(n in COMMANDS))) oneSided.push(`${name}: comando fora da tabela`);
    for (const name of [...listened, ...emitted].filter((n) => !(n in EVENTS)))
      oneSided.push(`${name}: evento fora da tabela`);
    expect(oneSided).toEqual([]);
  });

  it('reads calls, listeners and emits out of source text', () => {
    const used = usedNames([
      "await invoke('db_select', { sql })\nbridge.invoke(\n  'quit_app')",
      "listen('focus-tick', h); bridge.listen('tray', f)",
      "emitTo('main', 'island-ready'); emitTo(target, 'x')",
    ]);
    expect([...used.invoked]).toEqual(['db_select', 'quit_app']);
    expect([...used.listened]).toEqual(['focus-tick', 'tray']);
    expect([...used.emitted]).toEqual(['island-ready']);
  });

  it('makes a misspelt name or a wrong type a compile error (the type check of the build runs this file)', () => {
    const b = null as unknown as Bridge;
    const calls = () => {
      // @ts-expect-error a misspelt command
      void b.invoke('show_mian');
      // @ts-expect-error an argument of the wrong type
      void b.invoke('autostart_set', { on: 'sim' });
      // @ts-expect-error a required argument left out
      void b.invoke('log_error');
      // @ts-expect-error a result used as what it is not
      void b.invoke('autostart_get').then((on) => on.toUpperCase());
      // @ts-expect-error only the native core sends this event
      void b.emitTo('main', 'focus-tick');
      // @ts-expect-error a payload of the wrong shape
      void b.emitTo('island', 'island-state', 5);
      // @ts-expect-error the island does not receive what it sends the main window
      void b.emitTo('island', 'island-ready');
      // @ts-expect-error a handler for the wrong payload
      b.listen('tray', (id: number) => id);
    };
    expect(typeof calls).toBe('function');
  });
});
