import { act } from "@testing-library/preact";
import { vi } from "vitest";

export const SPECS = {
  disk_gb: 100,
  os: "linux",
  ram_gb: 16,
  recommended_model: "llama3.2:3b",
  recommended_reason: "fits 16 GB",
  vision_model: "moondream",
};

export const CRELL_A = { id: "a1", title: "Invoices 1", date: "05 Mar 2025, 14:30", screenshots_count: 3, session_dir: "/d/sessions/s1" };
export const CRELL_B = { id: "a2", title: "Invoices 2", date: "06 Mar 2025, 09:10", screenshots_count: 5, session_dir: "/d/sessions/s2" };
export const GROUP = {
  confidence: 0.8999999761581421,
  crells: [CRELL_A, CRELL_B],
  dominant_app: "Firefox",
  pattern_id: "p1",
  task_name: "Export invoices",
  task_type: "export",
};

export function useFakeClock() {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
}

// Runs the clock forward and lets every answer that became due settle.
export async function tick(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}
