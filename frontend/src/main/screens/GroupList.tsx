import type { Crell, TaskGroup } from "../../native/types";
import { barWidth, datePart, percent } from "../../lib/format";
import { confidenceColor, rowStatus } from "../../lib/thresholds";
import { HoverButton } from "../components/Hoverable";
import { ellipsis, inkButton, plainButton, smallButton } from "./ui";

export interface GroupListProps {
  taskGroups: TaskGroup[];
  openKey: string | null;
  onToggle: (key: string) => void;
  onOpenGroup: (g: TaskGroup) => void;
  onOpenCrell: (c: Crell) => void;
  onReplay: (patternId: string) => void;
  onStartRecording: (taskName: string) => void;
}

function Connector({ width }: { width: number }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 2, color: "var(--ink-faint)", fontSize: 12 }}>
      <div style={{ width, height: 1, background: "var(--border)" }} />
      <span>→</span>
    </div>
  );
}

export function GroupList({ taskGroups, openKey, onToggle, onOpenGroup, onOpenCrell, onReplay, onStartRecording }: GroupListProps) {
  return (
    <div data-testid="group-list">
      {taskGroups.map((g) => {
        const open = openKey === g.task_type;
        const color = confidenceColor(g.confidence);
        const n = g.crells.length;
        const noPattern = g.pattern_id === "";
        return (
          <div key={g.task_type}>
            <HoverButton
              onClick={() => onToggle(g.task_type)}
              style={{
                width: "100%",
                display: "flex",
                alignItems: "center",
                gap: 10,
                padding: "10px 8px",
                borderRadius: 6,
                background: "transparent",
                color: "var(--ink)",
                textAlign: "left",
                cursor: "pointer",
              }}
              hoverStyle={{ background: "var(--surface-hover)" }}
            >
              <span style={{ width: 12, color: "var(--ink-faint)" }}>{open ? "▾" : "▸"}</span>
              <span style={{ color: "var(--ink-muted)" }}>▦</span>
              <span style={{ ...ellipsis, fontSize: 14, flex: 1, minWidth: 0 }}>{g.task_name}</span>
              <span style={{ fontSize: 12, color: "var(--ink-faint)" }}>{n} recording{n === 1 ? "" : "s"}</span>
              <span style={{ fontSize: 12, fontWeight: 600, color, minWidth: 36, textAlign: "right" }}>{percent(g.confidence)}</span>
            </HoverButton>
            {open && (
              <div style={{ marginLeft: 32, borderLeft: "2px solid var(--hairline)", padding: "8px 0 16px 16px", display: "flex", flexDirection: "column", gap: 12 }}>
                <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
                  <div style={{ flex: 1, height: 3, background: "var(--surface-active)", borderRadius: 3, overflow: "hidden" }}>
                    <div style={{ height: "100%", width: barWidth(g.confidence), background: color }} />
                  </div>
                  <span style={{ fontSize: 12, fontWeight: 600, color }}>{rowStatus(g.confidence)}</span>
                </div>
                <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 6 }}>
                  {g.crells.map((c, i) => (
                    <div key={c.id} style={{ display: "flex", alignItems: "center", gap: 6 }}>
                      <div
                        style={{
                          width: 120,
                          background: "var(--surface)",
                          border: "1px solid var(--hairline)",
                          borderRadius: 8,
                          padding: 10,
                          display: "flex",
                          flexDirection: "column",
                          gap: 3,
                        }}
                      >
                        <span style={{ color: "var(--ink-muted)" }}>▦</span>
                        <span style={{ fontSize: 12, fontWeight: 600, color: "var(--ink)" }}>Recording {i + 1}</span>
                        <span style={{ fontSize: 11, color: "var(--ink-faint)" }}>{datePart(c.date)}</span>
                        <span style={{ fontSize: 11, color: "var(--ink-faint)" }}>{c.screenshots_count} frames</span>
                        <button type="button" style={{ ...smallButton, alignSelf: "flex-start", marginTop: 4 }} onClick={() => onOpenCrell(c)}>
                          View
                        </button>
                      </div>
                      <Connector width={16} />
                    </div>
                  ))}
                  <button
                    type="button"
                    onClick={() => onStartRecording(g.task_name)}
                    style={{
                      width: 120,
                      minHeight: 96,
                      border: "1px dashed var(--border)",
                      borderRadius: 8,
                      background: "transparent",
                      color: "var(--ink-faint)",
                      display: "flex",
                      flexDirection: "column",
                      alignItems: "center",
                      justifyContent: "center",
                      gap: 4,
                      fontSize: 12,
                      cursor: "pointer",
                    }}
                  >
                    <span style={{ fontSize: 18 }}>+</span>
                    <span>Record new</span>
                  </button>
                </div>
                <div style={{ display: "flex", gap: 8 }}>
                  <button
                    type="button"
                    disabled={noPattern}
                    onClick={() => onReplay(g.pattern_id)}
                    style={{ ...inkButton, opacity: noPattern ? 0.4 : 1 }}
                  >
                    ▶ Play this task
                  </button>
                  <button type="button" style={plainButton} onClick={() => onOpenGroup(g)}>
                    View details →
                  </button>
                </div>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
