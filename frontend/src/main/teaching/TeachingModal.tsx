import { useCallback, useEffect, useRef, useState, type CSSProperties, type MouseEvent } from "react";
import { invoke } from "../../native/invoke";
import type { Crell, InputEvent } from "../../native/types";
import { dotFrames } from "../../lib/dots";
import { applyStroke, drawOne, toCanvasPoint, type Drawing, type Tool } from "./draw";
import { DEFAULT_SCREEN, drawClickHeatmap, screenSizeOf, type ScreenSize } from "./heatmap";
import { buildAnnotationsDocument, readStoredAnnotations, withSaved, type FrameAnnotation, type StoredAnnotations } from "./annotations";

export const REPLACE_UNREADABLE_QUESTION =
  "The teaching saved earlier for this recording could not be read. Replace it with this teaching?";

export const COLORS = ["#ef4444", "#f97316", "#22c55e", "#3b82f6", "#111111"];
const TOOLS: { id: Tool; label: string }[] = [
  { id: "pen", label: "Pen" },
  { id: "arrow", label: "Arrow" },
  { id: "box", label: "Box" },
  { id: "circle", label: "Circle" },
];

export interface TeachingModalProps {
  crell: Crell;
  onClose: () => void;
  onDelete: (id: string) => void;
  onToast: (message: string, type: "success" | "error") => void;
}

// Stable, so it runs once when the field appears rather than on every render.
const focusWhenShown = (el: HTMLInputElement | null) => el?.focus();

interface Stroke {
  start: [number, number];
  points: number[];
  snapshot: ImageData | null;
}

const toolButton = (active: boolean): CSSProperties => ({
  padding: "4px 10px",
  borderRadius: 6,
  fontSize: 12,
  cursor: "pointer",
  color: "var(--ink-secondary)",
  background: active ? "var(--surface-active)" : "transparent",
  fontWeight: active ? 500 : 400,
});
const navButton = (disabled: boolean): CSSProperties => ({
  padding: "6px 10px",
  borderRadius: 6,
  fontSize: 13,
  background: "transparent",
  color: "var(--ink-secondary)",
  cursor: disabled ? "not-allowed" : "pointer",
  opacity: disabled ? 0.3 : 1,
});

