import { useState } from "react";
import type { TaskGroup } from "../../native/types";
import { dayPart } from "../../lib/format";
import { HoverButton } from "./Hoverable";
import { sideHover, sideItem } from "./sidebarStyles";

const ellipsis = { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;

export function SidebarTaskList({
  taskGroups,
  onOpenGroup,
  onNewRecording,
}: {
  taskGroups: TaskGroup[];
  onOpenGroup: (g: TaskGroup) => void;
  onNewRecording: () => void;
}) {
  const [open, setOpen] = useState<string | null>(null);
  return (
    <div data-testid="sidebar-tasks">
      {taskGroups.map((g) => {
        const isOpen = open === g.task_type;
        return (
          <div key={g.task_type}>
            <HoverButton
              style={sideItem}
              hoverStyle={sideHover}
              onClick={() => {
                setOpen(isOpen ? null : g.task_type);
                onOpenGroup(g);
              }}
            >
              <span style={{ width: 10, color: "var(--ink-faint)" }}>{isOpen ? "▾" : "▸"}</span>
              <span>▦</span>
              <span style={{ ...ellipsis, flex: 1, minWidth: 0 }}>{g.task_name}</span>
              <span
                style={{
                  fontSize: 10,
                  fontWeight: 600,
                  minWidth: 18,
                  padding: "0 6px",
                  borderRadius: 9999,
                  background: "var(--surface-active)",
                  color: "var(--ink-muted)",
                  textAlign: "center",
                }}
              >
                {g.crells.length}
              </span>
            </HoverButton>
            {isOpen && (
              <div style={{ paddingLeft: 18 }}>
                {g.crells.map((c, i) => (
                  <div key={c.id} style={{ ...sideItem, cursor: "default", fontSize: 12 }}>
                    <span>▦</span>
                    <span style={{ ...ellipsis, flex: 1 }}>Recording {i + 1}</span>
                    <span style={{ color: "var(--ink-faint)" }}>{dayPart(c.date)}</span>
                  </div>
                ))}
                <HoverButton style={{ ...sideItem, color: "var(--ink-faint)", fontSize: 12 }} hoverStyle={sideHover} onClick={onNewRecording}>
                  <span>+</span>
                  <span>Record new</span>
                </HoverButton>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
