import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { overlayTheme, RecorderPill } from "../../src/recorder/RecorderPill";
import { installShell } from "./support/fakeShell";
import { useFakeClock } from "./support/app";

describe("overlay theme", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["junk", false, "light"],
    [null, true, "dark"],
  ])("stored %j, dark system %s: %s", (stored, dark, want) => {
    if (stored !== null) window.localStorage.setItem("pv-theme", stored);
    vi.stubGlobal("matchMedia", () => ({ matches: dark }));
    expect(overlayTheme()).toBe(want);
  });

  it("a storage failure gives light, unlike the main page", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.stubGlobal("matchMedia", () => ({ matches: true }));
    expect(overlayTheme()).toBe("light");
  });
});

describe("RecorderPill", () => {
  it("ticks every 500 ms from the start value", async () => {
    useFakeClock();
    vi.setSystemTime(100_000);
    installShell();
    render(<RecorderPill start={100_000 - 3_600_000} theme="dark" />);
    expect(screen.getByText("00:00")).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(screen.getByText("60:00")).toBeTruthy();
  });

  it("the stop button stops without dragging; a press elsewhere drags, and a failed drag is only logged", async () => {
    const fake = installShell({ "shell:window.start_dragging": () => Promise.reject("not allowed") });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<RecorderPill start={Date.now()} theme="light" />);
    const stop = document.getElementById("stop-btn")!;
    expect(stop.title).toBe("Stop recording");
    fireEvent.mouseDown(stop);
    fireEvent.click(stop);
    await vi.waitFor(() => expect(fake.callsOf("stop_recording_from_overlay")).toHaveLength(1));
    expect(fake.callsOf("shell:window.start_dragging")).toHaveLength(0);
    const pressed = fireEvent.mouseDown(screen.getByText("00:00"));
    expect(pressed).toBe(false); // default prevented
    await vi.waitFor(() => expect(log).toHaveBeenCalledWith("drag failed:", "not allowed"));
    expect(fake.callsOf("shell:window.start_dragging")).toHaveLength(1);
  });
});
