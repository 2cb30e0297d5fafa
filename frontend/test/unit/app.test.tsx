import { describe, expect, it, beforeEach, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { App, SETUP_RETRY_MIN_MS } from "../../src/main/App";
import { deferred, installShell, type Deferred } from "./support/fakeShell";
import { CRELL_A, GROUP, SPECS, tick, useFakeClock } from "./support/app";

function baseShell(extra: Parameters<typeof installShell>[0] = {}) {
  let n = 0;
  return installShell({
    load_crells: () => [],
    get_task_groups: () => [],
    get_system_specs: () => SPECS,
    is_setup_complete: () => true,
    capture_frame: () => ++n,
    stop_session: (a) => ({ ...CRELL_A, id: "new" + ++n, title: a.title ?? "Task — default" }),
    get_processing_status: () => false,
    ...extra,
  });
}

const toasts = () => screen.queryAllByRole("status").map((t) => t.textContent);

async function startApp(fake: ReturnType<typeof installShell>) {
  render(<App />);
  await tick();
  return fake;
}

async function startRecordingWith(name: string) {
  const field = screen.getByPlaceholderText("Task name — optional, auto-detected if blank");
  fireEvent.change(field, { target: { value: name } });
  fireEvent.keyDown(field, { key: "Enter" });
  await tick();
}

beforeEach(() => useFakeClock());

describe("start-up", () => {
  it("listens first, then asks the core in order, pings and checks for an update after 3 s", async () => {
    const fake = await startApp(baseShell());
    const names = fake.names();
    const order = ["shell:event.listen", "load_crells", "get_system_specs", "get_task_groups", "is_setup_complete", "send_ping"];
    const positions = order.map((c) => names.indexOf(c));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(fake.callsOf("shell:event.listen").map((c) => c.args.event).sort()).toEqual(["ollama_progress", "stop-recording-from-overlay"]);
    expect(fake.callsOf("shell:updater.check")).toHaveLength(0);
    await tick(3000);
    expect(fake.callsOf("shell:updater.check")).toHaveLength(1);
  });

  it("hears events and runs the update timer while the start-up calls are still unanswered", async () => {
    const gate = deferred<unknown[]>();
    const fake = baseShell({ load_crells: () => gate.promise });
    render(<App />);
    await tick();
    fake.emit("ollama_progress", { stage: "done", message: "installed", percent: 100 });
    fake.emit("stop-recording-from-overlay", null);
    await tick();
    expect(fake.callsOf("mark_setup_complete")).toHaveLength(1);
    expect(fake.callsOf("stop_session")).toHaveLength(1);
    await tick(3000);
    expect(fake.callsOf("shell:updater.check")).toHaveLength(1);
    expect(fake.callsOf("get_system_specs")).toHaveLength(0);
    gate.resolve([]);
    await tick();
    expect(fake.callsOf("is_setup_complete")).toHaveLength(1);
  });

  it("releases its listeners when the page goes, even those still being registered", async () => {
    const fake = baseShell();
    const gate = deferred<null>();
    fake.set("shell:event.listen", () => gate.promise);
    const { unmount } = render(<App />);
    await tick();
    unmount();
    gate.resolve(null);
    await tick();
    expect(fake.callsOf("shell:event.unlisten")).toHaveLength(2);
  });
});

describe("recording", () => {
  it("starts with the trimmed hint, shows the overlay twice and captures every 4 s from 4 s on", async () => {
    const fake = await startApp(baseShell());
    await startRecordingWith("  Invoices  ");
    expect(fake.callsOf("start_session")[0].args).toEqual({ taskHint: "Invoices" });
    expect(fake.callsOf("show_recorder_window")).toHaveLength(2);
    expect(screen.getByText("Recording in progress")).toBeTruthy();
    expect(screen.getByText("0 screenshots — work normally")).toBeTruthy();
    await tick(3999);
    expect(fake.callsOf("capture_frame")).toHaveLength(0);
    await tick(1);
    expect(fake.callsOf("capture_frame")).toHaveLength(1);
    expect(screen.getByText("1 screenshots — work normally")).toBeTruthy();
    await tick(8000);
    expect(fake.callsOf("capture_frame")).toHaveLength(3);
  });

  it("a blank name is sent as null", async () => {
    const fake = await startApp(baseShell());
    await startRecordingWith("   ");
    expect(fake.callsOf("start_session")[0].args).toEqual({ taskHint: null });
  });

  it("stops: hides the overlay twice, sends the field as title, hands the crell over once", async () => {
    const statuses = [true, false];
    const fake = await startApp(baseShell({ get_processing_status: () => statuses.shift() ?? false }));
    await startRecordingWith("Invoices");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick();
    const names = fake.names();
    const stopAt = names.indexOf("stop_session");
    expect(names.slice(stopAt - 2, stopAt)).toEqual(["hide_recorder_window", "hide_recorder_window"]);
    expect(fake.callsOf("stop_session")[0].args).toEqual({ title: "Invoices" });
    expect(screen.getByText("Building brain…")).toBeTruthy();
    expect((screen.getByPlaceholderText("Task name — optional, auto-detected if blank") as HTMLInputElement).value).toBe("");
    const groupsBefore = fake.callsOf("get_task_groups").length;
    await tick(1000);
    expect(toasts()).toEqual([]);
    await tick(1000);
    expect(toasts()).toEqual(["✓Recording saved — brain is learning×"]);
    expect(screen.queryByText("Building brain…")).toBeNull();
    expect(fake.callsOf("get_task_groups").length).toBeGreaterThan(groupsBefore);
    const polls = fake.callsOf("get_processing_status").length;
    await tick(61_000);
    expect(fake.callsOf("get_processing_status")).toHaveLength(polls);
    expect(screen.queryAllByText("Recording saved — brain is learning")).toHaveLength(0); // gone after 3 s
  });

  it("processing longer than 60 s: at the cut-off the crell is handed over and polling ends", async () => {
    const fake = await startApp(baseShell({ get_processing_status: () => true }));
    await startRecordingWith("");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick();
    await tick(59_999);
    expect(screen.getByText("Building brain…")).toBeTruthy();
    expect(toasts()).toEqual([]);
    await tick(1);
    expect(screen.queryByText("Building brain…")).toBeNull();
    expect(toasts()).toEqual(["✓Recording saved — brain is learning×"]);
    const polls = fake.callsOf("get_processing_status").length;
    expect(polls).toBeLessThanOrEqual(60);
    await tick(5000);
    expect(fake.callsOf("get_processing_status")).toHaveLength(polls);
  });

  it("an answer that arrives after the cut-off changes nothing", async () => {
    const pending: Deferred<boolean>[] = [];
    await startApp(
      baseShell({
        get_processing_status: () => {
          const d = deferred<boolean>();
          pending.push(d);
          return d.promise;
        },
      }),
    );
    await startRecordingWith("");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick();
    await tick(60_000);
    expect(toasts()).toHaveLength(1);
    for (const d of pending) d.resolve(false);
    await tick();
    expect(toasts()).toHaveLength(1);
  });

  it("two overlapping stops each hand over their own crell", async () => {
    let busy = true;
    const fake = await startApp(baseShell({ get_processing_status: () => busy }));
    await startRecordingWith("one");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick(2000);
    // The button is disabled while processing; Enter still starts.
    await startRecordingWith("two");
    expect(screen.getByText("Recording in progress")).toBeTruthy();
    fireEvent.click(screen.getByText("Stop recording"));
    await tick(2000);
    expect(fake.callsOf("stop_session").map((c) => c.args.title)).toEqual(["one", "two"]);
    expect(toasts()).toEqual([]);
    busy = false;
    await tick(1000);
    expect(toasts()).toEqual(["✓Recording saved — brain is learning×", "✓Recording saved — brain is learning×"]);
  });

  it("a failing overlay after a started session leaves the status and says why", async () => {
    const fake = await startApp(baseShell({ show_recorder_window: () => Promise.reject("no display") }));
    await startRecordingWith("x");
    expect(toasts()).toEqual(["✕Could not start: no display×"]);
    expect(screen.getByText("Your personal automation brain")).toBeTruthy();
    await tick(8000);
    expect(fake.callsOf("capture_frame")).toHaveLength(0);
  });

  it("a failing stop shows the error and returns to idle", async () => {
    await startApp(baseShell({ stop_session: () => Promise.reject("No active session") }));
    await startRecordingWith("x");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick();
    expect(toasts()).toEqual(["✕Error stopping: No active session×"]);
    expect(screen.getByText("Your personal automation brain")).toBeTruthy();
  });

  it("the overlay's event stops with a null title", async () => {
    const fake = await startApp(baseShell());
    await startRecordingWith("typed");
    fake.emit("stop-recording-from-overlay", null);
    await tick();
    expect(fake.callsOf("stop_session")[0].args).toEqual({ title: null });
  });

  it("a second press before the first start answered opens one session", async () => {
    const gate = deferred<null>();
    const fake = await startApp(baseShell({ start_session: () => gate.promise }));
    const field = screen.getByPlaceholderText("Task name — optional, auto-detected if blank");
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.keyDown(field, { key: "Enter" });
    gate.resolve(null);
    await tick();
    expect(fake.callsOf("start_session")).toHaveLength(1);
  });
});

describe("double presses", () => {
  it("a stop from the overlay while the main window's stop is in flight sends one stop", async () => {
    const gate = deferred<unknown>();
    const fake = await startApp(baseShell({ stop_session: () => gate.promise }));
    await startRecordingWith("typed");
    fireEvent.click(screen.getByText("Stop recording"));
    await tick();
    fake.emit("stop-recording-from-overlay", null);
    await tick();
    gate.resolve({ ...CRELL_A, id: "n1" });
    await tick(1000);
    expect(fake.callsOf("stop_session").map((c) => c.args.title)).toEqual(["typed"]);
    expect(fake.callsOf("hide_recorder_window")).toHaveLength(2);
    expect(toasts()).toEqual(["✓Recording saved — brain is learning×"]);
    // Once the first stop has answered, a later stop goes through again.
    await startRecordingWith("again");
    fake.set("stop_session", () => ({ ...CRELL_A, id: "n2" }));
    fake.emit("stop-recording-from-overlay", null);
    await tick();
    expect(fake.callsOf("stop_session")).toHaveLength(2);
  });

  it("a second set-up press while the flow is still asking for specs starts one flow", async () => {
    const specs = deferred<unknown>();
    let asked = 0;
    const fake = await startApp(
      baseShell({
        is_setup_complete: () => false,
        get_system_specs: () => (++asked === 1 ? Promise.reject("survey failed") : specs.promise),
      }),
    );
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    specs.resolve(SPECS);
    await tick();
    expect(fake.callsOf("install_ollama")).toHaveLength(1);
    expect(fake.callsOf("pull_ollama_model")).toHaveLength(2);
  });
});

describe("replay", () => {
  const running = (step: number) => ({ running: true, current_step: step, total_steps: 3, current_action: "Typing: hello", error: null });
  const over = { running: false, current_step: 3, total_steps: 3, current_action: "Done", error: null };

  async function openAndPlay() {
    fireEvent.click(screen.getByTestId("group-list").querySelector("button")!);
    fireEvent.click(screen.getByText("▶ Play this task"));
    await tick();
  }

  it("polls every second, shows the steps, clears 3 s after the end", async () => {
    const seq = [running(1), running(2), over];
    const fake = await startApp(baseShell({ get_task_groups: () => [GROUP], get_replay_status: () => seq.shift() ?? over }));
    await openAndPlay();
    expect(fake.callsOf("start_replay")[0].args).toEqual({ patternId: "p1", variables: {} });
    await tick(1000);
    expect(screen.getByText("Replaying…")).toBeTruthy();
    expect(screen.getByText("Step 1 of 3")).toBeTruthy();
    expect(screen.getByText("Typing: hello")).toBeTruthy();
    await tick(2000);
    expect(screen.getByText("Replay complete")).toBeTruthy();
    const polls = fake.callsOf("get_replay_status").length;
    await tick(2999);
    expect(screen.getByText("Replay complete")).toBeTruthy();
    await tick(1);
    expect(screen.queryByTestId("replay-banner")).toBeNull();
    expect(fake.callsOf("get_replay_status")).toHaveLength(polls);
  });

  it("an answer in flight when Stop is pressed never brings the banner back", async () => {
    const pending: Deferred<unknown>[] = [];
    const fake = await startApp(
      baseShell({
        get_task_groups: () => [GROUP],
        get_replay_status: () => {
          const d = deferred();
          pending.push(d);
          return d.promise;
        },
      }),
    );
    await openAndPlay();
    await tick(1000);
    pending.shift()!.resolve(running(1));
    await tick();
    expect(screen.getByText("Replaying…")).toBeTruthy();
    await tick(1000); // a second poll is now in flight
    fireEvent.click(screen.getByText("Stop"));
    await tick();
    expect(fake.callsOf("stop_replay")).toHaveLength(1);
    expect(screen.getByText("Stopping…")).toBeTruthy();
    const inFlight = pending.splice(0, pending.length - 1);
    for (const d of inFlight) d.resolve(running(2));
    await tick();
    expect(screen.queryByText("Replaying…")).toBeNull();
    pending.shift()!.resolve({ ...over, current_action: "Stopped by user", thread_alive: false });
    await tick(5000);
    expect(screen.queryByTestId("replay-banner")).toBeNull();
  });

  it("after Stop the banner stays until the replay thread has ended", async () => {
    const stopped = { running: false, current_step: 1, total_steps: 3, current_action: "Stopped by user", error: null };
    let answers: unknown[] = [];
    const fake = await startApp(
      baseShell({
        get_task_groups: () => [GROUP],
        get_replay_status: () => answers.shift() ?? { ...stopped, thread_alive: false },
      }),
    );
    await openAndPlay();
    answers = [{ ...running(1), thread_alive: true }];
    await tick(1000);
    expect(screen.getByText("Replaying…")).toBeTruthy();
    answers = [{ ...stopped, thread_alive: true }, { ...stopped, thread_alive: true }];
    fireEvent.click(screen.getByText("Stop"));
    await tick();
    expect(screen.getByText("Stopping…")).toBeTruthy();
    expect(screen.getByText("Stopped by user")).toBeTruthy();
    await tick(100);
    expect(screen.getByText("Stopping…")).toBeTruthy();
    await tick(100);
    expect(screen.queryByTestId("replay-banner")).toBeNull();
    const polls = fake.callsOf("get_replay_status").length;
    await tick(3000);
    expect(fake.callsOf("get_replay_status")).toHaveLength(polls);
  });

  it("a replay that ended waits for its thread before the 3 s clear", async () => {
    const seq = [running(1), { ...over, thread_alive: true }, { ...over, thread_alive: false }];
    const fake = await startApp(baseShell({ get_task_groups: () => [GROUP], get_replay_status: () => seq.shift() ?? over }));
    await openAndPlay();
    await tick(2000);
    expect(screen.getByText("Replay complete")).toBeTruthy();
    await tick(1000);
    const polls = fake.callsOf("get_replay_status").length;
    expect(polls).toBe(3);
    await tick(3000);
    expect(screen.queryByTestId("replay-banner")).toBeNull();
    expect(fake.callsOf("get_replay_status")).toHaveLength(polls);
  });

  it("a failed poll clears the banner at once", async () => {
    let fail = false;
    await startApp(
      baseShell({
        get_task_groups: () => [GROUP],
        get_replay_status: () => (fail ? Promise.reject("gone") : running(1)),
      }),
    );
    await openAndPlay();
    await tick(1000);
    expect(screen.getByText("Replaying…")).toBeTruthy();
    fail = true;
    await tick(1000);
    expect(screen.queryByTestId("replay-banner")).toBeNull();
  });

  it("a second play replaces the first poll, and the old 3 s clear cannot blank the new banner", async () => {
    let answer: unknown = over;
    const fake = await startApp(baseShell({ get_task_groups: () => [GROUP], get_replay_status: () => answer }));
    await openAndPlay();
    await tick(1000);
    expect(screen.getByText("Replay complete")).toBeTruthy();
    await tick(2000); // the first clear is due in 1 s
    answer = running(1);
    fireEvent.click(screen.getByText("▶ Play this task"));
    await tick();
    expect(fake.callsOf("start_replay")).toHaveLength(2);
    await tick(1000);
    expect(screen.getByText("Replaying…")).toBeTruthy();
    await tick(1500);
    expect(screen.getByText("Replaying…")).toBeTruthy();
  });

  it("a refused start shows the error toast", async () => {
    await startApp(baseShell({ get_task_groups: () => [GROUP], start_replay: () => Promise.reject("Pattern not found: p1") }));
    await openAndPlay();
    expect(toasts()).toEqual(["✕Replay failed: Pattern not found: p1×"]);
  });
});

describe("deleting a task", () => {
  async function openGroupScreen(fake: ReturnType<typeof installShell>) {
    await startApp(fake);
    fireEvent.click(screen.getByTestId("group-list").querySelector("button")!);
    fireEvent.click(screen.getByText("View details →"));
    await tick();
    expect(screen.getByTestId("group-screen")).toBeTruthy();
  }

  const deletes = (fake: ReturnType<typeof installShell>) =>
    fake.calls.filter((c) => c.cmd === "delete_pattern_group" || c.cmd === "delete_crell");

  it.each([
    [GROUP, "Delete this task and its 2 recordings permanently?"],
    [{ ...GROUP, crells: [CRELL_A] }, "Delete this task and its 1 recording permanently?"],
  ])("asks first, naming how many recordings go; a no deletes nothing", async (group, question) => {
    const fake = baseShell({ get_task_groups: () => [group], load_crells: () => group.crells });
    await openGroupScreen(fake);
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fireEvent.click(screen.getByText("Delete task"));
    await tick();
    expect(confirm.mock.calls).toEqual([[question]]);
    expect(deletes(fake)).toEqual([]);
    expect(toasts()).toEqual([]);
    expect(screen.getByTestId("group-screen")).toBeTruthy();
  });

  it("deletes the pattern group, then each crell in order, then says so", async () => {
    const fake = baseShell({ get_task_groups: () => [GROUP], load_crells: () => GROUP.crells });
    await openGroupScreen(fake);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(screen.getByText("Delete task"));
    await tick();
    expect(deletes(fake)).toEqual([
      { cmd: "delete_pattern_group", args: { taskType: "export", dominantApp: "Firefox" } },
      { cmd: "delete_crell", args: { id: "a1" } },
      { cmd: "delete_crell", args: { id: "a2" } },
    ]);
    expect(toasts()).toEqual(["✓Task deleted×"]);
    expect(screen.queryByTestId("group-screen")).toBeNull();
  });

  it("stops at the first failure and keeps the group screen", async () => {
    const fake = baseShell({ get_task_groups: () => [GROUP], delete_crell: (a) => (a.id === "a1" ? Promise.reject("busy") : null) });
    await openGroupScreen(fake);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(screen.getByText("Delete task"));
    await tick();
    expect(fake.callsOf("delete_crell").map((c) => c.args.id)).toEqual(["a1"]);
    expect(toasts()).toEqual(["✕Could not delete task×"]);
    expect(screen.getByTestId("group-screen")).toBeTruthy();
  });
});

describe("set-up flow", () => {
  it("installs, marks complete, pulls vision then brain model; the card goes 1.5 s after model_ready", async () => {
    let complete = false;
    const secondPull = deferred<null>();
    const fake = await startApp(
      baseShell({
        is_setup_complete: () => complete,
        mark_setup_complete: () => {
          complete = true;
          return null;
        },
        pull_ollama_model: (a) => (a.model === SPECS.recommended_model ? secondPull.promise : null),
      }),
    );
    const button = screen.getByText("⟳ Setting up AI first...") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("Set up AI brain first");
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    const flow = fake.names().filter((n) => ["install_ollama", "mark_setup_complete", "pull_ollama_model"].includes(n));
    expect(flow).toEqual(["install_ollama", "mark_setup_complete", "pull_ollama_model", "pull_ollama_model"]);
    expect(fake.callsOf("pull_ollama_model").map((c) => c.args.model)).toEqual(["moondream", "llama3.2:3b"]);
    fake.emit("ollama_progress", { stage: "model_ready", message: "moondream ready", percent: 100 });
    await tick();
    expect(screen.getByText("Setting up AI brain… 100%")).toBeTruthy();
    await tick(1499);
    expect(screen.queryByTestId("setup-card")).not.toBeNull();
    await tick(1);
    expect(screen.queryByTestId("setup-card")).toBeNull();
    expect(screen.getByText("+ New recording")).toBeTruthy();
  });

  it.each([
    ["Could not run ollama: program not found", "⚠️ Ollama not ready — click Try again"],
    ["error decoding response body", "⚠️ Download interrupted — click Try again"],
    ["disk full", "⚠️ Setup failed — click Try again"],
  ])("a failed install (%s) offers to try again", async (err, line) => {
    const fake = await startApp(baseShell({ is_setup_complete: () => false, install_ollama: () => Promise.reject(err) }));
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    expect(screen.getByText(line)).toBeTruthy();
    // The core's own text says what to do; the button offers what the line asks for.
    expect(screen.getByTestId("setup-error-detail").textContent).toBe(err);
    expect(screen.getByText("Try again")).toBeTruthy();
    expect(screen.queryByText("Set up AI brain — start download")).toBeNull();
    expect(screen.queryByText("~3GB download · Takes 10–15 min · One time only")).toBeNull();
    expect(fake.callsOf("pull_ollama_model")).toHaveLength(0);
  });

  const NO_PROGRAM =
    'Model server program not found: install Ollama for Linux so that the program "ollama" is on your PATH, then try again';

  it("Try again runs the flow again and shows that it is trying, even when it fails at once", async () => {
    const fake = await startApp(baseShell({ is_setup_complete: () => false, install_ollama: () => Promise.reject(NO_PROGRAM) }));
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    fireEvent.click(screen.getByText("Try again"));
    await tick();
    expect(fake.callsOf("install_ollama")).toHaveLength(2);
    expect(screen.getByText("Trying again…")).toBeTruthy();
    expect(screen.queryByText("Try again")).toBeNull();
    await tick(SETUP_RETRY_MIN_MS - 1);
    expect(screen.getByText("Trying again…")).toBeTruthy();
    await tick(1);
    expect(screen.getByText("⚠️ Ollama not ready — click Try again")).toBeTruthy();
    expect(screen.getByTestId("setup-error-detail").textContent).toBe(NO_PROGRAM);
    fireEvent.click(screen.getByText("Try again"));
    await tick();
    expect(fake.callsOf("install_ollama")).toHaveLength(3);
  });

  it("a Try again that works goes on to the pulls and hides the card", async () => {
    let installs = 0;
    const fake = await startApp(
      baseShell({ is_setup_complete: () => false, install_ollama: () => (++installs === 1 ? Promise.reject(NO_PROGRAM) : null) }),
    );
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    fireEvent.click(screen.getByText("Try again"));
    await tick();
    expect(fake.callsOf("pull_ollama_model").map((c) => c.args.model)).toEqual(["moondream", "llama3.2:3b"]);
    expect(screen.queryByTestId("setup-card")).toBeNull();
  });

  it("an empty frame while running before the first progress event", async () => {
    await startApp(baseShell({ is_setup_complete: () => false, install_ollama: () => new Promise(() => {}) }));
    fireEvent.click(screen.getByText("Set up AI brain — start download"));
    await tick();
    expect(screen.getByTestId("setup-card").textContent).toBe("");
  });

  it("a 'done' event marks the set-up complete", async () => {
    const fake = await startApp(baseShell());
    fake.emit("ollama_progress", { stage: "done", message: "installed", percent: 100 });
    await tick();
    expect(fake.callsOf("mark_setup_complete")).toHaveLength(1);
  });
});

describe("update check", () => {
  it("downloads a found update and says to restart Parvolin", async () => {
    const fake = await startApp(baseShell({ "shell:updater.check": () => ({ version: "0.2.0" }) }));
    await tick(2999);
    expect(fake.callsOf("shell:updater.check")).toHaveLength(0);
    await tick(1);
    expect(fake.callsOf("shell:updater.download")).toHaveLength(1);
    expect(toasts()).toEqual(["ℹ✓ Update v0.2.0 ready — restart Parvolin to apply×"]);
  });

  it.each([
    ["nothing found", { "shell:updater.check": () => null }],
    ["check fails", { "shell:updater.check": () => Promise.reject("offline") }],
    ["download fails", { "shell:updater.check": () => ({ version: "1" }), "shell:updater.download": () => Promise.reject("bad signature") }],
  ])("%s: silent", async (_label, handlers) => {
    await startApp(baseShell(handlers));
    await tick(3000);
    expect(toasts()).toEqual([]);
  });
});

describe("screens", () => {
  it("Settings while a group screen is open keeps the group screen until Back", async () => {
    await startApp(baseShell({ get_task_groups: () => [GROUP] }));
    fireEvent.click(screen.getByTestId("sidebar-tasks").querySelector("button")!);
    await tick();
    expect(screen.getByTestId("group-screen")).toBeTruthy();
    fireEvent.click(screen.getByText("Settings"));
    await tick();
    expect(screen.getByTestId("group-screen")).toBeTruthy();
    fireEvent.click(screen.getByText("← Back"));
    await tick();
    expect(screen.getByTestId("settings-screen")).toBeTruthy();
  });

  it("the group screen reads a real f32 0.9 as ready, and 0.5 with one crell asks for 4 more", async () => {
    const weak = { ...GROUP, task_type: "w", task_name: "Weak", confidence: 0.5, crells: [CRELL_A], pattern_id: "" };
    await startApp(baseShell({ get_task_groups: () => [GROUP, weak] }));
    const rows = screen.getByTestId("sidebar-tasks").querySelectorAll(":scope > div > button");
    fireEvent.click(rows[0]);
    await tick();
    expect(screen.getByText("Ready to automate")).toBeTruthy();
    expect(screen.getByText("90%")).toBeTruthy();
    fireEvent.click(rows[1]);
    await tick();
    expect(screen.getByText("Still learning — record 4 more times to improve")).toBeTruthy();
    expect(screen.getByText("w · Firefox · 1 recording")).toBeTruthy();
    expect((screen.getByText("▶ Play this task") as HTMLButtonElement).disabled).toBe(true);
  });

  it("the sidebar's Record new only shows the main screen", async () => {
    const fake = await startApp(baseShell({ get_task_groups: () => [GROUP] }));
    fireEvent.click(screen.getByTestId("sidebar-tasks").querySelector("button")!);
    await tick();
    fireEvent.click(screen.getByTestId("sidebar-tasks").querySelectorAll("button")[1]);
    await tick();
    expect(screen.getByTestId("main-screen")).toBeTruthy();
    expect(fake.callsOf("start_session")).toHaveLength(0);
  });
});
