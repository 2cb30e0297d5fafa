import { callShell } from "./bridge";

// A core command by name with camelCase argument keys; rejects with the core's error text.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> | ArrayBuffer | ArrayBufferView = {}): Promise<T> {
  return callShell(cmd, args) as Promise<T>;
}
