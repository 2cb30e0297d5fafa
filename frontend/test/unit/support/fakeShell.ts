import type { PvShell } from "../../../src/native/bridge";

export type Handler = (args: Record<string, unknown>) => unknown;
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}
export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A scripted shell: each command answers through its handler (a throw is the core's error
// text); unscripted commands answer null. Every call is recorded in order.
export function installShell(handlers: Record<string, Handler> = {}) {
  const calls: Call[] = [];
  const eventFns: ((event: string, payload: unknown) => void)[] = [];
  const table: Record<string, Handler> = { ...handlers };
  const shell: PvShell = {
    async invoke(cmd, args) {
      calls.push({ cmd, args: (args ?? {}) as Record<string, unknown> });
      const h = table[cmd];
      if (!h) return JSON.stringify({ ok: null });
      try {
        const v = await h((args ?? {}) as Record<string, unknown>);
        return JSON.stringify({ ok: v === undefined ? null : v });
      } catch (e) {
        return JSON.stringify({ err: String(e) });
      }
    },
    onEvent(fn) {
      eventFns.push(fn);
    },
    _emit(event, payload) {
      for (const fn of eventFns) fn(event, payload);
    },
  };
  window.__PV_SHELL__ = shell;
  return {
    shell,
    calls,
    set(cmd: string, h: Handler) {
      table[cmd] = h;
    },
    names: () => calls.map((c) => c.cmd),
    callsOf: (cmd: string) => calls.filter((c) => c.cmd === cmd),
    emit: (event: string, payload: unknown) => shell._emit(event, payload),
  };
}
