import { afterEach, vi } from "vitest";
import { cleanup } from "@testing-library/preact";

// jsdom has no canvas; the views cope with a missing 2D context.
const browserLike = typeof window !== "undefined";
if (browserLike) {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
}

afterEach(() => {
  vi.useRealTimers();
  if (!browserLike) return;
  cleanup();
  delete window.__PV_SHELL__;
  window.localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});
