import { describe, expect, it } from "vitest";
import { arrowHead, drawOne, toCanvasPoint, type Ctx2D } from "../../src/main/teaching/draw";
import { clusterClicks, clusterRadius, DEFAULT_SCREEN, drawClickHeatmap, screenSizeOf } from "../../src/main/teaching/heatmap";
import { buildAnnotationsDocument, frameFile, withSaved } from "../../src/main/teaching/annotations";

// Records every call and property write, in order.
function recordingCtx() {
  const log: string[] = [];
  const target: Record<string, unknown> = {};
  const ctx = new Proxy(target, {
    get(_t, key: string) {
      if (key === "createRadialGradient") {
        return (...a: number[]) => {
          log.push(`gradient(${a.join(",")})`);
          return { addColorStop: (o: number, c: string) => log.push(`stop(${o},${c})`) };
        };
      }
      return (...a: unknown[]) => log.push(`${key}(${a.map((x) => (typeof x === "number" ? +x.toFixed(2) : x)).join(",")})`);
    },
    set(_t, key: string, value) {
      log.push(`${key}=${typeof value === "object" ? "gradient" : value}`);
      return true;
    },
  });
  return { ctx: ctx as unknown as Ctx2D & CanvasRenderingContext2D, log };
}

describe("drawing", () => {
  it("an arrow's head is a triangle of side 14 at ±0.4 rad", () => {
    const [tip, a, b] = arrowHead(0, 0, 100, 0);
    expect(tip).toEqual([100, 0]);
    expect(a[0]).toBeCloseTo(100 - 14 * Math.cos(0.4));
    expect(a[1]).toBeCloseTo(14 * Math.sin(0.4));
    expect(b[1]).toBeCloseTo(-14 * Math.sin(0.4));
  });

  it.each([
    ["pen", [1, 2], []],
    ["pen", [1, 2, 3, 4, 5, 6], ["beginPath()", "moveTo(1,2)", "lineTo(3,4)", "lineTo(5,6)", "stroke()"]],
    ["box", [10, 10, 30, 50], ["strokeRect(10,10,20,40)"]],
    ["box", [10, 10, 30], []],
    ["circle", [0, 0, 40, 20], ["beginPath()", "ellipse(20,10,20,10,0,0,6.28)", "stroke()"]],
    ["arrow", [0, 0, 100, 0], ["beginPath()", "moveTo(0,0)", "lineTo(100,0)", "stroke()", "beginPath()", "moveTo(100,0)"]],
    ["star", [0, 0, 1, 1], []],
  ])("%s %j", (type, points, want) => {
    const { ctx, log } = recordingCtx();
    drawOne(ctx, { type, points, color: "#ef4444" });
    expect(log.slice(0, 5)).toEqual(["strokeStyle=#ef4444", "fillStyle=#ef4444", "lineWidth=3", "lineCap=round", "lineJoin=round"]);
    expect(log.slice(5, 5 + want.length)).toEqual(want);
    if (want.length === 0) expect(log).toHaveLength(5);
  });

  it("maps the pointer into canvas pixels whatever size the canvas is shown at", () => {
    expect(toCanvasPoint(110, 70, { left: 10, top: 20, width: 640, height: 360 }, 1280, 720)).toEqual([200, 100]);
  });
});

