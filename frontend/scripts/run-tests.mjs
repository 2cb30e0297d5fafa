// npm test: type check, unit tests, the HTML-sink guard, the dist and budget check, and the
// browser tests in Debian's Chromium. Expects `npm ci && npm run build` before. Without the
// browser the run fails: skipped browser tests would let it pass untested.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";

const CHROMIUM = process.env.PV_CHROMIUM ?? "/usr/bin/chromium";
const steps = [
  ["type check", "npx", ["tsc", "--noEmit"]],
  ["unit tests", "npx", ["vitest", "run"]],
  ["HTML-sink guard", "node", ["scripts/check-sinks.mjs", "src"]],
  ["dist and budget", "node", ["scripts/check-dist.mjs", "dist"]],
];
let failed = 0;
if (existsSync(CHROMIUM)) steps.push(["browser tests", "npx", ["vitest", "run", "--config", "vitest.e2e.config.ts"]]);
else {
  failed++;
  console.error(`run-tests: ${CHROMIUM} not found (scripts/install-deps.sh installs it; PV_CHROMIUM names another): the browser tests cannot run`);
}

for (const [label, cmd, args] of steps) {
  console.log(`\n== ${label}`);
  const r = spawnSync(cmd, args, { stdio: "inherit" });
  if (r.status !== 0) {
    failed++;
    console.error(`run-tests: ${label} failed`);
  }
}
process.exit(failed ? 1 : 0);
