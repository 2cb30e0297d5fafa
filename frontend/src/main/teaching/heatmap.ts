// The click heatmap painted under the drawings. Clicks are logged against a 1920x1080 screen.

export const REF_WIDTH = 1920;
export const REF_HEIGHT = 1080;
export const JOIN_DISTANCE = 40;

export interface HeatCluster {
  cx: number;
  cy: number;
  count: number;
}

export function clusterClicks(clicks: { x: number; y: number }[], w: number, h: number): HeatCluster[] {
  const clusters: HeatCluster[] = [];
  for (const c of clicks) {
    const x = (c.x * w) / REF_WIDTH;
    const y = (c.y * h) / REF_HEIGHT;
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

export function drawClickHeatmap(ctx: HeatCtx, clicks: { x: number; y: number }[], w: number, h: number): HeatCluster[] {
  const clusters = clusterClicks(clicks, w, h);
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
