// The click heatmap painted under the drawings. Clicks are logged in screen pixels; the frame is
// the screen scaled down, so clicks are scaled by the recording's own screen size.

export interface ScreenSize {
  width: number;
  height: number;
}

// What a recording without capture.json was taken at.
export const DEFAULT_SCREEN: ScreenSize = { width: 1920, height: 1080 };
export const JOIN_DISTANCE = 40;

// The answer of get_capture_size, or the default for null, an error or anything malformed.
export function screenSizeOf(answer: unknown): ScreenSize {
  if (answer === null || typeof answer !== "object") return DEFAULT_SCREEN;
  const { width, height } = answer as Record<string, unknown>;
  const ok = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v > 0;
  return ok(width) && ok(height) ? { width, height } : DEFAULT_SCREEN;
}

export interface HeatCluster {
  cx: number;
  cy: number;
  count: number;
}

export function clusterClicks(
  clicks: { x: number; y: number }[],
  w: number,
  h: number,
  screen: ScreenSize = DEFAULT_SCREEN,
): HeatCluster[] {
  const clusters: HeatCluster[] = [];
  for (const c of clicks) {
    const x = (c.x * w) / screen.width;
    const y = (c.y * h) / screen.height;
    const hit = clusters.find((k) => Math.hypot(k.cx - x, k.cy - y) < JOIN_DISTANCE);
    if (hit) {
      hit.count += 1;
      hit.cx = (hit.cx + x) / 2;
      hit.cy = (hit.cy + y) / 2;
    } else {
      clusters.push({ cx: x, cy: y, count: 1 });
    }
  }
  return clusters;
}

export function clusterRadius(count: number): number {
  return Math.min(20 + 6 * count, 50);
}

type HeatCtx = Pick<
  CanvasRenderingContext2D,
  "createRadialGradient" | "beginPath" | "arc" | "fill" | "fillText" | "fillStyle" | "font" | "textAlign" | "textBaseline"
>;

export function drawClickHeatmap(
  ctx: HeatCtx,
  clicks: { x: number; y: number }[],
  w: number,
  h: number,
  screen: ScreenSize = DEFAULT_SCREEN,
): HeatCluster[] {
  const clusters = clusterClicks(clicks, w, h, screen);
  for (const k of clusters) {
    const r = clusterRadius(k.count);
    const hot = k.count > 2;
    const disc = (radius: number, inner: string) => {
      const g = ctx.createRadialGradient(k.cx, k.cy, 0, k.cx, k.cy, radius);
      g.addColorStop(0, inner);
      g.addColorStop(1, "rgba(0,0,0,0)");
      ctx.fillStyle = g;
      ctx.beginPath();
      ctx.arc(k.cx, k.cy, radius, 0, Math.PI * 2);
      ctx.fill();
    };
    disc(1.8 * r, hot ? "rgba(220,38,38,0.25)" : "rgba(249,115,22,0.22)");
    disc(r, hot ? "rgba(220,38,38,0.55)" : "rgba(249,115,22,0.50)");
    ctx.fillStyle = hot ? "rgba(220,38,38,0.85)" : "rgba(249,115,22,0.85)";
    ctx.beginPath();
    ctx.arc(k.cx, k.cy, 4, 0, Math.PI * 2);
    ctx.fill();
    if (k.count > 1) {
      ctx.font = "bold 11px Inter, sans-serif";
      ctx.fillStyle = "rgba(255,255,255,0.9)";
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillText(String(k.count), k.cx, k.cy);
    }
  }
  return clusters;
}
