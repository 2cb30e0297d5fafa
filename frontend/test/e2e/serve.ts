import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const MIME: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

// Serves the built pages on 127.0.0.1 the way the shell does: by path, query stripped.
// extraPages: test-only documents served beside the pages (never part of dist).
export async function serveDist(
  dir: string,
  extraPages: Record<string, string> = {},
): Promise<{ origin: string; close: () => Promise<void> }> {
  const root = normalize(dir);
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (Object.hasOwn(extraPages, path)) {
      res.writeHead(200, { "content-type": "text/html" }).end(extraPages[path]);
      return;
    }
    const file = normalize(join(root, path === "/" ? "/index.html" : path));
    if (!file.startsWith(root + sep)) {
      res.writeHead(404).end("asset not found: " + path);
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": MIME[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end("asset not found: " + path);
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const addr = server.address();
  const port = typeof addr === "object" && addr ? addr.port : 0;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
