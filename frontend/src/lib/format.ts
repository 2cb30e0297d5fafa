// Small text helpers shared by the screens.

export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

// Deleting a task takes every recording, session folder and pattern of it with it.
export function deleteTaskQuestion(recordings: number): string {
  return `Delete this task and its ${plural(recordings, "recording")} permanently?`;
}

// "05 Mar 2025, 14:30" -> "05 Mar 2025"
export function datePart(date: string): string {
  const i = date.indexOf(",");
  return i < 0 ? date : date.slice(0, i);
}

// "05 Mar 2025, 14:30" -> "05"
export function dayPart(date: string): string {
  const d = datePart(date);
  const i = d.indexOf(" ");
  return i < 0 ? d : d.slice(0, i);
}

// A confidence that is missing or not finite counts as none at all.
export function confidenceValue(c: number | null | undefined): number {
  return typeof c === "number" && Number.isFinite(c) ? c : 0;
}

export function percent(c: number | null | undefined): string {
  return `${Math.round(confidenceValue(c) * 100)}%`;
}

export function barWidth(c: number | null | undefined): string {
  return `${Math.min(100, Math.max(0, confidenceValue(c) * 100))}%`;
}

// Random base-36 digits for page-made ids.
export function randomId(): string {
  return Math.random().toString(36).slice(2, 11) || "0";
}
