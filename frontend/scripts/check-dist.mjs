// Fails the build when dist does not hold exactly the asset paths the shell serves, or a script
// outgrows its budget.
import { statSync, existsSync } from "node:fs";
import { join } from "node:path";
import { ASSET_PATHS, BUDGETS } from "./asset-paths.mjs";
import { listFiles } from "./list-files.mjs";

const dist = process.argv[2] ?? "dist";
if (!existsSync(dist)) {
  console.error(`check-dist: ${dist} does not exist; run the build first`);
  process.exit(1);
}
const found = listFiles(dist);
const missing = ASSET_PATHS.filter((p) => !found.includes(p));
const extra = found.filter((p) => !ASSET_PATHS.includes(p));
let failed = false;
if (missing.length || extra.length) {
  failed = true;
  if (missing.length) console.error(`check-dist: missing: ${missing.join(", ")}`);
  if (extra.length) console.error(`check-dist: unexpected: ${extra.join(", ")}`);
}
for (const b of BUDGETS) {
  const size = b.paths.reduce((n, p) => n + (found.includes(p) ? statSync(join(dist, p)).size : 0), 0);
  const line = `${b.label}: ${size} bytes (budget ${b.max})`;
  if (size > b.max) {
    failed = true;
    console.error(`check-dist: over budget: ${line}`);
  } else {
    console.log(`check-dist: ${line}`);
  }
}
if (failed) process.exit(1);
console.log(`check-dist: ${found.length} asset paths as expected`);
