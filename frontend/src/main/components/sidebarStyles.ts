import type { CSSProperties } from "react";

export const sideItem: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 8,
  width: "100%",
  padding: "6px 8px",
  borderRadius: 4,
  fontSize: 13,
  color: "var(--ink-secondary)",
  background: "transparent",
  textAlign: "left",
  cursor: "pointer",
};
export const sideHover: CSSProperties = { background: "var(--sidebar-item-hover)" };
