import type { CSSProperties } from "react";
import type { ResolvedTheme, TaskGroup } from "../../native/types";
import { HoverButton } from "./Hoverable";
import { SidebarTaskList } from "./SidebarTaskList";
import { sideHover, sideItem } from "./sidebarStyles";

export { PRODUCT_NAME } from "../../lib/app";
import { PRODUCT_NAME } from "../../lib/app";

const divider: CSSProperties = { height: 1, background: "var(--hairline)", margin: "8px 0", flexShrink: 0 };
const sectionLabel: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  textTransform: "uppercase",
  letterSpacing: ".06em",
  color: "var(--ink-faint)",
  padding: "4px 8px",
};
const hint: CSSProperties = { fontSize: 12, fontStyle: "italic", color: "var(--ink-faint)", padding: "4px 8px" };

export interface SidebarProps {
  view: "main" | "settings";
  onNavigate: (view: "main" | "settings") => void;
  taskGroups: TaskGroup[];
  onOpenGroup: (group: TaskGroup) => void;
  onNewRecording: () => void;
  resolvedTheme: ResolvedTheme;
  onToggleTheme: () => void;
}

export function Sidebar(props: SidebarProps) {
  const { view, onNavigate, taskGroups, onOpenGroup, onNewRecording, resolvedTheme, onToggleTheme } = props;
  return (
    <aside
      data-testid="sidebar"
      style={{
        width: 240,
        minWidth: 240,
        flexShrink: 0,
        height: "100%",
        background: "var(--sidebar-bg)",
        borderRight: "1px solid var(--hairline)",
        overflowY: "auto",
        display: "flex",
        flexDirection: "column",
        padding: "14px 8px",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "2px 8px 12px" }}>
        <div
          style={{
            width: 24,
            height: 24,
            borderRadius: 6,
            background: "var(--ink)",
            color: "var(--canvas)",
            fontWeight: 700,
            fontSize: 12,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          {PRODUCT_NAME[0]}
        </div>
        <span style={{ fontSize: 14, fontWeight: 600, color: "var(--ink)" }}>{PRODUCT_NAME}</span>
      </div>

      <HoverButton style={{ ...sideItem, color: "var(--ink-muted)" }} hoverStyle={sideHover} onClick={onNewRecording}>
        <span>+</span>
        <span>New recording</span>
      </HoverButton>

      <div style={divider} />

      <div style={sectionLabel}>Private</div>
      {taskGroups.length === 0 ? (
        <div style={hint}>No recordings yet</div>
      ) : (
        <SidebarTaskList taskGroups={taskGroups} onOpenGroup={onOpenGroup} onNewRecording={onNewRecording} />
      )}
      <HoverButton style={{ ...sideItem, color: "var(--ink-faint)" }} hoverStyle={sideHover} onClick={onNewRecording}>
        <span>+</span>
        <span>Add new</span>
      </HoverButton>

      <div style={divider} />

      <div style={{ ...sectionLabel, display: "flex", alignItems: "center", gap: 6 }}>
        <span>Workspace</span>
        <span
          style={{
            fontSize: 9,
            fontWeight: 600,
            textTransform: "uppercase",
            letterSpacing: ".04em",
            padding: "1px 5px",
            borderRadius: 4,
            background: "var(--surface-active)",
            color: "var(--ink-muted)",
          }}
        >
          soon
        </span>
      </div>
      <div style={hint}>A canvas to chain your tasks into workflows is on its way.</div>

      <div style={divider} />

      <HoverButton
        style={{ ...sideItem, background: view === "settings" ? "var(--sidebar-item-active)" : "transparent" }}
        hoverStyle={view === "settings" ? {} : sideHover}
        onClick={() => onNavigate("settings")}
      >
        <span>⊙</span>
        <span>Settings</span>
      </HoverButton>

      <div style={{ flex: 1, minHeight: 16 }} />
      <div style={divider} />

      <HoverButton style={sideItem} hoverStyle={sideHover} onClick={onToggleTheme}>
        <span>{resolvedTheme === "dark" ? "☀" : "☽"}</span>
        <span>{resolvedTheme === "dark" ? "Light mode" : "Dark mode"}</span>
      </HoverButton>
    </aside>
  );
}
