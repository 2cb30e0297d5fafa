// npm test: type check, unit tests, the HTML-sink guard, the dist and budget check, and the
// browser tests when Debian's Chromium is installed. Expects `npm ci && npm run build` before.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";

const CHROMIUM = process.env.PV_CHROMIUM ?? "/usr/bin/chromium";
const steps = [
  ["type check", "npx", ["tsc", "--noEmit"]],
  ["unit tests", "npx", ["vitest", "run"]],
  ["HTML-sink guard", "node", ["scripts/check-sinks.mjs", "src"]],
  ["dist and budget", "node", ["scripts/check-dist.mjs", "dist"]],
];
if (existsSync(CHROMIUM)) steps.push(["browser tests", "npx", ["vitest", "run", "--config", "vitest.e2e.config.ts"]]);
else console.log(`run-tests: ${CHROMIUM} not found, browser tests skipped`);

let failed = 0;
for (const [label, cmd, args] of steps) {
  console.log(`\n== ${label}`);
  const r = spawnSync(cmd, args, { stdio: "inherit" });
  if (r.status !== 0) {
    failed++;
    console.error(`run-tests: ${label} failed`);
  }
}
process.exit(failed ? 1 : 0);
