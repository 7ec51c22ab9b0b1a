// The documents' side of the command bridge.
//
// In the desktop shell every window publishes one native object ("nuvra") on its web
// channel. Calls carry an id of ours and come back through its `replied` signal; events
// arrive through its `event` signal as JSON text and are handed out here by name. Only the
// names of the bridge's table (bridge-names.ts) are accepted, with their declared types.

import type {
  CommandArgs,
  CommandName,
  CommandResult,
  DocumentEvent,
  EventName,
  EventPayload,
  NoArgCommand,
} from './bridge-names';

export type Unlisten = (() => void) & {
  /** Settles once the handler is registered (or once a stop made the registration moot). */
  ready: Promise<void>;
};

/** The native object as the web channel presents it. */
export interface NativeBridge {
  call(id: number, name: string, argsJson: string): void;
  emitTo(target: string, event: string, payloadJson: string): void;
  /** The shell sends this window `event` from now on; the callback follows once it will. */
  listen(event: string, done: (ok: boolean) => void): void;
  unlisten(event: string): void;
  replied: QtSignal<[id: number, ok: boolean, data: string]>;
  /** Part of a long answer, ahead of its reply: a list whose items open the whole answer. */
  part: QtSignal<[id: number, data: string]>;
  event: QtSignal<[name: string, payloadJson: string]>;
}

export interface QtSignal<A extends unknown[]> {
  connect(handler: (...args: A) => void): void;
  disconnect(handler: (...args: A) => void): void;
}

/**
 * Takes the items of a list answer as they arrive, part after part, into the list the call
 * resolves with. Work done here overlaps with the shell reading the next part, and what a
 * part is made into can be dropped as soon as it is used.
 */
export type Collect = (items: unknown[], into: unknown[]) => void;

/** A command without arguments may be called without an argument object. */
type ArgsParam<N extends CommandName> = N extends NoArgCommand ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];
/** An event without a payload is sent without one. */
type PayloadParam<E extends EventName> = EventPayload<E> extends null ? [payload?: null] : [payload: EventPayload<E>];

export interface Bridge {
  invoke<N extends CommandName>(name: N, ...args: ArgsParam<N>): Promise<CommandResult<N>>;
  /** With `collect`, the answer must be a list, and the call resolves with what it collected. */
  invoke<N extends CommandName>(name: N, args: CommandArgs<N>, collect: Collect): Promise<unknown[]>;
  listen<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): Unlisten;
  emitTo<T extends WindowLabel, E extends DocumentEvent<T>>(
    target: T,
    event: E,
    ...payload: PayloadParam<E>
  ): Promise<void>;
  isDesktop(): boolean;
  /** Starts connecting now instead of at the first call; settles either way. */
  connect(): Promise<void>;
}

export type WindowLabel = 'main' | 'island';

export const OUTSIDE_SHELL = 'Esta função só existe no app para computador.';

