import { callShell } from "./bridge";

// The shell's signed self-updater. The page only checks and downloads; it never installs.
export interface Update {
  version: string;
  download(): Promise<void>;
}

export async function check(): Promise<Update | null> {
  const answer = (await callShell("shell:updater.check", {})) as { version?: unknown } | null;
  if (!answer || typeof answer !== "object") return null;
  const version = typeof answer.version === "string" ? answer.version : String(answer.version ?? "");
  return {
    version,
    async download() {
      await callShell("shell:updater.download", {});
    },
  };
}
