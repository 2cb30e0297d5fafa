// @vitest-environment node
import { describe, expect, it } from "vitest";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliDecompressSync } from "node:zlib";
import { generate, mimeOf } from "../../scripts/embed-assets.mjs";

function tempDist(files: Record<string, string>) {
  const dir = mkdtempSync(join(tmpdir(), "pv-dist-"));
  for (const [path, body] of Object.entries(files)) {
    mkdirSync(join(dir, path, ".."), { recursive: true });
    writeFileSync(join(dir, path), body);
  }
  return dir;
}

// Reads the generated table back: rows of {path, bytes, stored, decoded, mime}.
function parseTable(cpp: string) {
  const arrays = new Map<string, Buffer>();
  for (const m of cpp.matchAll(/const unsigned char (kAsset\d+)\[\] = \{\n([\s\S]*?)\n\};/g)) {
    arrays.set(m[1], Buffer.from(m[2].split(/[\s,]+/).filter(Boolean).map((h) => parseInt(h, 16))));
  }
  return [...cpp.matchAll(/\{("(?:[^"\\]|\\.)*"), (kAsset\d+), (\d+)u, (\d+)u, "([^"]+)"\}/g)].map((m) => ({
    path: m[1],
    bytes: arrays.get(m[2])!,
    stored: Number(m[3]),
    decoded: Number(m[4]),
    mime: m[5],
  }));
}

describe("embed-assets", () => {
  it("writes every file sorted, Brotli-compressed, with exact sizes and MIME types", () => {
    const body = "<!doctype html>" + "x".repeat(5000);
    const dir = tempDist({ "index.html": body, "assets/b.js": "export{}", "assets/a.css": "a{}", "icon.svg": "<svg/>" });
    try {
      const rows = parseTable(generate(dir));
      expect(rows.map((r) => r.path)).toEqual(['"/assets/a.css"', '"/assets/b.js"', '"/icon.svg"', '"/index.html"']);
      expect(rows.map((r) => r.mime)).toEqual(["text/css", "text/javascript", "image/svg+xml", "text/html"]);
      const html = rows[3];
      expect(html.bytes.length).toBe(html.stored);
      expect(html.stored).toBeLessThan(200);
      expect(brotliDecompressSync(html.bytes).toString()).toBe(body);
      expect(html.decoded).toBe(Buffer.byteLength(body));
      expect(generate(dir)).toBe(generate(dir));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("escapes paths into plain C string literals", () => {
    const dir = tempDist({ 'we"ird??/é.png': "x" });
    try {
      expect(generate(dir)).toContain('"/we\\042ird\\077\\077/\\303\\251.png"');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it.each([
    ["/a.html", "text/html"],
    ["/a.JS", "text/javascript"],
    ["/a.png", "image/png"],
    ["/a.bin", "application/octet-stream"],
  ])("MIME of %s", (p, m) => expect(mimeOf(p)).toBe(m));
});

describe("check-dist", () => {
  const paths = [
    "index.html",
    "recorder.html",
    "icon.svg",
    "assets/main-2QFX7xG1.css",
    "assets/main-hlvNaGzj.js",
    "assets/recorder-Zc49xg1r.js",
    "assets/core-CATTMXHr.js",
    "assets/window-DTM1DeRC.js",
    "assets/event-nVOEOGOv.js",
  ];
  const run = (dir: string) => spawnSync("node", ["scripts/check-dist.mjs", dir], { encoding: "utf8" });

  it.each([
    ["the nine paths", {}, 0, "9 asset paths as expected"],
    ["an extra file", { "assets/extra.js": "x" }, 1, "unexpected: /assets/extra.js"],
    ["an overlay over budget", { "assets/recorder-Zc49xg1r.js": "x".repeat(10_001) }, 1, "over budget: overlay script"],
  ])("%s", (_label, extra, status, text) => {
    const dir = tempDist({ ...Object.fromEntries(paths.map((p) => [p, "x"])), ...extra });
    try {
      const r = run(dir);
      expect(r.status).toBe(status);
      expect(r.stdout + r.stderr).toContain(text);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("a missing file fails", () => {
    const dir = tempDist(Object.fromEntries(paths.slice(1).map((p) => [p, "x"])));
    try {
      const r = run(dir);
      expect(r.status).toBe(1);
      expect(r.stderr).toContain("missing: /index.html");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
