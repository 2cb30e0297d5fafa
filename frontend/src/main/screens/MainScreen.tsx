import { useState } from "react";
import type { Crell, ReplayStatus, SetupProgress, TaskGroup } from "../../native/types";
import type { RecordingStatus } from "../hooks/useRecording";
import { ReplayBanner } from "./ReplayBanner";
import { SetupCard } from "./SetupCard";
import { GroupList } from "./GroupList";
import { scrollArea } from "./ui";

export interface MainScreenProps {
  status: RecordingStatus;
  frameCount: number;
  processing: boolean;
  onStartRecording: (taskName: string) => void;
  onStopRecording: (title: string) => void;
  taskGroups: TaskGroup[];
  onOpenGroup: (g: TaskGroup) => void;
  onOpenCrell: (c: Crell) => void;
  onReplay: (patternId: string) => void;
  replayStatus: ReplayStatus | null;
  onStopReplay: () => void;
  setupNeeded: boolean;
  setupRunning: boolean;
  setupProgress: SetupProgress | null;
  onStartSetup: () => void;
}

export function MainScreen(p: MainScreenProps) {
  const [taskName, setTaskName] = useState("");
  const [openKey, setOpenKey] = useState<string | null>(null);
  const recording = p.status === "recording";
  const startDisabled = p.processing || p.setupNeeded;

  return (
    <main data-testid="main-screen" style={scrollArea}>
      <div style={{ maxWidth: 720, margin: "0 auto", padding: "60px 48px 48px" }}>
        {p.replayStatus && <ReplayBanner status={p.replayStatus} onStop={p.onStopReplay} />}

        {p.setupNeeded && (
          <SetupCard setupRunning={p.setupRunning} setupProgress={p.setupProgress} onStartSetup={p.onStartSetup} />
        )}

        {p.status === "idle" && !p.replayStatus && (
          <div style={{ textAlign: "center", marginBottom: 32 }}>
            <div style={{ fontSize: 48, color: "var(--ink-faint)", lineHeight: 1.1 }}>▦</div>
            <h1 style={{ fontSize: 40, fontWeight: 700, letterSpacing: "-0.03em", margin: "8px 0 4px" }}>Parvolin</h1>
            <div style={{ fontSize: 16, color: "var(--ink-muted)" }}>Your personal automation brain</div>
          </div>
        )}

        {recording && (
          <div style={{ display: "flex", alignItems: "center", gap: 12, marginBottom: 20 }}>
            <span
              style={{
                width: 10,
                height: 10,
                borderRadius: "50%",
                background: "var(--danger)",
                animation: "pulse 1.2s ease-in-out infinite",
                flexShrink: 0,
              }}
            />
            <div>
              <div style={{ fontSize: 15, fontWeight: 600, color: "var(--ink)" }}>Recording in progress</div>
              <div style={{ fontSize: 13, color: "var(--ink-muted)" }}>{p.frameCount} screenshots — work normally</div>
            </div>
          </div>
        )}

        {p.processing && !recording && (
          <div style={{ display: "flex", alignItems: "center", gap: 12, marginBottom: 20 }}>
            <span style={{ fontSize: 22 }}>🧠</span>
            <div>
              <div style={{ fontSize: 15, fontWeight: 600, color: "var(--ink)" }}>Building brain…</div>
              <div style={{ fontSize: 13, color: "var(--ink-muted)" }}>Learning your patterns</div>
            </div>
          </div>
        )}

        {recording ? (
          <button
            type="button"
            onClick={() => {
              p.onStopRecording(taskName);
              setTaskName("");
            }}
            style={{
              display: "inline-flex",
              alignItems: "center",
              gap: 8,
              background: "var(--danger)",
              color: "#fff",
              fontSize: 13,
              padding: "8px 16px",
              borderRadius: 6,
              cursor: "pointer",
            }}
          >
            <span style={{ width: 8, height: 8, borderRadius: "50%", background: "#fff" }} />
            Stop recording
          </button>
        ) : (
          <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
            <input
              type="text"
              value={taskName}
              placeholder="Task name — optional, auto-detected if blank"
              onChange={(e) => setTaskName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") p.onStartRecording(taskName);
              }}
              style={{
                fontSize: 14,
                border: "none",
                borderBottom: "1px solid var(--hairline)",
                borderRadius: 0,
                background: "transparent",
                padding: "8px 2px",
                boxShadow: "none",
              }}
            />
            <button
              type="button"
              disabled={startDisabled}
              title={p.setupNeeded ? "Set up AI brain first" : undefined}
              onClick={() => p.onStartRecording(taskName)}
              style={{
                alignSelf: "flex-start",
                background: "transparent",
                color: "var(--ink-secondary)",
                fontSize: 14,
                padding: "4px 2px",
                cursor: p.setupNeeded ? "not-allowed" : "pointer",
                ...(p.setupNeeded ? { opacity: 0.4 } : {}),
              }}
            >
              {p.setupNeeded ? "⟳ Setting up AI first..." : "+ New recording"}
            </button>
          </div>
        )}

        {p.taskGroups.length > 0 && (
          <>
            <div style={{ height: 1, background: "var(--hairline)", margin: "32px 0 8px" }} />
            <GroupList
              taskGroups={p.taskGroups}
              openKey={openKey}
              onToggle={(k) => setOpenKey((cur) => (cur === k ? null : k))}
              onOpenGroup={p.onOpenGroup}
              onOpenCrell={p.onOpenCrell}
              onReplay={p.onReplay}
              onStartRecording={p.onStartRecording}
            />
          </>
        )}

        {p.taskGroups.length === 0 && p.status === "idle" && !p.processing && (
          <div style={{ fontSize: 14, color: "var(--ink-faint)", marginTop: 32, textAlign: "center" }}>
            Record your first task to get started
          </div>
        )}
      </div>
    </main>
  );
}
