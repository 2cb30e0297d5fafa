import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { errorText } from "../../native/bridge";
import { invoke } from "../../native/invoke";
import { listenScoped } from "../../native/event";
import type { AIConnection, OllamaStatus, SetupProgress, SystemSpecs, ThemeChoice } from "../../native/types";
import { randomId } from "../../lib/format";
import { APP_VERSION } from "../../lib/app";
import { displayText } from "../../lib/displayText";
import { buildConnection, MODEL_SERVER_HOST, MODEL_SERVER_SITE, PROVIDERS, providerById } from "./providers";
import { card, scrollArea, sectionLabel } from "./ui";

export const SETTINGS_REFRESH_MS = 2000;

const row: CSSProperties = { display: "flex", alignItems: "center", gap: 12, padding: "14px 16px" };
const title: CSSProperties = { fontSize: 14, fontWeight: 600, color: "var(--ink)" };
const sub: CSSProperties = { fontSize: 12, color: "var(--ink-muted)" };
const note: CSSProperties = { fontSize: 12, color: "var(--ink-faint)" };
const hair: CSSProperties = { height: 1, background: "var(--hairline)" };

function pill(active: boolean): CSSProperties {
  return {
    padding: "5px 12px",
    borderRadius: 9999,
    fontSize: 12,
    cursor: "pointer",
    background: active ? "var(--ink)" : "var(--surface-active)",
    color: active ? "var(--canvas)" : "var(--ink-secondary)",
  };
}
const linkButton: CSSProperties = { background: "transparent", color: "var(--ink-muted)", fontSize: 12, padding: "4px 6px", cursor: "pointer" };
const wideButton: CSSProperties = {
  width: "100%",
  background: "var(--ink)",
  color: "var(--canvas)",
  fontSize: 14,
  fontWeight: 600,
  padding: "10px 16px",
  borderRadius: 8,
  cursor: "pointer",
};

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={sectionLabel}>{label}</div>
      <div style={card}>{children}</div>
    </section>
  );
}