/** Builds a client over a connection to the native object; `null` = no shell (browser test mode). */
export function createBridge(connect: (() => Promise<NativeBridge>) | null): Bridge {
  let native: Promise<NativeBridge> | null = null;
  let nextId = 1;
  interface Pending {
    resolve: (v: unknown) => void;
    reject: (e: string) => void;
    collect?: Collect;
    /** What the parts so far were collected into; absent until one arrives. */
    parts?: unknown[];
    broken?: boolean;
  }
  const pending = new Map<number, Pending>();
  const pushAll: Collect = (items, into) => {
    for (const item of items) into.push(item);
  };
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  // The shell delivers only the events a window listens to: told when a name gets its first
  // handler, and when it loses its last.
  const announced = new Map<string, Promise<void>>();
  const announce = (obj: NativeBridge, event: string) => {
    let told = announced.get(event);
    if (!told) {
      told = new Promise<void>((resolve) => obj.listen(event, () => resolve()));
      announced.set(event, told);
    }
    return told;
  };

  function ready(): Promise<NativeBridge> {
    if (!connect) return Promise.reject(OUTSIDE_SHELL);
    if (!native) {
      native = connect().then((obj) => {
        // Each part is parsed as it comes, while the shell reads the next.
        obj.part.connect((id, data) => {
          const call = pending.get(id);
          if (!call || call.broken) return;
          try {
            const items: unknown = JSON.parse(data);
            if (!Array.isArray(items)) throw new Error();
            (call.collect ?? pushAll)(items, (call.parts ??= []));
          } catch {
            call.broken = true;
          }
        });
        obj.replied.connect((id, ok, data) => {
          const call = pending.get(id);
          if (!call) return;
          pending.delete(id);
          if (!ok) {
            call.reject(data);
            return;
          }
          try {
            const value: unknown = JSON.parse(data);
            if (call.broken) throw new Error();
            if (!call.parts && !call.collect) {
              call.resolve(value);
              return;
            }
            if (!Array.isArray(value)) throw new Error();
            const into = call.parts ?? [];
            (call.collect ?? pushAll)(value, into);
            call.resolve(into);
          } catch {
            call.reject('Resposta inválida do app.');
          }
        });
        obj.event.connect((name, payloadJson) => {
          const set = handlers.get(name);
          if (!set || set.size === 0) return;
          let payload: unknown = null;
          try {
            payload = JSON.parse(payloadJson);
          } catch {
            return;
          }
          // A handler may stop listening while we go through the set.
          for (const h of [...set]) {
            try {
              h(payload);
            } catch (e) {
              console.error(`evento ${name}:`, e);
            }
          }
        });
        return obj;
      });
    }
    return native;
  }

  return {
    isDesktop: () => connect !== null,

    connect: () =>
      connect
        ? ready().then(
            () => undefined,
            () => undefined,
          )
        : Promise.resolve(),

    invoke(name: string, args: object = {}, collect?: Collect): Promise<never> {
      return ready().then(
        (obj) =>
          new Promise<never>((resolve, reject) => {
            const id = nextId++;
            pending.set(id, { resolve: resolve as (v: unknown) => void, reject, collect });
            obj.call(id, name, JSON.stringify(args ?? {}));
          }),
      );
    },

    listen(event: string, handler: (payload: never) => void): Unlisten {
      const h = handler as (payload: unknown) => void;
      let stopped = false;
      const registration = connect ? ready() : Promise.resolve(null);
      const readyPromise = registration.then(
        (obj) => {
          if (stopped) return;
          let set = handlers.get(event);
          if (!set) handlers.set(event, (set = new Set()));
          set.add(h);
          return obj ? announce(obj, event) : undefined;
        },
        () => undefined,
      );
      const stop = (() => {
        stopped = true;
        const set = handlers.get(event);
        if (!set?.delete(h) || set.size > 0 || !announced.has(event)) return;
        announced.delete(event);
        void native?.then((obj) => obj.unlisten(event));
      }) as Unlisten;
      stop.ready = readyPromise;
      return stop;
    },

    emitTo(target: WindowLabel, event: string, payload: unknown = null): Promise<void> {
      return ready().then((obj) => obj.emitTo(target, event, JSON.stringify(payload ?? null)));
    },
  };
}

interface QtWindow {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, init: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

/** Connects to this window's native object through Qt's web channel. */
function connectWebChannel(): Promise<NativeBridge> {
  const w = window as unknown as QtWindow;
  const load = w.QWebChannel
    ? Promise.resolve()
    : new Promise<void>((resolve, reject) => {
        // The shell serves Qt's own client script next to the documents.
        const script = document.createElement('script');
        script.src = '/qwebchannel.js';
        script.onload = () => resolve();
        script.onerror = () => reject('Não foi possível ligar a janela ao app.');
        document.head.appendChild(script);
      });
  return load.then(
    () =>
      new Promise<NativeBridge>((resolve, reject) => {
        if (!w.QWebChannel) {
          reject('Não foi possível ligar a janela ao app.');
          return;
        }
        new w.QWebChannel(w.qt!.webChannelTransport, (channel) => {
          const obj = channel.objects['nuvra'] as NativeBridge | undefined;
          if (obj) resolve(obj);
          else reject('Não foi possível ligar a janela ao app.');
        });
      }),
  );
}

function shellPresent(): boolean {
  return typeof window !== 'undefined' && !!(window as unknown as QtWindow).qt?.webChannelTransport;
}

/** This document's bridge. */
export const bridge: Bridge = createBridge(shellPresent() ? connectWebChannel : null);

export const invoke = bridge.invoke;
export const listen = bridge.listen;
export const emitTo = bridge.emitTo;
export const isDesktop = bridge.isDesktop;

/**
 * Connects at once and makes the client reachable from the DevTools (end-to-end tests,
 * diagnostics). Connecting while the document loads matters: the shell serves the channel's
 * script and answers calls on its main thread, which is busy for a while once the island's
 * page starts loading after ours.
 */
export function exposeBridge(): void {
  void bridge.connect();
  (window as unknown as { nuvraBridge: Bridge }).nuvraBridge = bridge;
}
