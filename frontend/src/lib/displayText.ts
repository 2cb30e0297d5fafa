// Progress lines come from a child program's output and may carry terminal control sequences;
// those are dropped before the text is shown. The text is always rendered as text, never markup.
const ANSI = /\u001b\[[0-?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)|\u001b[@-Z\\-_]/g;
const CONTROL = /[\u0000-\u0008\u000b-\u001f\u007f]/g;

export function displayText(s: unknown): string {
  return String(s ?? "").replace(ANSI, "").replace(CONTROL, "");
}
