import { useLayoutEffect, useState, type MouseEvent } from "react";
import { invoke } from "../native/invoke";
import { startDragging } from "../native/window";
import { elapsedSeconds, formatClock } from "../lib/clock";

export type PillTheme = "light" | "dark";
export const CLOCK_TICK_MS = 500;

// Settled once at load: an open overlay does not follow later changes.
export function overlayTheme(): PillTheme {
  try {
    const v = window.localStorage.getItem("pv-theme");
    if (v === "dark" || v === "light") return v;
    return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  } catch {
    return "light";
  }
}

export function RecorderPill({ start, theme }: { start: number; theme: PillTheme }) {
  const [elapsed, setElapsed] = useState(0);
  const [hovered, setHovered] = useState(false);
  const dark = theme === "dark";

  // Armed as the pill is first drawn, not a frame later, so the first tick comes 500 ms after load.
  useLayoutEffect(() => {
    const t = setInterval(() => setElapsed(elapsedSeconds(Date.now(), start)), CLOCK_TICK_MS);
    return () => clearInterval(t);
  }, [start]);

  const onPillDown = (e: MouseEvent<HTMLDivElement>) => {
    if ((e.target as Element).closest?.("#stop-btn")) return;
    e.preventDefault();
    e.stopPropagation();
    startDragging().catch((err) => console.error("drag failed:", err));
  };

  return (
    <div
      data-drag-region=""
      onMouseDown={onPillDown}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 10,
        padding: "0 14px 0 12px",
        height: 48,
        borderRadius: 99,
        margin: 4,
        background: dark ? "rgba(30,30,30,0.95)" : "rgba(255,255,255,0.95)",
        border: `1px solid ${dark ? "rgba(255,255,255,0.1)" : "rgba(0,0,0,0.1)"}`,
        boxShadow: "0 4px 24px rgba(0,0,0,0.25), 0 1px 4px rgba(0,0,0,0.15)",
        backdropFilter: "blur(12px)",
        WebkitBackdropFilter: "blur(12px)",
        cursor: "move",
        userSelect: "none",
        WebkitUserSelect: "none",
      }}
    >
      <span
        style={{
          width: 10,
          height: 10,
          borderRadius: "50%",
          background: "#ef4444",
          animation: "blink 1.2s ease-in-out infinite",
          flexShrink: 0,
        }}
      />
      <span
        data-testid="clock"
        style={{
          flex: 1,
          fontSize: 15,
          fontWeight: 600,
          fontVariantNumeric: "tabular-nums",
          letterSpacing: "0.02em",
          fontFamily: "sans-serif",
          color: dark ? "#e8e8e6" : "#1a1917",
        }}
      >
        {formatClock(elapsed)}
      </span>
      <button
        id="stop-btn"
        type="button"
        title="Stop recording"
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onClick={() => {
          invoke("stop_recording_from_overlay").catch((err) => console.error("stop failed:", err));
        }}
        style={{
          width: 28,
          height: 28,
          borderRadius: "50%",
          border: "none",
          cursor: "pointer",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          flexShrink: 0,
          background: hovered ? "#ef4444" : dark ? "rgba(255,255,255,0.1)" : "rgba(0,0,0,0.08)",
          transition: "background 0.15s",
        }}
      >
        <span
          style={{
            width: 10,
            height: 10,
            borderRadius: 2,
            background: hovered ? "#fff" : dark ? "#e8e8e6" : "#1a1917",
            transition: "background 0.15s",
          }}
        />
      </button>
    </div>
  );
}
