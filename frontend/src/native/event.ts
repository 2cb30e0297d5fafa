import { callShell, getShell, type PvShell } from "./bridge";

// Page-side events. One handler per shell object fans events out to the listeners kept here;
// the shell is told about each listener so it only emits to views that listen.

export type EventHandler<T> = (event: { event: string; id: number; payload: T }) => void;
export type UnlistenFn = () => void;

const listeners = new Map<string, Map<number, EventHandler<unknown>>>();
const hooked = new WeakSet<PvShell>();
let nextId = 1;

function dispatch(event: string, payload: unknown): void {
  const byId = listeners.get(event);
  if (!byId) return;
  for (const [id, handler] of [...byId]) {
    try {
      handler({ event, id, payload });
    } catch (e) {
      console.error(`event handler for ${event} failed:`, e);
    }
  }
}

export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const shell = getShell();
  if (shell && !hooked.has(shell)) {
    shell.onEvent(dispatch);
    hooked.add(shell);
  }
  const id = nextId++;
  let byId = listeners.get(event);
  if (!byId) listeners.set(event, (byId = new Map()));
  byId.set(id, handler as EventHandler<unknown>);
  try {
    await callShell("shell:event.listen", { event, id });
  } catch (e) {
    byId.delete(id);
    throw e;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    listeners.get(event)?.delete(id);
    callShell("shell:event.unlisten", { event, id }).catch(() => {});
  };
}

// Listens for as long as the caller is alive. A release that comes before the listen call has
// settled is kept and carried out as soon as it does, so a late listener never leaks.
export function listenScoped<T>(event: string, handler: EventHandler<T>): UnlistenFn {
  let released = false;
  let unlisten: UnlistenFn | undefined;
  listen(event, handler).then(
    (fn) => {
      if (released) fn();
      else unlisten = fn;
    },
    () => {},
  );
  return () => {
    released = true;
    unlisten?.();
    unlisten = undefined;
  };
}
