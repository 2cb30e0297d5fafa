import type { SetupProgress } from "../../native/types";
import { displayText } from "../../lib/displayText";

export interface SetupCardProps {
  setupRunning: boolean;
  setupProgress: SetupProgress | null;
  onStartSetup: () => void;
}

export function SetupCard({ setupRunning, setupProgress, onStartSetup }: SetupCardProps) {
  const isError = setupProgress?.stage === "error";
  const offer = !setupRunning && (setupProgress === null || isError);
  const progress = setupRunning && setupProgress !== null && !isError;
  const detail = isError ? displayText(setupProgress!.detail).trim() : "";
  const pct = Math.min(100, Math.max(0, Number(setupProgress?.percent) || 0));
  return (
    <div
      data-testid="setup-card"
      style={{
        background: "var(--surface)",
        border: "1px solid var(--hairline)",
        borderRadius: 12,
        padding: "32px 36px",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        textAlign: "center",
        gap: 12,
        marginBottom: 32,
      }}
    >
      {offer && (
        <>
          <div style={{ fontSize: 40, lineHeight: 1 }}>🧠</div>
          <div style={{ fontSize: 22, fontWeight: 700, color: "var(--ink)" }}>Set up your AI brain</div>
          <div style={{ fontSize: 14, color: "var(--ink-muted)", maxWidth: 460 }}>
            Parvolin uses a local AI to understand your screen and automate tasks. Free · Private · Runs 100% on your PC · Works offline forever after.
          </div>
          {isError && (
            <div
              style={{
                fontSize: 13,
                color: "var(--danger)",
                background: "var(--danger-subtle)",
                width: "100%",
                padding: "8px 12px",
                borderRadius: 6,
              }}
            >
              {"⚠️ " + displayText(setupProgress!.message)}
            </div>
          )}
          {isError && detail !== "" && (
            <div data-testid="setup-error-detail" style={{ fontSize: 12, color: "var(--ink-muted)", maxWidth: 460, wordBreak: "break-word" }}>
              {detail}
            </div>
          )}
          <button
            type="button"
            onClick={onStartSetup}
            style={{
              width: "100%",
              maxWidth: 360,
              background: "var(--ink)",
              color: "var(--canvas)",
              fontSize: 15,
              fontWeight: 600,
              padding: "12px 18px",
              borderRadius: 8,
              cursor: "pointer",
            }}
          >
            {isError ? "Try again" : "Set up AI brain — start download"}
          </button>
          {!isError && <div style={{ fontSize: 12, color: "var(--ink-faint)" }}>~3GB download · Takes 10–15 min · One time only</div>}
        </>
      )}
      {progress && (
        <>
          <div style={{ fontSize: 40, lineHeight: 1 }}>🧠</div>
          <div style={{ fontSize: 22, fontWeight: 700, color: "var(--ink)" }}>Setting up AI brain… {setupProgress!.percent}%</div>
          <div style={{ height: 6, width: "100%", maxWidth: 360, background: "var(--surface-active)", borderRadius: 6, overflow: "hidden" }}>
            <div style={{ height: "100%", width: `${pct}%`, background: "var(--ink)", borderRadius: 6, transition: "width .5s ease" }} />
          </div>
          <div style={{ fontSize: 13, color: "var(--ink-muted)", wordBreak: "break-word" }}>{displayText(setupProgress!.message)}</div>
          <div style={{ fontSize: 12, color: "var(--ink-faint)" }}>Please keep Parvolin open while downloading</div>
        </>
      )}
    </div>
  );
}
