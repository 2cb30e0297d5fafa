import type { CSSProperties } from "react";

// Style pieces the screens share.
export const ellipsis: CSSProperties = { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" };
export const scrollArea: CSSProperties = { flex: 1, minWidth: 0, height: "100%", overflowY: "auto", background: "var(--canvas)" };
export const card: CSSProperties = { background: "var(--surface)", border: "1px solid var(--hairline)", borderRadius: 10 };
export const sectionLabel: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  textTransform: "uppercase",
  letterSpacing: ".06em",
  color: "var(--ink-faint)",
};
export const inkButton: CSSProperties = {
  background: "var(--ink)",
  color: "var(--canvas)",
  padding: "8px 14px",
  borderRadius: 6,
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};
export const plainButton: CSSProperties = {
  background: "transparent",
  color: "var(--ink-secondary)",
  padding: "6px 10px",
  borderRadius: 6,
  fontSize: 13,
  cursor: "pointer",
};
export const smallButton: CSSProperties = {
  background: "var(--surface-active)",
  color: "var(--ink-secondary)",
  padding: "3px 8px",
  borderRadius: 4,
  fontSize: 11,
  cursor: "pointer",
};
export function bar(height: number, fill: string, widthPct: string, track = "var(--surface-active)"): {
  track: CSSProperties;
  fill: CSSProperties;
} {
  return {
    track: { height, background: track, borderRadius: height, overflow: "hidden", width: "100%" },
    fill: { height: "100%", width: widthPct, background: fill, borderRadius: height, transition: "width .5s ease" },
  };
}
