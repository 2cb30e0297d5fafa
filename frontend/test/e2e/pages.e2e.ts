import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startHarness, type Harness } from "./chromium";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  const blocked = h?.blocked.slice() ?? [];
  await h?.close();
  // Nothing may leave the machine.
  expect(blocked).toEqual([]);
});

const CRELLS = [
  { id: "a1", title: "Invoice export", date: "05 Mar 2025, 14:30", screenshots_count: 4, session_dir: "/d/s1" },
  { id: "a2", title: "Invoice export 2", date: "06 Mar 2025, 09:10", screenshots_count: 3, session_dir: "/d/s2" },
];
const GROUPS = [
  { confidence: 0.8999999761581421, crells: CRELLS, dominant_app: "Firefox", pattern_id: "p1", task_name: "Export invoices", task_type: "export" },
];
const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as { __calls: { cmd: string }[] }).__calls.filter((x) => x.cmd === c).length, cmd);
const cssVar = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

describe("main page", () => {
  it("shows its key texts and reports first contentful paint", async () => {
    const page = await h.open("/index.html", { setupComplete: false });
    await page.getByText("Set up your AI brain").waitFor();
    for (const text of [
      "Parvolin uses a local AI to understand your screen and automate tasks. Free · Private · Runs 100% on your PC · Works offline forever after.",
      "Set up AI brain — start download",
      "~3GB download · Takes 10–15 min · One time only",
      "Your personal automation brain",
      "⟳ Setting up AI first...",
      "No recordings yet",
      "Record your first task to get started",
      "New recording",
      "Private",
      "Workspace",
      "soon",
      "Settings",
      "Dark mode",
    ]) {
      expect(await page.getByText(text, { exact: true }).count(), text).toBeGreaterThan(0);
    }
    await page.context().close();
    // Timed without request interception, which would add a round trip to the test process per file.
    const fcpOf = (p: Page) => p.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? -1);
    const ctx = await h.newWatchedContext();
    const figures: number[] = [];
    for (let i = 0; i < 3; i++) {
      const p = await h.open("/index.html", { setupComplete: false }, ctx);
      await p.getByText("Set up your AI brain").waitFor();
      await expect.poll(() => fcpOf(p)).toBeGreaterThan(0);
      figures.push(await fcpOf(p));
      await p.close();
    }
    // The same measure for a page with the stylesheet and no script, as the machine's baseline.
    const base = await ctx.newPage();
    await base.goto(h.origin + "/__tokens.html");
    await expect.poll(() => fcpOf(base)).toBeGreaterThan(0);
    console.log(
      `first contentful paint of the main page: ${figures.map((f) => f.toFixed(0) + " ms").join(", ")} ` +
        `(first load, then two more); stylesheet-only page: ${(await fcpOf(base)).toFixed(0)} ms`,
    );
    await ctx.close();
  });

  it("records and stops through the core, and hands the crell over", async () => {
    const page = await h.open("/index.html", { processing: [true, false] });
    const field = page.getByPlaceholder("Task name — optional, auto-detected if blank");
    await field.fill("Invoices");
    await field.press("Enter");
    await page.getByText("Recording in progress").waitFor();
    expect(await calls(page, "show_recorder_window")).toBe(2);
    await page.getByText("Stop recording").click();
    await page.getByText("Recording saved — brain is learning").waitFor({ timeout: 5000 });
    const stop = await page.evaluate(() =>
      (window as unknown as { __calls: { cmd: string; args: unknown }[] }).__calls.find((c) => c.cmd === "stop_session"),
    );
    expect(stop?.args).toEqual({ title: "Invoices" });
    await page.context().close();
  });

  it("the group screens and settings show their texts", async () => {
    const page = await h.open("/index.html", { crells: CRELLS, groups: GROUPS });
    await page.getByTestId("group-list").getByText("Export invoices").click();
    for (const t of ["Ready to automate", "Recording 1", "05 Mar 2025", "4 frames", "▶ Play this task", "View details →", "2 recordings"]) {
      expect(await page.getByText(t, { exact: true }).count(), t).toBeGreaterThan(0);
    }
    await page.getByText("View details →").click();
    for (const t of ["← Back", "Brain confidence", "90%", "Recordings", "Delete task", "export · Firefox · 2 recordings"]) {
      expect(await page.getByText(t, { exact: true }).count(), t).toBeGreaterThan(0);
    }
    await page.getByText("← Back").click();
    await page.getByTestId("sidebar").getByText("Settings").click();
    for (const t of [
      "Appearance",
      "Light, dark, or follow system",
      "Free · Private · Runs 100% on your PC · No internet needed after setup",
      "Set up AI brain — one click",
      "Other AI connections",
      "No other AI connected",
      "capture · learn · repeat",
      "v0.1.1",
      "Recordings and patterns stay on your PC — always",
      "We only count installs — no personal data ever",
    ]) {
      expect(await page.getByText(t, { exact: true }).count(), t).toBeGreaterThan(0);
    }
    await page.context().close();
  });
});