export function SettingsScreen({ theme, onSetTheme }: { theme: ThemeChoice; onSetTheme: (t: ThemeChoice) => void }) {
  const [specs, setSpecs] = useState<SystemSpecs | null>(null);
  const [status, setStatus] = useState<OllamaStatus | null>(null);
  const [connections, setConnections] = useState<AIConnection[]>([]);
  const [advanced, setAdvanced] = useState(false);
  const [adding, setAdding] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [pulling, setPulling] = useState(false);
  const [progress, setProgress] = useState<SetupProgress | null>(null);
  const [provider, setProvider] = useState("ollama");
  const [name, setName] = useState("");
  const [model, setModel] = useState("");
  const [apiKey, setApiKey] = useState("");
  const [saving, setSaving] = useState(false);
  const busy = installing || pulling;

  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const connectionsRef = useRef(connections);
  connectionsRef.current = connections;
  const apiKeyRef = useRef(apiKey);
  apiKeyRef.current = apiKey;
  // The key field is uncontrolled (a controlled one mirrors the key into its value attribute):
  // when it appears it takes back what was typed before a Cancel, and the focus.
  const keyField = useCallback((el: HTMLInputElement | null) => {
    if (!el) return;
    if (el.value !== apiKeyRef.current) el.value = apiKeyRef.current;
    el.focus();
  }, []);

  const checkServer = useCallback(async () => {
    let s: OllamaStatus;
    try {
      s = await invoke<OllamaStatus>("check_ollama");
    } catch {
      s = { running: false, models: [] };
    }
    if (mounted.current) setStatus({ running: s?.running === true, models: Array.isArray(s?.models) ? s.models : [] });
  }, []);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    (async () => {
      try {
        const s = await invoke<SystemSpecs>("get_system_specs");
        if (mounted.current) setSpecs(s);
      } catch (e) {
        console.error("Failed to load system specs:", e);
      }
      try {
        const list = await invoke<AIConnection[]>("load_ai_connections");
        if (mounted.current) setConnections(Array.isArray(list) ? list : []);
      } catch (e) {
        // Only the error: the list holds keys.
        console.error("Failed to load AI connections:", e);
      }
      if (mounted.current) await checkServer();
    })();
    const release = listenScoped<SetupProgress>("ollama_progress", (e) => {
      const p = e.payload;
      setProgress(p);
      if (p?.stage === "done" || p?.stage === "model_ready") {
        const t = setTimeout(() => {
          pending.delete(t);
          if (!mounted.current) return;
          setInstalling(false);
          setPulling(false);
          setProgress(null);
          void checkServer();
        }, SETTINGS_REFRESH_MS);
        pending.add(t);
      }
    });
    return () => {
      mounted.current = false;
      release();
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, [checkServer]);

  const oneClickSetup = async () => {
    if (!specs) return;
    setInstalling(true);
    setProgress({ stage: "starting", message: "Starting installation…", percent: 5 });
    try {
      await invoke("install_ollama");
      if (mounted.current) setPulling(true);
      await invoke("pull_ollama_model", { model: specs.recommended_model });
      await invoke("pull_ollama_model", { model: specs.vision_model });
    } catch (e) {
      if (!mounted.current) return;
      setInstalling(false);
      setPulling(false);
      setProgress({ stage: "error", message: `Installation failed — try manually at ${MODEL_SERVER_HOST}`, percent: 0, detail: errorText(e) });
    }
  };

  const save = async (list: AIConnection[]) => {
    await invoke("save_ai_connections", { connections: list });
    if (mounted.current) setConnections(list);
  };

  const connect = async () => {
    const conn = buildConnection({ provider, name, model, apiKey: apiKeyRef.current }, randomId());
    if (!conn) return;
    setSaving(true);
    try {
      await save([...connectionsRef.current, conn]);
      if (!mounted.current) return;
      setAdding(false);
      setName("");
      setModel("");
      setApiKey("");
      setProvider("ollama");
    } catch (e) {
      console.error("Failed to save AI connections:", e);
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const toggleEnabled = (id: string) =>
    save(connectionsRef.current.map((c) => (c.id === id ? { ...c, enabled: !c.enabled } : c))).catch((e) =>
      console.error("Failed to save AI connections:", e),
    );
  const remove = (id: string) =>
    save(connectionsRef.current.filter((c) => c.id !== id)).catch((e) => console.error("Failed to save AI connections:", e));

  const current = providerById(provider);
  const isErr = progress?.stage === "error";
  const showProgress = (busy && progress !== null) || isErr;
  const running = status?.running === true;
  const models = status?.models ?? [];
  const advancedSwitch = (
    <button type="button" style={linkButton} onClick={() => setAdvanced((a) => !a)}>
      {advanced ? "Simple ↑" : "Advanced ↓"}
    </button>
  );

  return (
    <main data-testid="settings-screen" style={scrollArea}>
      <div style={{ maxWidth: 680, margin: "0 auto", padding: "48px 48px 64px", display: "flex", flexDirection: "column", gap: 28 }}>
        <h1 style={{ fontSize: 32, fontWeight: 700 }}>Settings</h1>

        <Section label="Appearance">
          <div style={row}>
            <div style={{ flex: 1 }}>
              <div style={title}>Theme</div>
              <div style={sub}>Light, dark, or follow system</div>
            </div>
            {(["light", "dark", "system"] as const).map((choice) => (
              <button key={choice} type="button" style={pill(theme === choice)} onClick={() => onSetTheme(choice)}>
                {choice === "light" ? "Light" : choice === "dark" ? "Dark" : "System"}
              </button>
            ))}
          </div>
        </Section>

        <Section label="AI Brain">
          {!running && !busy && (
            <div style={{ ...row, flexDirection: "column", alignItems: "stretch", gap: 12 }}>
              <div style={{ display: "flex", alignItems: "flex-start", gap: 12 }}>
                <div style={{ flex: 1 }}>
                  <div style={title}>Set up your AI brain</div>
                  <div style={sub}>Free · Private · Runs 100% on your PC · No internet needed after setup</div>
                </div>
                {advancedSwitch}
              </div>
              {advanced && specs && (
                <div style={{ background: "var(--canvas-soft)", borderRadius: 8, padding: "10px 12px", display: "grid", gridTemplateColumns: "120px 1fr", rowGap: 6, fontSize: 12 }}>
                  <span style={{ color: "var(--ink-muted)" }}>Your PC</span>
                  <span>
                    {specs.ram_gb} GB RAM · {specs.disk_gb} GB free
                  </span>
                  <span style={{ color: "var(--ink-muted)" }}>Brain model</span>
                  <span>
                    {specs.recommended_model}
                    <span style={{ fontSize: 11, color: "var(--ink-faint)" }}>{" — " + specs.recommended_reason}</span>
                  </span>
                  <span style={{ color: "var(--ink-muted)" }}>Vision model</span>
                  <span>{specs.vision_model}</span>
                  <span style={{ color: "var(--ink-muted)" }}>Provider</span>
                  <span>Ollama (open source)</span>
                </div>
              )}
              <button type="button" style={wideButton} onClick={() => void oneClickSetup()}>
                Set up AI brain — one click
              </button>
              <div style={note}>Downloads and installs automatically. Takes 5–10 min depending on internet speed.</div>
            </div>
          )}

          {showProgress && (
            <div data-testid="setup-progress" style={{ ...row, flexDirection: "column", alignItems: "stretch", gap: 8 }}>
              <div style={title}>{isErr ? "Installation failed" : "Setting up AI brain…"}</div>
              <div style={sub}>{displayText(progress?.message)}</div>
              {isErr && displayText(progress?.detail).trim() !== "" && (
                <div data-testid="setup-error-detail" style={{ ...sub, wordBreak: "break-word" }}>
                  {displayText(progress?.detail)}
                </div>
              )}
              {!isErr && (
                <div style={{ height: 4, background: "var(--surface-active)", borderRadius: 4, overflow: "hidden" }}>
                  <div
                    style={{
                      height: "100%",
                      width: `${Math.min(100, Math.max(0, Number(progress?.percent) || 0))}%`,
                      background: "var(--ink)",
                      transition: "width .5s ease",
                    }}
                  />
                </div>
              )}
              {isErr && (
                <a href={MODEL_SERVER_SITE} target="_blank" rel="noopener noreferrer" style={{ fontSize: 12 }}>
                  Install manually at {MODEL_SERVER_HOST} →
                </a>
              )}
            </div>
          )}

          {running && !busy && (
            <div style={{ ...row, flexDirection: "column", alignItems: "stretch", gap: 10 }}>
              <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
                <span style={{ width: 8, height: 8, borderRadius: "50%", background: "var(--success)", flexShrink: 0 }} />
                <div style={{ flex: 1 }}>
                  <div style={title}>AI brain ready</div>
                  <div style={sub}>
                    {models.length} model{models.length === 1 ? "" : "s"} installed · Local · Private
                  </div>
                </div>
                {advancedSwitch}
                <button type="button" title="Check again" style={linkButton} onClick={() => void checkServer()}>
                  ↻
                </button>
              </div>
              {advanced && (
                <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
                  {models.map((m) => (
                    <span key={m} style={{ ...pill(false), cursor: "default" }}>
                      {m}
                    </span>
                  ))}
                  {specs && (
                    <button
                      type="button"
                      style={{ ...pill(false), background: "transparent", border: "1px dashed var(--border)" }}
                      onClick={() => {
                        invoke("pull_ollama_model", { model: specs.recommended_model }).catch((e) =>
                          console.error("Failed to pull model:", e),
                        );
                      }}
                    >
                      + Add model
                    </button>
                  )}
                </div>
              )}
            </div>
          )}

          <div style={hair} />
          <div style={{ ...row, paddingBottom: adding || connections.length > 0 ? 8 : 14 }}>
            <div style={{ ...title, flex: 1 }}>Other AI connections</div>
            <button type="button" style={linkButton} onClick={() => setAdding((a) => !a)}>
              {adding ? "Cancel" : "+ Add"}
            </button>
          </div>

          {adding && (
            <div data-testid="add-form" style={{ padding: "0 16px 14px", display: "flex", flexDirection: "column", gap: 10 }}>
              <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
                {PROVIDERS.filter((p) => p.id !== "ollama").map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    style={pill(provider === p.id)}
                    onClick={() => {
                      setProvider(p.id);
                      setModel(p.placeholder ?? "");
                    }}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
              {current && !current.local && (
                <>
                  <div style={{ display: "flex", alignItems: "center" }}>
                    <span style={{ fontSize: 12, fontWeight: 600, color: "var(--ink-secondary)", flex: 1 }}>Your API key</span>
                    {current.keyUrl && (
                      <a href={`https://${current.keyUrl}`} target="_blank" rel="noopener noreferrer" style={{ fontSize: 12 }}>
                        Get key →
                      </a>
                    )}
                  </div>
                  <input
                    type="password"
                    placeholder="Paste your API key here"
                    autoComplete="off"
                    ref={keyField}
                    onChange={(e) => setApiKey(e.target.value)}
                  />
                  <div style={note}>Stored only on your PC. Never shared with anyone.</div>
                </>
              )}
              {advanced && current && (
                <>
                  <label style={{ fontSize: 12, color: "var(--ink-secondary)", display: "flex", flexDirection: "column", gap: 4 }}>
                    Name
                    <input type="text" value={name} placeholder={`e.g. My ${current.label}`} onChange={(e) => setName(e.target.value)} />
                  </label>
                  <label style={{ fontSize: 12, color: "var(--ink-secondary)", display: "flex", flexDirection: "column", gap: 4 }}>
                    Model
                    <input type="text" value={model} placeholder={current.placeholder ?? "model name"} onChange={(e) => setModel(e.target.value)} />
                  </label>
                </>
              )}
              <div style={note}>Text context only sent to AI — screenshots and recordings never leave your PC</div>
              <button
                type="button"
                disabled={saving || apiKey.trim() === ""}
                style={{ ...wideButton, opacity: saving || apiKey.trim() === "" ? 0.4 : 1 }}
                onClick={() => void connect()}
              >
                {saving ? "Connecting…" : "Connect"}
              </button>
            </div>
          )}

          {connections.length === 0 && !adding && (
            <div style={{ padding: "0 16px 14px", fontSize: 12, fontStyle: "italic", color: "var(--ink-faint)" }}>No other AI connected</div>
          )}
          {connections.map((c) => (
            <div key={c.id} data-testid="connection-row" style={{ ...row, borderTop: "1px solid var(--hairline)", padding: "10px 16px" }}>
              <span style={{ width: 6, height: 6, borderRadius: "50%", background: c.enabled ? "var(--success)" : "var(--border)", flexShrink: 0 }} />
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ fontSize: 13, fontWeight: 500, color: "var(--ink)" }}>{c.name}</div>
                <div style={sub}>
                  {c.provider} · {c.model}
                  {c.provider === "ollama" ? " · Local" : " · Cloud"}
                </div>
              </div>
              <button type="button" style={linkButton} onClick={() => void toggleEnabled(c.id)}>
                {c.enabled ? "Disable" : "Enable"}
              </button>
              <button type="button" style={{ ...linkButton, color: "var(--danger)" }} onClick={() => void remove(c.id)}>
                Remove
              </button>
            </div>
          ))}
        </Section>

        <Section label="About">
          {[
            ["Parvolin", "capture · learn · repeat", `v${APP_VERSION}`],
            ["Your data", "Recordings and patterns stay on your PC — always", "Local only"],
            ["Analytics", "We only count installs — no personal data ever", "Anonymous"],
          ].map(([label, desc, value], i) => (
            <div key={label} style={{ ...row, borderTop: i === 0 ? "none" : "1px solid var(--hairline)" }}>
              <div style={{ flex: 1 }}>
                <div style={title}>{label}</div>
                <div style={sub}>{desc}</div>
              </div>
              <span style={{ fontSize: 12, color: "var(--ink-muted)" }}>{value}</span>
            </div>
          ))}
        </Section>
      </div>
    </main>
  );
}
