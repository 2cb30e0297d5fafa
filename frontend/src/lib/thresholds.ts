import { confidenceValue } from "./format";

// Confidences are single-precision values widened to double (a stored 0.9 reads
// 0.8999999761581421), so they are compared in single precision against the thresholds.
export function atLeast(c: number | null | undefined, threshold: number): boolean {
  return Math.fround(confidenceValue(c)) >= Math.fround(threshold);
}

export function confidenceColor(c: number | null | undefined): string {
  if (atLeast(c, 0.8)) return "var(--success)";
  if (atLeast(c, 0.5)) return "var(--warning)";
  return "var(--danger)";
}

// The task-group screen's four steps.
export function confidenceStatus(c: number | null | undefined): string {
  if (atLeast(c, 0.9)) return "Ready to automate";
  if (atLeast(c, 0.7)) return "Learning well";
  if (atLeast(c, 0.5)) return "Still learning";
  return "Needs more data";
}

// The main screen's open row uses three steps of its own.
export function rowStatus(c: number | null | undefined): string {
  if (atLeast(c, 0.9)) return "Ready to automate";
  if (atLeast(c, 0.6)) return "Still learning";
  return "Needs more data";
}

export function improveAdvice(c: number | null | undefined, recordings: number): string {
  if (atLeast(c, 0.9)) return "";
  const k = Math.max(1, 5 - recordings);
  return ` — record ${k} more time${k === 1 ? "" : "s"} to improve`;
}
