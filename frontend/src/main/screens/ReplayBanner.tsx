import type { ReplayStatus } from "../../native/types";

export function ReplayBanner({ status, onStop }: { status: ReplayStatus; onStop: () => void }) {
  const failed = status.error != null && status.error !== "";
  // Stopped, and the replay thread not yet ended.
  const stopping = !status.running && status.thread_alive === true && status.current_action === "Stopped by user";
  const bg =
    failed ? "var(--danger-subtle)" : status.running || stopping ? "var(--primary-subtle)" : "var(--success-subtle)";
  const title = failed ? "Replay failed" : status.running ? "Replaying…" : stopping ? "Stopping…" : "Replay complete";
  const total = status.total_steps ?? 0;
  const pct = total > 0 ? Math.min(100, Math.max(0, (status.current_step / total) * 100)) : 0;
  return (
    <div
      data-testid="replay-banner"
      style={{ padding: "12px 14px", borderRadius: 12, marginBottom: 12, background: bg, border: `1px solid ${bg}` }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        {status.running && (
          <span
            style={{
              width: 8,
              height: 8,
              borderRadius: "50%",
              background: "var(--primary)",
              animation: "pulse 1.2s ease-in-out infinite",
              flexShrink: 0,
            }}
          />
        )}
        <span style={{ fontSize: 13, fontWeight: 600, color: "var(--ink)", flex: 1 }}>{title}</span>
        {status.running && (
          <button
            type="button"
            onClick={onStop}
            style={{
              background: "var(--danger)",
              color: "#fff",
              fontSize: 11,
              padding: "3px 10px",
              borderRadius: 9999,
              cursor: "pointer",
            }}
          >
            Stop
          </button>
        )}
      </div>
      <div style={{ fontSize: 11, color: "var(--ink-muted)", marginTop: 4, wordBreak: "break-word" }}>
        {failed ? status.error : status.current_action}
      </div>
      {status.running && total > 0 && (
        <div style={{ marginTop: 8 }}>
          <div style={{ height: 3, background: "rgba(0,0,0,0.08)", borderRadius: 3, overflow: "hidden" }}>
            <div style={{ height: "100%", width: `${pct}%`, background: "var(--primary)", transition: "width .5s ease" }} />
          </div>
          <div style={{ fontSize: 11, color: "var(--ink-muted)", marginTop: 4 }}>
            Step {status.current_step} of {status.total_steps}
          </div>
        </div>
      )}
    </div>
  );
}
