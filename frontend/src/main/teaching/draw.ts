// Drawing the teaching view's marks on a 2D canvas.

export type Tool = "pen" | "arrow" | "box" | "circle";
export interface Drawing {
  type: Tool | string;
  points: number[];
  color: string;
}

export const LINE_WIDTH = 3;
export const ARROW_SIDE = 14;
export const ARROW_SPREAD = 0.4;

export type Ctx2D = Pick<
  CanvasRenderingContext2D,
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "stroke"
  | "fill"
  | "closePath"
  | "strokeRect"
  | "ellipse"
  | "strokeStyle"
  | "fillStyle"
  | "lineWidth"
  | "lineCap"
  | "lineJoin"
>;

export function applyStroke(ctx: Ctx2D, color: string): void {
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = LINE_WIDTH;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
}

// The three corners of an arrow's head at (x2, y2).
export function arrowHead(x1: number, y1: number, x2: number, y2: number): [number, number][] {
  const a = Math.atan2(y2 - y1, x2 - x1);
  return [
    [x2, y2],
    [x2 - ARROW_SIDE * Math.cos(a - ARROW_SPREAD), y2 - ARROW_SIDE * Math.sin(a - ARROW_SPREAD)],
    [x2 - ARROW_SIDE * Math.cos(a + ARROW_SPREAD), y2 - ARROW_SIDE * Math.sin(a + ARROW_SPREAD)],
  ];
}

export function drawOne(ctx: Ctx2D, d: Drawing): void {
  const p = d.points;
  applyStroke(ctx, d.color);
  switch (d.type) {
    case "pen": {
      if (p.length < 4) return;
      ctx.beginPath();
      ctx.moveTo(p[0], p[1]);
      for (let i = 2; i + 1 < p.length; i += 2) ctx.lineTo(p[i], p[i + 1]);
      ctx.stroke();
      return;
    }
    case "arrow": {
      if (p.length !== 4) return;
      const [x1, y1, x2, y2] = p;
      ctx.beginPath();
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      ctx.stroke();
      const [a, b, c] = arrowHead(x1, y1, x2, y2);
      ctx.beginPath();
      ctx.moveTo(a[0], a[1]);
      ctx.lineTo(b[0], b[1]);
      ctx.lineTo(c[0], c[1]);
      ctx.closePath();
      ctx.fill();
      return;
    }
    case "box": {
      if (p.length !== 4) return;
      ctx.strokeRect(p[0], p[1], p[2] - p[0], p[3] - p[1]);
      return;
    }
    case "circle": {
      if (p.length !== 4) return;
      ctx.beginPath();
      ctx.ellipse((p[0] + p[2]) / 2, (p[1] + p[3]) / 2, Math.abs(p[2] - p[0]) / 2, Math.abs(p[3] - p[1]) / 2, 0, 0, Math.PI * 2);
      ctx.stroke();
      return;
    }
    default:
      return;
  }
}

// A pointer position in the canvas's own pixels, whatever size it is shown at.
export function toCanvasPoint(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
  canvasWidth: number,
  canvasHeight: number,
): [number, number] {
  const x = rect.width > 0 ? ((clientX - rect.left) * canvasWidth) / rect.width : 0;
  const y = rect.height > 0 ? ((clientY - rect.top) * canvasHeight) / rect.height : 0;
  return [x, y];
}
