// Screenshots of every screen for a human look: PV_SHOTS=<outDir> npm run test:e2e
import { it } from "vitest";
import { startHarness } from "./chromium";

const out = process.env.PV_SHOTS ?? "";
it.skipIf(out === "")("takes screenshots of every screen", async () => {
const h = await startHarness();
const crells = [
  { id: "a1", title: "Invoice export", date: "05 Mar 2025, 14:30", screenshots_count: 12, session_dir: "/d/s1" },
  { id: "a2", title: "Invoice export 2", date: "06 Mar 2025, 09:10", screenshots_count: 7, session_dir: "/d/s2" },
];
const fake = {
  crells,
  groups: [
    { confidence: 0.8999999761581421, crells, dominant_app: "Firefox", pattern_id: "p1", task_name: "Export invoices", task_type: "export" },
    { confidence: 0.49, crells: [crells[0]], dominant_app: "Files", pattern_id: "", task_name: "Sort files", task_type: "files" },
  ],
  setupComplete: false,
  events: { 0: [{ type: "Click", x: 400, y: 300, button: "left", label: null, ts: 1 }, { type: "Click", x: 420, y: 310, button: "left", label: null, ts: 2 }] },
  descriptions: { 0: "A spreadsheet with an Export button" },
};
for (const scheme of ["light", "dark"] as const) {
  const ctx = await h.newContext({ viewport: { width: 1000, height: 720 }, colorScheme: scheme });
  const page = await h.open("/index.html", fake, ctx);
  await page.getByText("Set up your AI brain").waitFor();
  await page.getByTestId("group-list").getByText("Export invoices").click();
  await page.screenshot({ path: `${out}/main-${scheme}.png` });
  await page.getByRole("button", { name: "View details →" }).click();
  await page.screenshot({ path: `${out}/group-${scheme}.png` });
  await page.getByRole("button", { name: "View" }).first().click();
  await page.getByTestId("teaching-canvas").waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${out}/teaching-${scheme}.png` });
  await page.getByTestId("teaching-panel").getByRole("button", { name: "← Back" }).click();
  await page.getByRole("button", { name: "← Back" }).click();
  await page.getByTestId("sidebar").getByText("Settings").click();
  await page.getByRole("button", { name: "+ Add", exact: true }).click();
  await page.getByRole("button", { name: "OpenAI" }).click();
  await page.screenshot({ path: `${out}/settings-${scheme}.png` });
  const rec = await h.open("/recorder.html?start=" + (Date.now() - 61000), fake, ctx);
  await page.waitForTimeout(700);
  await rec.screenshot({ path: `${out}/recorder-${scheme}.png` });
}
console.log("blocked:", h.blocked);
await h.close();
}, 60_000);
