// Texts from outside (window titles, labels, model output, error texts) must only ever be
// rendered as text. Fails when the page sources use any HTML sink.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { listFiles } from "./list-files.mjs";

const SINKS = ["innerHTML", "outerHTML", "dangerouslySetInnerHTML", "insertAdjacentHTML", "document.write", "createContextualFragment"];
const root = process.argv[2] ?? "src";
const hits = [];
for (const rel of listFiles(root)) {
  const lines = readFileSync(join(root, rel), "utf8").split("\n");
  lines.forEach((line, i) => {
    for (const s of SINKS) if (line.includes(s)) hits.push(`${root}${rel}:${i + 1}: ${s}`);
  });
}
if (hits.length) {
  console.error("check-sinks: HTML sinks found:\n" + hits.join("\n"));
  process.exit(1);
}
console.log(`check-sinks: no HTML sinks in ${root}`);
