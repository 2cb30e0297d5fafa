import { useState } from "react";
import type { Crell, TaskGroup } from "../../native/types";
import { barWidth, datePart, deleteTaskQuestion, percent } from "../../lib/format";
import { confidenceColor, confidenceStatus, improveAdvice } from "../../lib/thresholds";
import { inkButton, plainButton, scrollArea, sectionLabel, smallButton } from "./ui";

export interface TaskGroupScreenProps {
  group: TaskGroup;
  onOpenCrell: (c: Crell) => void;
  onReplay: (patternId: string) => void;
  onNewRecording: () => void;
  onBack: () => void;
  onDeleteGroup: () => void;
}

export function TaskGroupScreen({ group, onOpenCrell, onReplay, onNewRecording, onBack, onDeleteGroup }: TaskGroupScreenProps) {
  const [hovered, setHovered] = useState<string | null>(null);
  const n = group.crells.length;
  const color = confidenceColor(group.confidence);
  const noPattern = group.pattern_id === "";
  return (
    <main data-testid="group-screen" style={scrollArea}>
      <div style={{ maxWidth: 800, margin: "0 auto", padding: "32px 48px 64px", display: "flex", flexDirection: "column", gap: 24 }}>
        <div>
          <button type="button" style={{ ...plainButton, padding: "4px 0" }} onClick={onBack}>
            ← Back
          </button>
        </div>
        <div>
          <h1 style={{ fontSize: 32, fontWeight: 700, letterSpacing: "-0.02em", wordBreak: "break-word" }}>{group.task_name}</h1>
          <div style={{ fontSize: 13, color: "var(--ink-muted)", marginTop: 4 }}>
            {group.task_type} · {group.dominant_app} · {n} recording{n === 1 ? "" : "s"}
          </div>
        </div>
        <div style={{ background: "var(--surface)", border: "1px solid var(--hairline)", borderRadius: 10, padding: "14px 16px", display: "flex", flexDirection: "column", gap: 8 }}>
          <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
            <span style={{ fontSize: 13, color: "var(--ink-secondary)" }}>Brain confidence</span>
            <span style={{ fontSize: 14, fontWeight: 700, color }}>{percent(group.confidence)}</span>
          </div>
          <div style={{ height: 4, background: "var(--surface-active)", borderRadius: 4, overflow: "hidden" }}>
            <div style={{ height: "100%", width: barWidth(group.confidence), background: color }} />
          </div>
          <div style={{ fontSize: 12, color }}>
            {confidenceStatus(group.confidence) + improveAdvice(group.confidence, n)}
          </div>
        </div>
        <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
          <div style={sectionLabel}>Recordings</div>
          <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 8 }}>
            {group.crells.map((c, i) => (
              <div key={c.id} style={{ display: "flex", alignItems: "center", gap: 8 }}>
                <div
                  onMouseEnter={() => setHovered(c.id)}
                  onMouseLeave={() => setHovered((h) => (h === c.id ? null : h))}
                  style={{
                    width: 140,
                    background: "var(--surface)",
                    border: `1px solid ${hovered === c.id ? "var(--border-strong)" : "var(--hairline)"}`,
                    boxShadow: hovered === c.id ? "var(--shadow-1)" : "none",
                    borderRadius: 10,
                    padding: 14,
                    display: "flex",
                    flexDirection: "column",
                    gap: 4,
                    transition: "border-color .15s, box-shadow .15s",
                  }}
                >
                  <div style={{ width: 36, height: 36, borderRadius: 8, background: "var(--surface-active)", display: "flex", alignItems: "center", justifyContent: "center", color: "var(--ink-muted)" }}>
                    ▦
                  </div>
                  <span style={{ fontSize: 13, fontWeight: 600, color: "var(--ink)", marginTop: 4 }}>Recording {i + 1}</span>
                  <span style={{ fontSize: 11, color: "var(--ink-faint)" }}>{datePart(c.date)}</span>
                  <span style={{ fontSize: 11, color: "var(--ink-faint)" }}>{c.screenshots_count} frames</span>
                  <button type="button" style={{ ...smallButton, alignSelf: "flex-start", marginTop: 4 }} onClick={() => onOpenCrell(c)}>
                    View
                  </button>
                </div>
                <div style={{ display: "flex", alignItems: "center", gap: 2, color: "var(--ink-faint)", fontSize: 12 }}>
                  <div style={{ width: 20, height: 1, background: "var(--border)" }} />
                  <span>→</span>
                </div>
              </div>
            ))}
            <button
              type="button"
              onClick={onNewRecording}
              style={{
                width: 140,
                minHeight: 120,
                border: "1px dashed var(--border)",
                borderRadius: 10,
                background: "transparent",
                color: "var(--ink-faint)",
                display: "flex",
                flexDirection: "column",
                alignItems: "center",
                justifyContent: "center",
                gap: 4,
                fontSize: 13,
                cursor: "pointer",
              }}
            >
              <span style={{ fontSize: 20 }}>+</span>
              <span>Record new</span>
            </button>
          </div>
        </div>
        <div style={{ borderTop: "1px solid var(--hairline)", paddingTop: 16, display: "flex", alignItems: "center" }}>
          <button type="button" disabled={noPattern} onClick={() => onReplay(group.pattern_id)} style={{ ...inkButton, opacity: noPattern ? 0.4 : 1 }}>
            ▶ Play this task
          </button>
          <div style={{ flex: 1 }} />
          <button
            type="button"
            onClick={() => {
              if (window.confirm(deleteTaskQuestion(n))) onDeleteGroup();
            }}
            style={{ background: "transparent", color: "var(--danger)", fontSize: 12, padding: "6px 8px", cursor: "pointer" }}>
            Delete task
          </button>
        </div>
      </div>
    </main>
  );
}
