// The page's only way into the native shell.
//
// The shell injects, at document start and before any page script runs, a frozen object:
//
//   window.__PV_SHELL__ = Object.freeze({
//     invoke(cmd: string, args: unknown): Promise<string>,           // resolves with reply JSON text
//     onEvent(fn: (event: string, payload: unknown) => void): void,  // adds a page handler
//     _emit(event: string, payload: unknown): void,                   // native side; calls every handler
//   })
//
// The reply text is {"ok": value} or {"err": "text"}. callShell resolves with the value or
// rejects with the plain error string, never an Error object, so toasts can show it as it is.
// Commands of the shell itself are prefixed "shell:"; everything else is the core's own table.
// args go through untouched: an ArrayBuffer or typed array travels as bytes.
// The object is read on every call, never cached, so a missing shell (a plain browser) only
// makes calls fail and the page keeps running.

export interface PvShell {
  invoke(cmd: string, args: unknown): Promise<string>;
  onEvent(fn: (event: string, payload: unknown) => void): void;
  _emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    __PV_SHELL__?: PvShell;
  }
}

export const SHELL_UNAVAILABLE = "native shell unavailable";

export function getShell(): PvShell | undefined {
  const shell = typeof window === "undefined" ? undefined : window.__PV_SHELL__;
  return shell && typeof shell.invoke === "function" ? shell : undefined;
}

export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

export function parseReply(text: unknown): unknown {
  if (typeof text !== "string") throw "invalid reply from native shell";
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    throw "invalid reply from native shell";
  }
  if (reply !== null && typeof reply === "object") {
    if ("err" in reply) throw errorText((reply as { err: unknown }).err);
    if ("ok" in reply) return (reply as { ok: unknown }).ok;
  }
  throw "invalid reply from native shell";
}

export async function callShell(cmd: string, args: unknown = {}): Promise<unknown> {
  const shell = getShell();
  if (!shell) throw SHELL_UNAVAILABLE;
  let text: string;
  try {
    text = await shell.invoke(cmd, args);
  } catch (e) {
    throw errorText(e);
  }
  return parseReply(text);
}