export function TeachingModal({ crell, onClose, onDelete, onToast }: TeachingModalProps) {
  const count = Math.max(0, Math.floor(crell.screenshots_count || 0));
  const [index, setIndex] = useState(0);
  const [image, setImage] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [tool, setTool] = useState<Tool>("pen");
  const [color, setColor] = useState(COLORS[0]);
  const [drawings, setDrawings] = useState<Drawing[]>([]);
  const [annotations, setAnnotations] = useState<FrameAnnotation[]>([]);
  const [why, setWhy] = useState("");
  const [whyOpen, setWhyOpen] = useState(false);
  const [heatmapOn, setHeatmapOn] = useState(true);
  const [clicks, setClicks] = useState<{ x: number; y: number }[]>([]);
  const [description, setDescription] = useState("");
  const [descriptionOpen, setDescriptionOpen] = useState(false);
  const [screenSize, setScreenSize] = useState<ScreenSize>(DEFAULT_SCREEN);
  // A stored document that could not be taken back is only replaced when the user says so.
  const [storedUnreadable, setStoredUnreadable] = useState(false);

  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const stroke = useRef<Stroke | null>(null);
  const loadToken = useRef(0);
  const mounted = useRef(true);
  const annotationsRef = useRef(annotations);
  annotationsRef.current = annotations;
  const backdropPress = useRef(false);
  const storedUnreadableRef = useRef(false);
  const opening = useRef<Promise<void> | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // What the recording already holds: the earlier teaching and the screen size of its clicks.
  // Asked once, and awaited by every frame load, so frame 0 shows with its taught drawings.
  const openRecording = useCallback((): Promise<void> => {
    if (opening.current) return opening.current;
    const sessionDir = crell.session_dir;
    opening.current = Promise.all([
      invoke<string | null>("load_annotations", { sessionDir }).then(readStoredAnnotations, (e): StoredAnnotations => {
        console.error("Failed to load annotations:", e);
        return { kind: "unreadable" };
      }),
      invoke("get_capture_size", { sessionDir }).then(screenSizeOf, () => DEFAULT_SCREEN),
    ]).then(([stored, size]) => {
      if (!mounted.current) return;
      if (stored.kind === "read") {
        annotationsRef.current = stored.annotations;
        setAnnotations(stored.annotations);
      }
      storedUnreadableRef.current = stored.kind === "unreadable";
      setStoredUnreadable(storedUnreadableRef.current);
      setScreenSize(size);
    });
    return opening.current;
  }, [crell.session_dir]);

  // Only the newest load may change the view, and only when all three reads came back, so the
  // index, the picture and the drawings always belong to one frame.
  const loadFrame = useCallback(
    async (i: number) => {
      const token = ++loadToken.current;
      setLoading(true);
      setImage(null);
      setWhyOpen(false);
      stroke.current = null;
      const sessionDir = crell.session_dir;
      try {
        const [, frame, events, desc] = await Promise.all([
          openRecording(),
          invoke<string>("get_frame", { sessionDir, frameIndex: i }),
          invoke<InputEvent[]>("get_events_for_frame", { sessionDir, frameIndex: i, totalFrames: count }),
          invoke<string>("get_frame_description", { sessionDir, frameIndex: i }),
        ]);
        if (!mounted.current || token !== loadToken.current) return;
        const saved = annotationsRef.current.find((a) => a.frame_index === i);
        setDrawings(saved ? saved.drawings.map((d) => ({ ...d, points: [...d.points] })) : []);
        setWhy(saved ? saved.why : "");
        setClicks(
          (Array.isArray(events) ? events : [])
            .filter((e) => e && e.type === "Click" && typeof e.x === "number" && typeof e.y === "number")
            .map((e) => ({ x: e.x as number, y: e.y as number })),
        );
        setDescription(typeof desc === "string" ? desc : "");
        setImage(typeof frame === "string" && frame.startsWith("data:image/") ? frame : null);
        setIndex(i);
      } catch (e) {
        if (token === loadToken.current) console.error("Failed to load frame:", e);
      } finally {
        if (mounted.current && token === loadToken.current) setLoading(false);
      }
    },
    [crell.session_dir, count, openRecording],
  );

  useEffect(() => {
    void loadFrame(0);
  }, [loadFrame]);

  // Redraw from scratch whenever what is shown changes, once the picture has decoded.
  useEffect(() => {
    if (!image) return;
    let cancelled = false;
    const img = new Image();
    img.src = image;
    const paint = () => {
      const canvas = canvasRef.current;
      if (cancelled || !canvas) return;
      const ctx = canvas.getContext("2d");
      if (!ctx) return;
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      ctx.drawImage(img, 0, 0);
      if (heatmapOn && clicks.length > 0) drawClickHeatmap(ctx, clicks, canvas.width, canvas.height, screenSize);
      for (const d of drawings) drawOne(ctx, d);
    };
    const decoded = typeof img.decode === "function" ? img.decode() : new Promise<void>((res) => (img.onload = () => res()));
    decoded.then(paint, () => {
      if (!cancelled) console.error("Failed to decode frame");
    });
    return () => {
      cancelled = true;
    };
  }, [image, drawings, heatmapOn, clicks, screenSize]);

  const pointOf = (e: MouseEvent<HTMLCanvasElement>): [number, number] => {
    const c = e.currentTarget;
    return toCanvasPoint(e.clientX, e.clientY, c.getBoundingClientRect(), c.width, c.height);
  };

  const onMouseDown = (e: MouseEvent<HTMLCanvasElement>) => {
    const c = e.currentTarget;
    const ctx = c.getContext("2d");
    const p = pointOf(e);
    let snapshot: ImageData | null = null;
    try {
      snapshot = ctx ? ctx.getImageData(0, 0, c.width, c.height) : null;
    } catch {
      snapshot = null;
    }
    stroke.current = { start: p, points: [p[0], p[1]], snapshot };
  };

  const onMouseMove = (e: MouseEvent<HTMLCanvasElement>) => {
    const s = stroke.current;
    if (!s) return;
    const ctx = e.currentTarget.getContext("2d");
    const [x, y] = pointOf(e);
    if (tool === "pen") {
      const px = s.points[s.points.length - 2];
      const py = s.points[s.points.length - 1];
      s.points.push(x, y);
      if (!ctx) return;
      applyStroke(ctx, color);
      ctx.beginPath();
      ctx.moveTo(px, py);
      ctx.lineTo(x, y);
      ctx.stroke();
    } else if (ctx) {
      if (s.snapshot) ctx.putImageData(s.snapshot, 0, 0);
      drawOne(ctx, { type: tool, points: [s.start[0], s.start[1], x, y], color });
    }
  };

  const onMouseUp = (e: MouseEvent<HTMLCanvasElement>) => {
    const s = stroke.current;
    if (!s) return;
    stroke.current = null;
    const [x, y] = pointOf(e);
    const points = tool === "pen" ? s.points : [s.start[0], s.start[1], x, y];
    setDrawings((list) => [...list, { type: tool, points, color }]);
    setWhyOpen(true);
  };

  const onMouseLeave = (e: MouseEvent<HTMLCanvasElement>) => {
    const s = stroke.current;
    if (!s) return;
    stroke.current = null;
    // Take back the unfinished preview; nothing was added.
    const ctx = e.currentTarget.getContext("2d");
    if (ctx && s.snapshot) ctx.putImageData(s.snapshot, 0, 0);
  };

  const saveAndNext = () => {
    setAnnotations((list) => withSaved(list, index, drawings, why));
    annotationsRef.current = withSaved(annotationsRef.current, index, drawings, why);
    setWhyOpen(false);
    if (index < count - 1) void loadFrame(index + 1);
  };

  const finish = async () => {
    await openRecording();
    if (storedUnreadableRef.current && !window.confirm(REPLACE_UNREADABLE_QUESTION)) return;
    const saved = annotationsRef.current;
    const data = buildAnnotationsDocument(crell, saved, new Date());
    try {
      await invoke("save_annotations", { sessionDir: crell.session_dir, data });
    } catch (e) {
      console.error("Failed to save annotations:", e);
      onToast("Error saving annotations", "error");
      return;
    }
    const n = saved.length;
    onToast(`Teaching complete — ${n} annotation${n === 1 ? "" : "s"} saved`, "success");
    onClose();
  };

  const savedFrames = new Set(annotations.map((a) => a.frame_index));
  const dots = dotFrames(count);
  const prevDisabled = index <= 0;
  const nextDisabled = index >= count - 1;

  return (
    <div
      data-testid="teaching-backdrop"
      onMouseDown={(e) => {
        backdropPress.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        // Only a press and release both on the backdrop close: a drag that ends out here does not.
        if (e.target === e.currentTarget && backdropPress.current) onClose();
        backdropPress.current = false;
      }}
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 200,
        background: "rgba(0,0,0,0.35)",
        backdropFilter: "blur(2px)",
        WebkitBackdropFilter: "blur(2px)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        data-testid="teaching-panel"
        onClick={(e) => e.stopPropagation()}
        style={{
          background: "var(--surface)",
          borderRadius: 12,
          width: "92%",
          maxWidth: 960,
          maxHeight: "94vh",
          boxShadow: "var(--shadow-2)",
          display: "flex",
          flexDirection: "column",
          overflow: "hidden",
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 12, padding: "12px 16px", borderBottom: "1px solid var(--hairline)" }}>
          <button type="button" style={navButton(false)} onClick={onClose}>
            ← Back
          </button>
          <div style={{ flex: 1, minWidth: 0, fontSize: 14, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {crell.title}
          </div>
          <span data-testid="frame-counter" style={{ fontSize: 12, color: "var(--ink-muted)" }}>
            {`${index + 1} / ${count}`}
            {annotations.length > 0 ? ` · ${annotations.length} annotated` : ""}
          </span>
          <button
            type="button"
            onClick={() => void finish()}
            style={{ background: "var(--success)", color: "#fff", padding: "6px 12px", borderRadius: 6, fontSize: 13, cursor: "pointer" }}
          >
            Finish teaching
          </button>
        </div>

        <div style={{ display: "flex", alignItems: "center", gap: 6, padding: "8px 16px", borderBottom: "1px solid var(--hairline)", flexWrap: "wrap" }}>
          {TOOLS.map((t) => (
            <button key={t.id} type="button" style={toolButton(tool === t.id)} onClick={() => setTool(t.id)}>
              {t.label}
            </button>
          ))}
          <span style={{ width: 8 }} />
          {COLORS.map((c) => (
            <button
              key={c}
              type="button"
              aria-label={c}
              onClick={() => setColor(c)}
              style={{
                width: 14,
                height: 14,
                borderRadius: "50%",
                background: c,
                cursor: "pointer",
                boxShadow: color === c ? `0 0 0 2px #fff, 0 0 0 3.5px ${c}` : "none",
                margin: "0 2px",
              }}
            />
          ))}
          <span style={{ width: 8 }} />
          <button type="button" style={toolButton(heatmapOn)} onClick={() => setHeatmapOn((h) => !h)}>
            {clicks.length > 0 ? `Heatmap (${clicks.length})` : "Heatmap"}
          </button>
          <button type="button" style={toolButton(false)} onClick={() => setDrawings((d) => d.slice(0, -1))}>
            Undo
          </button>
          <button type="button" style={toolButton(false)} onClick={() => setDrawings([])}>
            Clear
          </button>
          {description !== "" && (
            <button type="button" style={toolButton(descriptionOpen)} onClick={() => setDescriptionOpen((o) => !o)}>
              AI desc
            </button>
          )}
          <span style={{ flex: 1 }} />
          {savedFrames.has(index) && <span style={{ fontSize: 12, color: "var(--success)", fontWeight: 500 }}>✓ Annotated</span>}
        </div>

        {storedUnreadable && (
          <div data-testid="stored-unreadable" style={{ background: "var(--warning-subtle)", padding: "8px 16px", fontSize: 12, color: "var(--ink-secondary)" }}>
            The teaching saved earlier could not be read. Finish teaching asks before replacing it.
          </div>
        )}

        {descriptionOpen && description !== "" && (
          <div style={{ background: "var(--primary-subtle)", padding: "8px 16px", fontSize: 12, display: "flex", gap: 8 }}>
            <span style={{ color: "var(--primary)", fontWeight: 600 }}>AI</span>
            <span style={{ color: "var(--ink-secondary)", wordBreak: "break-word" }}>{description}</span>
          </div>
        )}

        <div style={{ overflow: "auto", background: "var(--canvas-soft)", minHeight: 200, flex: 1 }}>
          {loading ? (
            <div style={{ height: 300, display: "flex", alignItems: "center", justifyContent: "center", color: "var(--ink-faint)", fontSize: 13 }}>
              Loading frame…
            </div>
          ) : (
            image && (
              <canvas
                ref={canvasRef}
                data-testid="teaching-canvas"
                style={{ width: "100%", display: "block", cursor: "crosshair" }}
                onMouseDown={onMouseDown}
                onMouseMove={onMouseMove}
                onMouseUp={onMouseUp}
                onMouseLeave={onMouseLeave}
              />
            )
          )}
        </div>

        {whyOpen && (
          <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "8px 16px", borderTop: "1px solid var(--hairline)" }}>
            <span style={{ fontSize: 13, fontWeight: 600 }}>Why?</span>
            <input
              type="text"
              ref={focusWhenShown}
              value={why}
              placeholder={'e.g. "Clicked Export to save as PDF"'}
              onChange={(e) => setWhy(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") saveAndNext();
              }}
              style={{ flex: 1 }}
            />
            <button
              type="button"
              onClick={saveAndNext}
              style={{ background: "var(--ink)", color: "var(--canvas)", padding: "6px 12px", borderRadius: 6, fontSize: 13, cursor: "pointer", whiteSpace: "nowrap" }}
            >
              Save &amp; next →
            </button>
          </div>
        )}

        <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "10px 16px", borderTop: "1px solid var(--hairline)" }}>
          <button type="button" disabled={prevDisabled} style={navButton(prevDisabled)} onClick={() => void loadFrame(index - 1)}>
            ← Prev
          </button>
          <div data-testid="dots" style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", gap: 5 }}>
            {dots.map((f, a) => {
              const size = f === index ? 8 : 5;
              const bg = savedFrames.has(f) ? "var(--success)" : f === index ? "var(--ink)" : "var(--border)";
              return (
                <button
                  key={a}
                  type="button"
                  aria-label={`Frame ${f + 1}`}
                  onClick={() => void loadFrame(f)}
                  style={{ width: size, height: size, borderRadius: "50%", background: bg, padding: 0, cursor: "pointer" }}
                />
              );
            })}
          </div>
          <button
            type="button"
            onClick={() => {
              if (window.confirm("Delete this crell permanently?")) onDelete(crell.id);
            }}
            style={{ background: "transparent", color: "var(--danger)", fontSize: 13, padding: "6px 10px", cursor: "pointer" }}
          >
            Delete
          </button>
          <button type="button" disabled={nextDisabled} style={navButton(nextDisabled)} onClick={() => void loadFrame(index + 1)}>
            Next →
          </button>
        </div>
      </div>
    </div>
  );
}
