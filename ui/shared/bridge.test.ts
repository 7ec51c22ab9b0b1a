import { describe, expect, it } from 'vitest';

import {
  createBridge as createTypedBridge,
  OUTSIDE_SHELL,
  type Collect,
  type NativeBridge,
  type QtSignal,
} from './bridge';

// The transport is exercised with names of its own: the typed surface is the table's business.
interface LooseBridge {
  invoke<T = unknown>(name: string, args?: object, collect?: Collect): Promise<T>;
  listen<T = unknown>(
    event: string,
    handler: (payload: T) => void,
  ): ReturnType<ReturnType<typeof createTypedBridge>['listen']>;
  emitTo(target: string, event: string, payload?: unknown): Promise<void>;
  isDesktop(): boolean;
  connect(): Promise<void>;
}
const createBridge = (connect: Parameters<typeof createTypedBridge>[0]) =>
  createTypedBridge(connect) as unknown as LooseBridge;

function signal<A extends unknown[]>() {
  const handlers = new Set<(...a: A) => void>();
  const s: QtSignal<A> & { fire(...a: A): void } = {
    connect: (h) => void handlers.add(h),
    disconnect: (h) => void handlers.delete(h),
    fire: (...a) => handlers.forEach((h) => h(...a)),
  };
  return s;
}