describe("asking and retrying", () => {
  it("Delete task asks first, naming how many recordings go", async () => {
    const page = await h.open("/index.html", { crells: CRELLS, groups: GROUPS });
    await page.getByTestId("group-list").getByText("Export invoices").click();
    await page.getByText("View details →").click();
    const answers = [false, true];
    const seen: string[] = [];
    page.on("dialog", (d) => {
      seen.push(d.message());
      void (answers.shift() ? d.accept() : d.dismiss());
    });
    await page.getByText("Delete task").click();
    expect(await page.getByTestId("group-screen").count()).toBe(1);
    expect(await calls(page, "delete_pattern_group")).toBe(0);
    await page.getByText("Delete task").click();
    await page.getByText("Task deleted").waitFor();
    expect(seen).toEqual(["Delete this task and its 2 recordings permanently?", "Delete this task and its 2 recordings permanently?"]);
    expect(await calls(page, "delete_crell")).toBe(2);
    await page.context().close();
  });

  it("without a model server program the card shows the core's text, and Try again asks again", async () => {
    const text = 'Model server program not found: install Ollama for Linux so that the program "ollama" is on your PATH, then try again';
    const page = await h.open("/index.html", { setupComplete: false, fail: { install_ollama: text } });
    await page.getByText("Set up AI brain — start download").click();
    await page.getByText("⚠️ Ollama not ready — click Try again").waitFor();
    expect(await page.getByTestId("setup-error-detail").textContent()).toBe(text);
    expect(await page.getByText("~3GB download · Takes 10–15 min · One time only").count()).toBe(0);
    await page.getByRole("button", { name: "Try again", exact: true }).click();
    await page.getByText("Trying again…").waitFor();
    await page.getByRole("button", { name: "Try again", exact: true }).waitFor();
    expect(await calls(page, "install_ollama")).toBe(2);
    await page.context().close();
  });
});

describe("stylesheet", () => {
  async function cssOnly(colorScheme: "light" | "dark", reducedMotion: "reduce" | "no-preference" = "no-preference") {
    const ctx = await h.newContext({ colorScheme, reducedMotion });
    const page = await ctx.newPage();
    await page.goto(h.origin + "/__tokens.html");
    return page;
  }

  it.each([
    ["light", null, "#f6f5f4", "#1a1917", "#0075de"],
    ["dark", null, "#191919", "#e8e8e6", "#4ba3f5"],
    ["dark", "light", "#f6f5f4", "#1a1917", "#0075de"],
    ["light", "dark", "#191919", "#e8e8e6", "#4ba3f5"],
  ] as const)("system %s with data-theme %s", async (scheme, attr, canvas, ink, primary) => {
    const page = await cssOnly(scheme);
    if (attr) await page.evaluate((a) => document.documentElement.setAttribute("data-theme", a), attr);
    expect(await cssVar(page, "--canvas")).toBe(canvas);
    expect(await cssVar(page, "--ink")).toBe(ink);
    expect(await cssVar(page, "--primary")).toBe(primary);
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const hex = (c: string) => "#" + c.match(/\d+/g)!.slice(0, 3).map((n) => Number(n).toString(16).padStart(2, "0")).join("");
    expect(hex(bg)).toBe(canvas);
    await page.context().close();
  });

  it("reduced motion cuts animations and transitions to .01ms; disabled buttons fade", async () => {
    const page = await cssOnly("light", "reduce");
    const m = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById("m")!);
      const b = getComputedStyle(document.getElementById("b")!);
      return { anim: s.animationDuration, trans: s.transitionDuration, opacity: b.opacity, cursor: b.cursor };
    });
    expect(parseFloat(m.anim)).toBeCloseTo(0.00001, 8);
    expect(parseFloat(m.trans)).toBeCloseTo(0.00001, 8);
    expect(m.opacity).toBe("0.45");
    expect(m.cursor).toBe("not-allowed");
    const box = (await page.locator("#p").boundingBox())!;
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    // Even a .01ms transition lands only at the next style update: wait for it, with a bound.
    await expect
      .poll(() => page.locator("#p").evaluate((b) => getComputedStyle(b).transform), { timeout: 5000 })
      .toBe("matrix(0.97, 0, 0, 0.97, 0, 0)");
    await page.mouse.up();
    await page.context().close();
    const normal = await cssOnly("light");
    expect(await normal.evaluate(() => getComputedStyle(document.getElementById("m")!).animationDuration)).toBe("1.2s");
    await normal.context().close();
  });
});

