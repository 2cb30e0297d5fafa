import type { Toast } from "../hooks/useToasts";

const ICONS = { success: "✓", error: "✕", info: "ℹ" } as const;

export function ToastStack({ toasts, onDismiss }: { toasts: Toast[]; onDismiss: (id: string) => void }) {
  if (toasts.length === 0) return null;
  return (
    <div
      data-testid="toasts"
      style={{
        position: "fixed",
        bottom: 24,
        right: 24,
        display: "flex",
        flexDirection: "column",
        gap: 8,
        zIndex: 300,
        pointerEvents: "none",
      }}
    >
      {toasts.map((t) => (
        <div
          key={t.id}
          role="status"
          data-type={t.type}
          style={{
            pointerEvents: "auto",
            display: "flex",
            alignItems: "center",
            gap: 10,
            padding: "10px 14px",
            borderRadius: 8,
            boxShadow: "var(--shadow-2)",
            fontSize: 13,
            fontWeight: 500,
            minWidth: 240,
            maxWidth: 360,
            color: "var(--canvas)",
            background: t.type === "error" ? "var(--danger)" : "var(--ink)",
          }}
        >
          <span>{ICONS[t.type]}</span>
          <span style={{ flex: 1, wordBreak: "break-word" }}>{t.message}</span>
          <button
            type="button"
            aria-label="Close"
            onClick={() => onDismiss(t.id)}
            style={{ background: "transparent", color: "inherit", fontSize: 16, lineHeight: 1, cursor: "pointer", opacity: 0.8 }}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
