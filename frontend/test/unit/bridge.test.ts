import { describe, expect, it, vi } from "vitest";
import { callShell, parseReply, SHELL_UNAVAILABLE } from "../../src/native/bridge";
import { invoke } from "../../src/native/invoke";
import { listen, listenScoped } from "../../src/native/event";
import { deferred, installShell } from "./support/fakeShell";

describe("parseReply", () => {
  it.each([
    ['{"ok":5}', { value: 5 }],
    ['{"ok":null}', { value: null }],
    ['{"ok":{"a":[1,2]}}', { value: { a: [1, 2] } }],
    ['{"err":"No active session"}', { error: "No active session" }],
    ['{"err":{"code":1}}', { error: '{"code":1}' }],
    ["not json", { error: "invalid reply from native shell" }],
    ["[1]", { error: "invalid reply from native shell" }],
    ["null", { error: "invalid reply from native shell" }],
    [42, { error: "invalid reply from native shell" }],
  ])("%s", (text, want) => {
    if ("value" in want) expect(parseReply(text)).toEqual(want.value);
    else {
      let thrown: unknown;
      try {
        parseReply(text);
      } catch (e) {
        thrown = e;
      }
      // Rejections are plain strings so toasts can show them as they are.
      expect(thrown).toBe(want.error);
    }
  });
});

describe("callShell", () => {
  it("rejects with a plain string when no shell is injected", async () => {
    await expect(invoke("load_crells")).rejects.toBe(SHELL_UNAVAILABLE);
  });

  it("turns a rejected native invoke into its message text", async () => {
    window.__PV_SHELL__ = {
      invoke: () => Promise.reject(new Error("channel closed")),
      onEvent() {},
      _emit() {},
    };
    await expect(callShell("x")).rejects.toBe("channel closed");
  });

  it("passes args through untouched, bytes included", async () => {
    const seen: unknown[] = [];
    window.__PV_SHELL__ = {
      invoke: async (_cmd, args) => {
        seen.push(args);
        return '{"ok":null}';
      },
      onEvent() {},
      _emit() {},
    };
    const bytes = new Uint8Array([1, 2, 3]);
    await invoke("start_session", { taskHint: null });
    await invoke("x", bytes);
    expect(seen[0]).toEqual({ taskHint: null });
    expect(seen[1]).toBe(bytes);
  });

  it("finds a shell injected after the module loaded", async () => {
    await expect(invoke("a")).rejects.toBe(SHELL_UNAVAILABLE);
    installShell({ a: () => 7 });
    await expect(invoke("a")).resolves.toBe(7);
  });
});

describe("events", () => {
  it("registers with the shell, delivers by name and releases once", async () => {
    const fake = installShell();
    const got: unknown[] = [];
    const un = await listen<{ stage: string }>("ollama_progress", (e) => got.push(e.payload));
    const listenCall = fake.callsOf("shell:event.listen")[0];
    expect(listenCall.args).toMatchObject({ event: "ollama_progress" });
    fake.emit("stop-recording-from-overlay", null);
    fake.emit("ollama_progress", { stage: "done" });
    expect(got).toEqual([{ stage: "done" }]);
    un();
    un();
    fake.emit("ollama_progress", { stage: "again" });
    expect(got).toHaveLength(1);
    expect(fake.callsOf("shell:event.unlisten")).toEqual([{ cmd: "shell:event.unlisten", args: listenCall.args }]);
  });

  it("a listener released before the shell answered is released when the answer comes", async () => {
    const fake = installShell();
    const gate = deferred<null>();
    fake.set("shell:event.listen", () => gate.promise);
    const handler = vi.fn();
    const release = listenScoped("ollama_progress", handler);
    release();
    gate.resolve(null);
    await vi.waitFor(() => expect(fake.callsOf("shell:event.unlisten")).toHaveLength(1));
    fake.emit("ollama_progress", { stage: "x" });
    expect(handler).not.toHaveBeenCalled();
  });

  it("a refused listen leaves no handler behind", async () => {
    const fake = installShell({ "shell:event.listen": () => Promise.reject("not allowed") });
    const handler = vi.fn();
    await expect(listen("ollama_progress", handler)).rejects.toBe("not allowed");
    fake.emit("ollama_progress", {});
    expect(handler).not.toHaveBeenCalled();
  });
});
