// "MM:SS" of whole seconds; minutes past 99 are shown in full.
export function formatClock(elapsedSeconds: number): string {
  const s = Math.max(0, Math.floor(elapsedSeconds));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(s / 60))}:${pad(s % 60)}`;
}

// The recording's start from the page address; absent or unreadable means the load time.
export function parseStart(search: string, loadTime: number): number {
  const raw = new URLSearchParams(search).get("start");
  if (raw === null || !/^\s*[+-]?\d+\s*$/.test(raw)) return loadTime;
  const n = Number.parseInt(raw, 10);
  return Number.isFinite(n) ? n : loadTime;
}

export function elapsedSeconds(now: number, start: number): number {
  return Math.max(0, Math.floor((now - start) / 1000));
}
