// The one list of page assets the shell serves; the build, the budget and the embed step share it.
export const ASSET_PATHS = [
  "/assets/core-CATTMXHr.js",
  "/assets/event-nVOEOGOv.js",
  "/assets/main-2QFX7xG1.css",
  "/assets/main-hlvNaGzj.js",
  "/assets/recorder-Zc49xg1r.js",
  "/assets/window-DTM1DeRC.js",
  "/icon.svg",
  "/index.html",
  "/recorder.html",
];

// Minified byte budgets (1 KB = 1000 bytes).
export const BUDGETS = [
  { label: "framework chunk + main script", paths: ["/assets/core-CATTMXHr.js", "/assets/main-hlvNaGzj.js"], max: 300_000 },
  { label: "overlay script", paths: ["/assets/recorder-Zc49xg1r.js"], max: 10_000 },
];
