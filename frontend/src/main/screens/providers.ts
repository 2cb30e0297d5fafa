export interface ProviderOption {
  id: string;
  label: string;
  local: boolean;
  keyUrl: string | null; // kept without the scheme, opened over https
  placeholder: string | null;
}

export const PROVIDERS: ProviderOption[] = [
  { id: "ollama", label: "Ollama", local: true, keyUrl: null, placeholder: null },
  { id: "openai", label: "OpenAI", local: false, keyUrl: "platform.openai.com/api-keys", placeholder: "gpt-4o" },
  { id: "anthropic", label: "Claude (Anthropic)", local: false, keyUrl: "console.anthropic.com/settings/keys", placeholder: "claude-3-5-sonnet-20241022" },
  { id: "groq", label: "Groq", local: false, keyUrl: "console.groq.com/keys", placeholder: "llama-3.3-70b-versatile" },
  { id: "custom", label: "Custom", local: false, keyUrl: null, placeholder: "model-name" },
];

export const MODEL_SERVER_HOST = "ollama.com";
export const MODEL_SERVER_SITE = "https://ollama.com/download";

export function providerById(id: string): ProviderOption | undefined {
  return PROVIDERS.find((p) => p.id === id);
}

export interface ConnectDraft {
  provider: string;
  name: string;
  model: string;
  apiKey: string;
}

// The connection that "Connect" adds, or null when the name or model is still blank.
export function buildConnection(draft: ConnectDraft, id: string) {
  const p = providerById(draft.provider);
  const name = (draft.name === "" ? (p?.label ?? draft.provider) : draft.name).trim();
  const model = (draft.model === "" ? (p?.placeholder ?? "") : draft.model).trim();
  if (name === "" || model === "") return null;
  const key = draft.apiKey.trim();
  return {
    id,
    name,
    provider: draft.provider,
    model,
    ...(key === "" ? {} : { api_key: key }),
    enabled: true,
  };
}