describe("heatmap", () => {
  it("three clicks within 40 px make one hot cluster of radius 38", () => {
    const clicks = [
      { x: 300, y: 300 },
      { x: 310, y: 300 },
      { x: 300, y: 310 },
    ];
    const clusters = clusterClicks(clicks, 1920, 1080);
    expect(clusters).toHaveLength(1);
    expect(clusters[0].count).toBe(3);
    expect(clusterRadius(3)).toBe(38);
    expect(clusterRadius(5)).toBe(50);
    expect(clusterRadius(9)).toBe(50);
  });

  it("scales clicks from the 1920x1080 reference before clustering", () => {
    // 30 screen px apart is 20 canvas px on a 1280-wide frame.
    expect(clusterClicks([{ x: 100, y: 100 }, { x: 130, y: 100 }], 1280, 720)).toHaveLength(1);
    expect(clusterClicks([{ x: 100, y: 100 }, { x: 160, y: 100 }], 1280, 720)).toHaveLength(2);
  });

  it("scales clicks by the recording's own screen size", () => {
    // The bottom-right corner of a 2560x1440 screen is the bottom-right corner of the frame.
    expect(clusterClicks([{ x: 2400, y: 1400 }], 1280, 720, { width: 2560, height: 1440 })).toEqual([{ cx: 1200, cy: 700, count: 1 }]);
    // 60 screen px on a 3840-wide screen are 20 frame px: one cluster (two on a 1920-wide one).
    const pair = [{ x: 100, y: 100 }, { x: 160, y: 100 }];
    expect(clusterClicks(pair, 1280, 720, { width: 3840, height: 2160 })).toHaveLength(1);
    expect(clusterClicks(pair, 1280, 720)).toHaveLength(2);
  });

  it.each([
    [{ width: 2560, height: 1440 }, { width: 2560, height: 1440 }],
    [{ width: 1366, height: 768, extra: true }, { width: 1366, height: 768 }],
    [null, DEFAULT_SCREEN],
    [undefined, DEFAULT_SCREEN],
    ["2560x1440", DEFAULT_SCREEN],
    [{ width: 0, height: 1440 }, DEFAULT_SCREEN],
    [{ width: 2560 }, DEFAULT_SCREEN],
    [{ width: 2560.5, height: 1440 }, DEFAULT_SCREEN],
    [{ width: "2560", height: 1440 }, DEFAULT_SCREEN],
  ])("the screen size of %j is %j", (answer, want) => {
    expect(screenSizeOf(answer)).toEqual(want);
  });

  it("joins the first cluster made, and moves its centre to the midpoint", () => {
    const c = clusterClicks([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 30, y: 0 }], 1920, 1080);
    expect(c).toEqual([
      { cx: 15, cy: 0, count: 2 },
      { cx: 100, cy: 0, count: 1 },
    ]);
  });

  it("paints hot and cool clusters with their own colours and labels counts above one", () => {
    const { ctx, log } = recordingCtx();
    drawClickHeatmap(ctx, [{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 6, y: 0 }, { x: 900, y: 900 }], 1920, 1080);
    expect(log).toContain("stop(0,rgba(220,38,38,0.25))");
    expect(log).toContain("stop(0,rgba(220,38,38,0.55))");
    expect(log).toContain("fillStyle=rgba(220,38,38,0.85)");
    expect(log).toContain("stop(0,rgba(249,115,22,0.22))");
    expect(log).toContain("fillStyle=rgba(249,115,22,0.85)");
    expect(log.filter((l) => l.startsWith("fillText"))).toEqual(["fillText(3,4.25,0)"]);
    expect(log).toContain("font=bold 11px Inter, sans-serif");
    // outer disc radius 1.8 r for the hot cluster (r = 38)
    expect(log.some((l) => l.startsWith("gradient(") && l.endsWith(",68.4)"))).toBe(true);
  });
});

describe("annotations document", () => {
  const crell = { id: "c1", title: "Invoices", session_dir: "/d/s/20250305_143000", date: "x", screenshots_count: 5 };

  it("names frames from 1 with four digits", () => {
    expect(frameFile(0)).toBe("frame_0001.jpg");
    expect(frameFile(12344)).toBe("frame_12345.jpg");
  });

  it("has its keys in order, a frame saved again at the end, ISO time with milliseconds", () => {
    let list = withSaved([], 3, [{ type: "arrow", points: [1.5, 2, 3, 4.25], color: "#ef4444" }], "first");
    list = withSaved(list, 1, [], "one");
    list = withSaved(list, 3, [{ color: "#111111", points: [0.1, 0.2], type: "pen" }], "again");
    const text = buildAnnotationsDocument(crell, list, new Date(Date.UTC(2025, 2, 5, 14, 30, 0, 7)));
    const doc = JSON.parse(text);
    expect(Object.keys(doc)).toEqual(["crell_id", "crell_title", "session_dir", "annotations", "completed_at"]);
    expect(doc.annotations.map((a: { frame_index: number }) => a.frame_index)).toEqual([1, 3]);
    expect(Object.keys(doc.annotations[1])).toEqual(["frame_index", "frame_file", "drawings", "why"]);
    expect(Object.keys(doc.annotations[1].drawings[0])).toEqual(["type", "points", "color"]);
    expect(doc.annotations[1]).toEqual({
      frame_index: 3,
      frame_file: "frame_0004.jpg",
      drawings: [{ type: "pen", points: [0.1, 0.2], color: "#111111" }],
      why: "again",
    });
    expect(doc.completed_at).toBe("2025-03-05T14:30:00.007Z");
    expect(text.split("\n")[1]).toBe('  "crell_id": "c1",');
  });

  it("an empty list is written as []", () => {
    const text = buildAnnotationsDocument(crell, [], new Date(0));
    expect(text).toContain('"annotations": [],');
    expect(text.endsWith("}")).toBe(true);
  });
});
