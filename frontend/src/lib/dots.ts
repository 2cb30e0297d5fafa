// The frames the teaching view's navigation dots stand for: at most 20, spread evenly.
export function dotFrames(count: number): number[] {
  const n = Math.min(Math.max(0, Math.floor(count)), 20);
  return Array.from({ length: n }, (_, a) => Math.floor((a * count) / n));
}
