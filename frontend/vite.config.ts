import { defineConfig, loadEnv, type Plugin } from "vite";
import { resolve } from "node:path";

// The shell serves these exact paths from its compiled-in table, so every output name is fixed.
const ENTRY_FILES: Record<string, string> = {
  main: "assets/main-hlvNaGzj.js",
  recorder: "assets/recorder-Zc49xg1r.js",
};
const CHUNK_FILES: Record<string, string> = {
  core: "assets/core-CATTMXHr.js",
  window: "assets/window-DTM1DeRC.js",
  event: "assets/event-nVOEOGOv.js",
};
const CSS_FILE = "assets/main-2QFX7xG1.css";

const fromHere = (p: string) => resolve(import.meta.dirname, p);

// The web-font stylesheet is a build setting; empty means system fonts and no request at all.
export function fontImportLine(url: string): string {
  const trimmed = url.trim();
  if (trimmed === "") return "";
  if (!/^https:\/\/[^\s"'()\\]+$/.test(trimmed)) {
    throw new Error(`VITE_FONT_URL must be a plain https address, got: ${trimmed}`);
  }
  return `@import url("${trimmed}");\n`;
}

function webFont(url: string): Plugin {
  const line = fontImportLine(url);
  return {
    name: "pv-web-font",
    enforce: "pre",
    transform(code, id) {
      if (line === "" || !id.endsWith("/src/styles/main.css")) return null;
      return { code: line + code, map: null };
    },
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, import.meta.dirname, "VITE_");
  return {
    base: "/",
    plugins: [webFont(env.VITE_FONT_URL ?? "")],
    oxc: { jsx: { runtime: "automatic", importSource: "react" } },
    build: {
      target: "es2022",
      outDir: "dist",
      emptyOutDir: true,
      sourcemap: false,
      modulePreload: { polyfill: false },
      cssCodeSplit: true,
      assetsInlineLimit: 0,
      rolldownOptions: {
        input: {
          main: fromHere("index.html"),
          recorder: fromHere("recorder.html"),
        },
        output: {
          entryFileNames: (chunk) => ENTRY_FILES[chunk.name] ?? `assets/unexpected-${chunk.name}.js`,
          chunkFileNames: (chunk) => CHUNK_FILES[chunk.name] ?? `assets/unexpected-${chunk.name}.js`,
          assetFileNames: (asset) => {
            const name = asset.names[0] ?? "";
            return name.endsWith(".css") ? CSS_FILE : `assets/unexpected-${name}`;
          },
          codeSplitting: {
            groups: [
              {
                name: "core",
                test: /node_modules[\\/](preact|react|react-dom)[\\/]|src[\\/]native[\\/](invoke|bridge)\.ts$/,
                priority: 3,
              },
              { name: "window", test: /src[\\/]native[\\/]window\.ts$/, priority: 2 },
              { name: "event", test: /src[\\/]native[\\/]event\.ts$/, priority: 2 },
            ],
          },
        },
      },
    },
  };
});