/** A stand-in for the shell's native object: answers calls the way the native registry does. */
function fakeShell(answer: (name: string, args: unknown) => { ok: boolean; data: string; parts?: string[] }) {
  const replied = signal<[number, boolean, string]>();
  const part = signal<[number, string]>();
  const event = signal<[string, string]>();
  const sent: Array<{ target: string; event: string; payload: string }> = [];
  const listened: string[] = [];
  const native: NativeBridge = {
    call(id, name, argsJson) {
      const { ok, data, parts = [] } = answer(name, JSON.parse(argsJson));
      // The native side answers later, never inside the call.
      queueMicrotask(() => {
        for (const p of parts) part.fire(id, p);
        replied.fire(id, ok, data);
      });
    },
    emitTo(target, ev, payload) {
      sent.push({ target, event: ev, payload });
    },
    listen(ev, done) {
      queueMicrotask(() => {
        listened.push(ev);
        done(true);
      });
    },
    unlisten(ev) {
      listened.push(`-${ev}`);
    },
    replied,
    part,
    event,
  };
  let release!: () => void;
  const connected = new Promise<void>((r) => (release = r));
  const bridge = createBridge(() => connected.then(() => native));
  return { bridge, event, sent, listened, connect: () => release() };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('invoke', () => {
  it('resolves with the decoded result and rejects with the error text', async () => {
    const shell = fakeShell((name, args) =>
      name === 'echo'
        ? { ok: true, data: JSON.stringify(args) }
        : { ok: false, data: `O comando “${name}” não existe.` },
    );
    shell.connect();
    await expect(shell.bridge.invoke('echo', { pending: true, n: 2 })).resolves.toEqual({ pending: true, n: 2 });
    await expect(shell.bridge.invoke('nao_existe')).rejects.toBe('O comando “nao_existe” não existe.');
  });

  it('matches concurrent answers to their calls', async () => {
    const shell = fakeShell((_name, args) => ({ ok: true, data: JSON.stringify((args as { n: number }).n * 10) }));
    shell.connect();
    const results = await Promise.all([1, 2, 3].map((n) => shell.bridge.invoke('x', { n })));
    expect(results).toEqual([10, 20, 30]);
  });

  it('puts a long answer together from its parts, and fails it whole when one is broken', async () => {
    const shell = fakeShell((name) =>
      name === 'partes'
        ? { ok: true, data: '[{"rows":[[3]]}]', parts: ['[{"rows":[[1]]}]', '[{"rows":[[2]]},{"rows":[]}]'] }
        : name === 'quebrada'
          ? { ok: true, data: '[3]', parts: ['[1', '[2]'] }
          : { ok: false, data: 'Erro no meio.', parts: ['[1]'] },
    );
    shell.connect();
    await expect(shell.bridge.invoke('partes')).resolves.toEqual([
      { rows: [[1]] },
      { rows: [[2]] },
      { rows: [] },
      { rows: [[3]] },
    ]);
    await expect(shell.bridge.invoke('quebrada')).rejects.toBe('Resposta inválida do app.');
    await expect(shell.bridge.invoke('falha')).rejects.toBe('Erro no meio.');
  });

  it('hands each part to the collector as it arrives, and the answer is what it collected', async () => {
    const shell = fakeShell((name) =>
      name === 'curta'
        ? { ok: true, data: '[1,2]' }
        : name === 'objeto'
          ? { ok: true, data: '{"n":1}', parts: ['[0]'] }
          : { ok: true, data: '[3]', parts: ['[1]', '[2]'] },
    );
    shell.connect();
    const seen: unknown[][] = [];
    const collect = (items: unknown[], into: unknown[]) => {
      seen.push([...items]);
      for (const n of items) into.push((n as number) * 10);
    };
    await expect(shell.bridge.invoke('longa', {}, collect)).resolves.toEqual([10, 20, 30]);
    expect(seen).toEqual([[1], [2], [3]]);
    await expect(shell.bridge.invoke('curta', {}, collect)).resolves.toEqual([10, 20]);
    await expect(shell.bridge.invoke('objeto', {}, collect)).rejects.toBe('Resposta inválida do app.');
    const failing = () => {
      throw new Error('bloco sem linhas');
    };
    await expect(shell.bridge.invoke('longa', {}, failing)).rejects.toBe('Resposta inválida do app.');
  });

  it('waits for the channel instead of failing early', async () => {
    const shell = fakeShell(() => ({ ok: true, data: '"pronto"' }));
    const call = shell.bridge.invoke('x');
    await tick();
    shell.connect();
    await expect(call).resolves.toBe('pronto');
  });

  it('outside the shell every call fails with one sentence and nothing else', async () => {
    const bridge = createBridge(null);
    expect(bridge.isDesktop()).toBe(false);
    await expect(bridge.invoke('show_main')).rejects.toBe(OUTSIDE_SHELL);
    await expect(bridge.emitTo('island', 'x')).rejects.toBe(OUTSIDE_SHELL);
  });
});

describe('listen', () => {
  it('hands each event to the handlers of its name until they stop', async () => {
    const shell = fakeShell(() => ({ ok: true, data: 'null' }));
    const got: unknown[] = [];
    const other: unknown[] = [];
    const stop = shell.bridge.listen('island-state', (p) => got.push(p));
    shell.bridge.listen('focus-tick', (p) => other.push(p));
    shell.connect();
    await stop.ready;
    shell.event.fire('island-state', '{"running":true}');
    shell.event.fire('island-state', 'null');
    stop();
    shell.event.fire('island-state', '{"running":false}');
    expect(got).toEqual([{ running: true }, null]);
    expect(other).toEqual([]);
  });

  it('tells the shell which event names it listens to, and is ready only after the shell knows', async () => {
    const shell = fakeShell(() => ({ ok: true, data: 'null' }));
    shell.connect();
    const first = shell.bridge.listen('focus-tick', () => undefined);
    const second = shell.bridge.listen('focus-tick', () => undefined);
    await first.ready;
    expect(shell.listened).toEqual(['focus-tick']);
    await second.ready;
    await shell.bridge.listen('tray', () => undefined).ready;
    expect(shell.listened).toEqual(['focus-tick', 'tray']);
    // The shell stops sending a name once its last handler stops, and starts again.
    first();
    await tick();
    expect(shell.listened).toEqual(['focus-tick', 'tray']);
    second();
    await tick();
    expect(shell.listened).toEqual(['focus-tick', 'tray', '-focus-tick']);
    await shell.bridge.listen('focus-tick', () => undefined).ready;
    expect(shell.listened).toEqual(['focus-tick', 'tray', '-focus-tick', 'focus-tick']);
  });

  it('a stop called before the registration completes undoes it when it completes', async () => {
    const shell = fakeShell(() => ({ ok: true, data: 'null' }));
    const got: unknown[] = [];
    const stop = shell.bridge.listen('tray', (p) => got.push(p));
    stop();
    shell.connect();
    await stop.ready;
    shell.event.fire('tray', '"open"');
    expect(got).toEqual([]);
  });

  it('one failing handler does not keep the event from the others', async () => {
    const shell = fakeShell(() => ({ ok: true, data: 'null' }));
    const got: unknown[] = [];
    shell.bridge.listen('x', () => {
      throw new Error('quebrou');
    });
    const stop = shell.bridge.listen('x', (p) => got.push(p));
    shell.connect();
    await stop.ready;
    const error = console.error;
    console.error = () => undefined;
    try {
      shell.event.fire('x', '1');
    } finally {
      console.error = error;
    }
    expect(got).toEqual([1]);
  });
});

describe('emitTo', () => {
  it('sends the payload as JSON text to the named window', async () => {
    const shell = fakeShell(() => ({ ok: true, data: 'null' }));
    shell.connect();
    await shell.bridge.emitTo('island', 'island-state', { running: false } as never);
    await shell.bridge.emitTo('main', 'island-ready');
    expect(shell.sent).toEqual([
      { target: 'island', event: 'island-state', payload: '{"running":false}' },
      { target: 'main', event: 'island-ready', payload: 'null' },
    ]);
  });
});
