import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { SettingsScreen } from "../../src/main/screens/SettingsScreen";
import { buildConnection } from "../../src/main/screens/providers";
import { installShell } from "./support/fakeShell";
import { SPECS, tick, useFakeClock } from "./support/app";

beforeEach(() => useFakeClock());

function shell(extra: Parameters<typeof installShell>[0] = {}) {
  return installShell({
    get_system_specs: () => SPECS,
    load_ai_connections: () => [],
    check_ollama: () => ({ running: false, models: [] }),
    ...extra,
  });
}

async function show(fake = shell()) {
  const onSetTheme = vi.fn();
  const view = render(<SettingsScreen theme="system" onSetTheme={onSetTheme} />);
  await tick();
  return { fake, onSetTheme, ...view };
}

describe("connect", () => {
  it.each([
    [{ provider: "openai", name: "", model: "", apiKey: " sk-1 " }, { name: "OpenAI", model: "gpt-4o", api_key: "sk-1" }],
    [{ provider: "custom", name: "", model: "", apiKey: "k" }, { name: "Custom", model: "model-name", api_key: "k" }],
    [{ provider: "groq", name: "  Mine ", model: " m ", apiKey: "" }, { name: "Mine", model: "m" }],
    [{ provider: "openai", name: "   ", model: "", apiKey: "k" }, null],
    [{ provider: "openai", name: "", model: "  ", apiKey: "k" }, null],
  ])("%j", (draft, want) => {
    const c = buildConnection(draft, "id1");
    if (want === null) expect(c).toBeNull();
    else {
      expect(c).toMatchObject({ id: "id1", provider: draft.provider, enabled: true, ...want });
      if (!("api_key" in want)) expect(c).not.toHaveProperty("api_key");
    }
  });

  it("OpenAI with a pasted key saves the whole list, closes the form and never writes the key into the page", async () => {
    const existing = { id: "x", name: "Old", provider: "groq", model: "m", api_key: "old-key", enabled: true };
    const { fake, container } = await show(shell({ load_ai_connections: () => [existing] }));
    fireEvent.click(screen.getByText("+ Add"));
    expect(screen.queryByPlaceholderText("Paste your API key here")).toBeNull();
    expect((screen.getByText("Connect") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByText("OpenAI"));
    const key = screen.getByPlaceholderText("Paste your API key here") as HTMLInputElement;
    expect(document.activeElement).toBe(key);
    fireEvent.change(key, { target: { value: "   " } });
    expect((screen.getByText("Connect") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(key, { target: { value: "sk-secret" } });
    expect(container.innerHTML).not.toContain("sk-secret");
    expect(screen.getByText("Get key →").getAttribute("rel")).toBe("noopener noreferrer");
    fireEvent.click(screen.getByText("Connect"));
    await tick();
    const saved = fake.callsOf("save_ai_connections")[0].args.connections as Record<string, unknown>[];
    expect(saved).toHaveLength(2);
    expect(saved[0]).toEqual(existing);
    expect(saved[1]).toMatchObject({ name: "OpenAI", provider: "openai", model: "gpt-4o", api_key: "sk-secret", enabled: true });
    expect(screen.queryByTestId("add-form")).toBeNull();
    expect(screen.getAllByTestId("connection-row")).toHaveLength(2);
    expect(screen.getByText("openai · gpt-4o · Cloud")).toBeTruthy();
  });

  it("Custom has no key page; Cancel keeps the typed key", async () => {
    await show();
    fireEvent.click(screen.getByText("+ Add"));
    fireEvent.click(screen.getByText("Custom"));
    expect(screen.queryByText("Get key →")).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("Paste your API key here"), { target: { value: "kept" } });
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.click(screen.getByText("+ Add"));
    expect((screen.getByPlaceholderText("Paste your API key here") as HTMLInputElement).value).toBe("kept");
    expect((screen.getByText("Connect") as HTMLButtonElement).disabled).toBe(false);
  });

  it("enable and remove change the list only once the save succeeded", async () => {
    let fail = true;
    const conn = { id: "x", name: "Mine", provider: "ollama", model: "llama", enabled: true };
    const { fake } = await show(shell({ load_ai_connections: () => [conn], save_ai_connections: () => (fail ? Promise.reject("disk") : null) }));
    expect(screen.getByText("ollama · llama · Local")).toBeTruthy();
    fireEvent.click(screen.getByText("Disable"));
    await tick();
    expect(screen.getByText("Disable")).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByText("Disable"));
    await tick();
    expect(fake.callsOf("save_ai_connections")[1].args.connections).toEqual([{ ...conn, enabled: false }]);
    expect(screen.getByText("Enable")).toBeTruthy();
    fireEvent.click(screen.getByText("Remove"));
    await tick();
    expect(fake.callsOf("save_ai_connections")[2].args.connections).toEqual([]);
    expect(screen.getByText("No other AI connected")).toBeTruthy();
  });
});

describe("AI brain", () => {
  it("one-click: install, then the recommended and the vision model; a failure shows the manual link and the offer", async () => {
    const { fake } = await show(shell({ pull_ollama_model: () => Promise.reject("network") }));
    fireEvent.click(screen.getByText("Set up AI brain — one click"));
    await tick();
    expect(fake.names().filter((n) => n === "install_ollama" || n === "pull_ollama_model")).toEqual(["install_ollama", "pull_ollama_model"]);
    expect(fake.callsOf("pull_ollama_model")[0].args).toEqual({ model: "llama3.2:3b" });
    expect(screen.getByText("Installation failed")).toBeTruthy();
    expect(screen.getByText("Installation failed — try manually at ollama.com")).toBeTruthy();
    expect(screen.getByTestId("setup-error-detail").textContent).toBe("network");
    expect(screen.getByText("Install manually at ollama.com →")).toBeTruthy();
    fireEvent.click(screen.getByText("Set up AI brain — one click"));
    await tick();
    expect(fake.callsOf("install_ollama")).toHaveLength(2);
  });

  it("shows progress while busy and hands back 2 s after 'done', checking again", async () => {
    const { fake } = await show(shell({ install_ollama: () => new Promise(() => {}) }));
    fireEvent.click(screen.getByText("Set up AI brain — one click"));
    await tick();
    expect(screen.getByText("Starting installation…")).toBeTruthy();
    fake.emit("ollama_progress", { stage: "done", message: "\u001b[1mInstalled\u001b[0m", percent: 100 });
    await tick();
    expect(screen.getByText("Installed")).toBeTruthy();
    const checks = fake.callsOf("check_ollama").length;
    await tick(2000);
    expect(screen.queryByTestId("setup-progress")).toBeNull();
    expect(fake.callsOf("check_ollama")).toHaveLength(checks + 1);
  });

  it("ready view lists models with advanced on, and + Add model pulls without waiting", async () => {
    const { fake } = await show(shell({ check_ollama: () => ({ running: true, models: ["moondream"] }) }));
    expect(screen.getByText("AI brain ready")).toBeTruthy();
    expect(screen.getByText("1 model installed · Local · Private")).toBeTruthy();
    fireEvent.click(screen.getByText("Advanced ↓"));
    expect(screen.getByText("moondream")).toBeTruthy();
    fireEvent.click(screen.getByText("+ Add model"));
    await tick();
    expect(fake.callsOf("pull_ollama_model")[0].args).toEqual({ model: "llama3.2:3b" });
    expect(screen.queryByTestId("setup-progress")).toBeNull();
  });

  it("a failed check counts as not running; leaving the screen releases the listener and timers", async () => {
    const { fake, unmount } = await show(shell({ check_ollama: () => Promise.reject("refused") }));
    expect(screen.getByText("Set up your AI brain")).toBeTruthy();
    fake.emit("ollama_progress", { stage: "model_ready", message: "", percent: 100 });
    unmount();
    await tick(5000);
    expect(fake.callsOf("shell:event.unlisten")).toHaveLength(1);
    expect(fake.callsOf("check_ollama")).toHaveLength(1);
  });

  it("About shows the context's version", async () => {
    await show();
    expect(screen.getByText("v0.1.1")).toBeTruthy();
  });
});