describe("theme", () => {
  it("persists across a reload and reaches the overlay", async () => {
    const ctx = await h.newContext({ colorScheme: "light" });
    const page = await h.open("/index.html", {}, ctx);
    await page.getByText("Dark mode").click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect(await page.evaluate(() => localStorage.getItem("pv-theme"))).toBe("dark");
    await page.reload();
    await page.getByText("Light mode").waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect(await cssVar(page, "--canvas")).toBe("#191919");
    const rec = await h.open("/recorder.html", {}, ctx);
    const pillBg = await rec.locator("#stop-btn").evaluate((b) => getComputedStyle(b.parentElement!).backgroundColor);
    expect(pillBg).toBe("rgba(30, 30, 30, 0.95)");
    await ctx.close();
  });
});

describe("overlay", () => {
  it("counts from the start value, stops on the button and drags from anywhere else", async () => {
    const ctx = await h.newContext({ colorScheme: "light" });
    const now = Date.UTC(2025, 2, 5, 14, 30);
    const rec = await h.open(`/recorder.html?start=${now - 61_000}`, {}, ctx, async (p) => {
      await p.clock.install({ time: now - 1000 });
      await p.clock.pauseAt(now);
    });
    expect(await rec.title()).toBe("Parvolin Recorder");
    await rec.getByTestId("clock").waitFor();
    expect(await rec.getByTestId("clock").textContent()).toBe("00:00");
    await rec.clock.runFor(500);
    expect(await rec.getByTestId("clock").textContent()).toBe("01:01");
    const pillBg = await rec.locator("#stop-btn").evaluate((b) => getComputedStyle(b.parentElement!).backgroundColor);
    expect(pillBg).toBe("rgba(255, 255, 255, 0.95)");
    expect(await rec.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgba(0, 0, 0, 0)");
    await rec.locator("#stop-btn").click();
    expect(await calls(rec, "stop_recording_from_overlay")).toBe(1);
    expect(await calls(rec, "shell:window.start_dragging")).toBe(0);
    await rec.getByTestId("clock").dispatchEvent("mousedown");
    expect(await calls(rec, "shell:window.start_dragging")).toBe(1);
    await ctx.close();
  });

  it("without a start value it counts from load", async () => {
    const rec = await h.open("/recorder.html", {}, undefined, async (p) => {
      await p.clock.install({ time: Date.UTC(2025, 0, 1) - 1000 });
      await p.clock.pauseAt(Date.UTC(2025, 0, 1));
    });
    await rec.getByTestId("clock").waitFor();
    await rec.clock.runFor(3000);
    expect(await rec.getByTestId("clock").textContent()).toBe("00:03");
    await rec.context().close();
  });
});

describe("teaching view", () => {
  async function openTeaching(fake: Record<string, unknown> = {}) {
    const page = await h.open("/index.html", { crells: CRELLS, groups: GROUPS, ...fake });
    await page.getByTestId("group-list").getByText("Export invoices").click();
    await page.getByRole("button", { name: "View", exact: true }).first().click();
    const canvas = page.getByTestId("teaching-canvas");
    await canvas.waitFor();
    await expect.poll(() => canvas.evaluate((c: HTMLCanvasElement) => c.width)).toBe(1280);
    return { page, canvas };
  }
  const pixel = (canvas: ReturnType<Page["getByTestId"]>, x: number, y: number) =>
    canvas.evaluate((c: HTMLCanvasElement, [px, py]) => Array.from(c.getContext("2d")!.getImageData(px, py, 1, 1).data), [x, y]);

  it("an arrow drawn with the mouse colours its pixels and opens Why?", async () => {
    const { page, canvas } = await openTeaching({ events: {} });
    for (const t of ["← Back", "Invoice export", "1 / 4", "Finish teaching", "Pen", "Arrow", "Box", "Circle", "Heatmap", "Undo", "Clear", "← Prev", "Delete", "Next →"]) {
      expect(await page.getByTestId("teaching-panel").getByText(t, { exact: true }).count(), t).toBeGreaterThan(0);
    }
    await page.getByRole("button", { name: "Arrow", exact: true }).click();
    const box = (await canvas.boundingBox())!;
    const scale = box.width / 1280;
    const at = (x: number, y: number) => [box.x + x * scale, box.y + y * scale] as const;
    await page.mouse.move(...at(200, 300));
    await page.mouse.down();
    await page.mouse.move(...at(400, 300), { steps: 5 });
    await page.mouse.up();
    await page.getByPlaceholder('e.g. "Clicked Export to save as PDF"').waitFor();
    await expect.poll(async () => (await pixel(canvas, 300, 300)).slice(0, 3)).toSatisfy(([r, g, b]: number[]) => r > 180 && g < 120 && b < 120);
    // the head fills the triangle just behind the tip
    const [r, g] = await pixel(canvas, Math.round(400 - 8), 300);
    expect(r).toBeGreaterThan(180);
    expect(g).toBeLessThan(120);
    expect((await pixel(canvas, 300, 340)).slice(0, 3)).toEqual([255, 255, 255]);
    await page.context().close();
  });

  it("paints the click heatmap and takes it away when switched off", async () => {
    const clicks = [0, 1, 2].map((i) => ({ type: "Click", x: 960 + i * 5, y: 540, button: "left", label: null, ts: i }));
    const { page, canvas } = await openTeaching({ events: { 0: clicks } });
    await page.getByText("Heatmap (3)").waitFor();
    await expect.poll(async () => (await pixel(canvas, 642, 380))[1]).toBeLessThan(200);
    await page.getByText("Heatmap (3)").click();
    await expect.poll(async () => (await pixel(canvas, 642, 380)).slice(0, 3)).toEqual([255, 255, 255]);
    await page.context().close();
  });

  it("places the heatmap by the recording's screen size", async () => {
    // Bottom right of a 2560x1440 screen: on the frame at (1200, 700); at a fixed 1920x1080 it
    // would fall off the canvas.
    const clicks = [0, 1, 2].map((i) => ({ type: "Click", x: 2400 + i * 5, y: 1400, button: "left", label: null, ts: i }));
    const { page, canvas } = await openTeaching({ events: { 0: clicks }, captureSize: { width: 2560, height: 1440 } });
    await page.getByText("Heatmap (3)").waitFor();
    await expect.poll(async () => (await pixel(canvas, 1202, 700))[1]).toBeLessThan(200);
    expect((await pixel(canvas, 642, 380)).slice(0, 3)).toEqual([255, 255, 255]);
    await page.context().close();
  });

  it("Delete asks first; a drag released on the backdrop keeps the view", async () => {
    const { page, canvas } = await openTeaching();
    const box = (await canvas.boundingBox())!;
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 4 });
    await page.mouse.up();
    expect(await page.getByTestId("teaching-panel").count()).toBe(1);
    const answers = [false, true];
    const seen: string[] = [];
    page.on("dialog", (d) => {
      seen.push(d.message());
      void (answers.shift() ? d.accept() : d.dismiss());
    });
    await page.getByText("Delete", { exact: true }).click();
    expect(await page.getByTestId("teaching-panel").count()).toBe(1);
    await page.getByText("Delete", { exact: true }).click();
    await page.getByTestId("teaching-panel").waitFor({ state: "detached" });
    expect(seen).toEqual(["Delete this crell permanently?", "Delete this crell permanently?"]);
    expect(await calls(page, "delete_crell")).toBe(1);
    // a plain click on the backdrop closes
    await page.getByRole("button", { name: "View", exact: true }).first().click();
    await page.getByTestId("teaching-panel").waitFor();
    await page.mouse.click(5, 5);
    await page.getByTestId("teaching-panel").waitFor({ state: "detached" });
    await page.context().close();
  });
});
