import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { resolve } from "node:path";
import { serveDist } from "./serve";

export const CHROMIUM = process.env.PV_CHROMIUM ?? "/usr/bin/chromium";
export const FAKE_CORE = resolve(import.meta.dirname, "../fake/fakeCore.js");
export const DIST = resolve(import.meta.dirname, "../../dist");

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // Second fence behind the request routing: no host name but loopback resolves.
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
];

export interface Harness {
  origin: string;
  // Requests that were not for 127.0.0.1; each was aborted. Must stay at zero.
  blocked: string[];
  newContext(opts?: Parameters<Browser["newContext"]>[0]): Promise<BrowserContext>;
  // A context without request interception (which slows every load), for timing only: requests
  // are watched, and any that is not for 127.0.0.1 is counted in blocked; the resolver rule
  // above keeps it from leaving.
  newWatchedContext(opts?: Parameters<Browser["newContext"]>[0]): Promise<BrowserContext>;
  open(path: string, fake?: unknown, ctx?: BrowserContext, beforeGoto?: (page: Page) => Promise<void>): Promise<Page>;
  close(): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const server = await serveDist(DIST, {
    // The stylesheet alone, before and without any page script.
    "/__tokens.html":
      '<!doctype html><html><head><link rel="stylesheet" href="/assets/main-2QFX7xG1.css"></head>' +
      '<body><button id="b" disabled>x</button><button id="p">press</button>' +
      '<div id="m" style="animation: pulse 1.2s ease-in-out infinite; transition: width .5s ease"></div></body></html>',
  });
  // Playwright starts Chromium on a fresh temporary --user-data-dir of its own and removes it on
  // close; each test context on top of it has its own storage.
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
  const blocked: string[] = [];
  const contexts: BrowserContext[] = [];
  const prepared = new WeakSet<BrowserContext>();

  const newContext = async (opts?: Parameters<Browser["newContext"]>[0]) => {
    const ctx = await browser.newContext(opts);
    contexts.push(ctx);
    await ctx.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === "127.0.0.1" || url.protocol === "data:" || url.protocol === "blob:") return route.continue();
      blocked.push(route.request().url());
      return route.abort();
    });
    return ctx;
  };

  const newWatchedContext = async (opts?: Parameters<Browser["newContext"]>[0]) => {
    const ctx = await browser.newContext(opts);
    contexts.push(ctx);
    ctx.on("request", (req) => {
      const url = new URL(req.url());
      if (url.hostname !== "127.0.0.1" && url.protocol !== "data:" && url.protocol !== "blob:") blocked.push(req.url());
    });
    return ctx;
  };

  return {
    origin: server.origin,
    blocked,
    newContext,
    newWatchedContext,
    async open(path, fake = {}, ctx, beforeGoto) {
      const c = ctx ?? (await newContext());
      if (!prepared.has(c)) {
        prepared.add(c);
        await c.addInitScript((cfg) => {
          (window as unknown as { __PV_FAKE__: unknown }).__PV_FAKE__ = cfg;
        }, fake);
        await c.addInitScript({ path: FAKE_CORE });
      }
      const page = await c.newPage();
      page.on("pageerror", (e) => console.error("page error:", e.message));
      if (beforeGoto) await beforeGoto(page);
      await page.goto(server.origin + path);
      return page;
    },
    async close() {
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}
