import { describe, expect, it } from "vitest";
import { datePart, dayPart, percent, plural } from "../../src/lib/format";
import { confidenceColor, confidenceStatus, improveAdvice, rowStatus } from "../../src/lib/thresholds";
import { setupErrorMessage } from "../../src/lib/setupError";
import { dotFrames } from "../../src/lib/dots";
import { elapsedSeconds, formatClock, parseStart } from "../../src/lib/clock";
import { displayText } from "../../src/lib/displayText";

describe("format", () => {
  it.each([
    [0, "0 recordings"],
    [1, "1 recording"],
    [2, "2 recordings"],
  ])("plural %i", (n, want) => expect(plural(n, "recording")).toBe(want));

  it.each([
    ["05 Mar 2025, 14:30", "05 Mar 2025", "05"],
    ["05 Mar 2025", "05 Mar 2025", "05"],
    ["", "", ""],
  ])("date parts of %j", (date, d, day) => {
    expect(datePart(date)).toBe(d);
    expect(dayPart(date)).toBe(day);
  });

  it.each([
    [0.8999999761581421, "90%"],
    [0.005, "1%"],
    [0, "0%"],
    [1, "100%"],
    [null, "0%"],
    [Number.NaN, "0%"],
  ])("percent(%s)", (c, want) => expect(percent(c)).toBe(want));
});

describe("thresholds compare in single precision", () => {
  // Real confidences are f32 values widened to double.
  const f32 = (x: number) => Math.fround(x);
  it.each([
    [0.9, "Ready to automate", "Ready to automate", "var(--success)"],
    [f32(0.9), "Ready to automate", "Ready to automate", "var(--success)"],
    [0.85, "Learning well", "Still learning", "var(--success)"],
    [0.79, "Learning well", "Still learning", "var(--warning)"],
    [f32(0.7), "Learning well", "Still learning", "var(--warning)"],
    [f32(0.6), "Still learning", "Still learning", "var(--warning)"],
    [0.5, "Still learning", "Needs more data", "var(--warning)"],
    [0.49, "Needs more data", "Needs more data", "var(--danger)"],
    [f32(0.8), "Learning well", "Still learning", "var(--success)"],
    [null, "Needs more data", "Needs more data", "var(--danger)"],
  ])("%s", (c, group, row, color) => {
    expect(confidenceStatus(c)).toBe(group);
    expect(rowStatus(c)).toBe(row);
    expect(confidenceColor(c)).toBe(color);
  });

  it("the widened values the core sends are the ones the thresholds are about", () => {
    expect(f32(0.9)).toBe(0.8999999761581421);
    expect(f32(0.7)).toBe(0.699999988079071);
  });

  it.each([
    [0.5, 1, " — record 4 more times to improve"],
    [0.5, 4, " — record 1 more time to improve"],
    [0.5, 9, " — record 1 more time to improve"],
    [0.9, 1, ""],
    [f32(0.9), 2, ""],
  ])("advice for %s with %i recordings", (c, n, want) => expect(improveAdvice(c, n)).toBe(want));
});

describe("setupErrorMessage", () => {
  it.each([
    ["Could not run ollama: program not found", "Ollama not ready — click Try again"],
    ["error decoding response body", "Download interrupted — click Try again"],
    ["program not found while decoding", "Ollama not ready — click Try again"],
    ["Missing argument model for command pull_ollama_model", "Setup failed — click Try again"],
    ["", "Setup failed — click Try again"],
  ])("%j", (err, want) => expect(setupErrorMessage(err)).toBe(want));
});

describe("dotFrames", () => {
  it.each([
    [45, [0, 2, 4, 6, 9, 11, 13, 15, 18, 20, 22, 24, 27, 29, 31, 33, 36, 38, 40, 42]],
    [7, [0, 1, 2, 3, 4, 5, 6]],
    [20, Array.from({ length: 20 }, (_, i) => i)],
    [1, [0]],
    [0, []],
  ])("%i frames", (n, want) => expect(dotFrames(n)).toEqual(want));
});

describe("overlay clock", () => {
  it.each([
    [0, "00:00"],
    [61, "01:01"],
    [3600, "60:00"],
    [99 * 60 + 59, "99:59"],
    [100 * 60 + 5, "100:05"],
  ])("%i s", (s, want) => expect(formatClock(s)).toBe(want));

  it.each([
    ["?start=1700000000000", 1700000000000],
    ["", 5],
    ["?start=", 5],
    ["?start=abc", 5],
    ["?start=12.5", 5],
    ["?other=1", 5],
  ])("start from %j", (search, want) => expect(parseStart(search, 5)).toBe(want));

  it("counts whole seconds and never below zero", () => {
    expect(elapsedSeconds(61_999, 0)).toBe(61);
    expect(elapsedSeconds(1000, 5000)).toBe(0);
  });
});

describe("displayText", () => {
  it("drops terminal sequences and control characters, keeps the rest", () => {
    expect(displayText("\u001b[32mpulling\u001b[0m 45%\r")).toBe("pulling 45%");
    expect(displayText("<b>not markup</b>")).toBe("<b>not markup</b>");
    expect(displayText(null)).toBe("");
  });
});
