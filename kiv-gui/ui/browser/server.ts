// A tiny static server for the built bundle on 127.0.0.1 and a free port, started and stopped
// inside the test process (nothing outlives the run).
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import type { AddressInfo } from "node:net";

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".woff2": "font/woff2",
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

export interface ServeOptions {
  /** The Content-Security-Policy sent with each page, by its path ("/index.html"). */
  pagePolicies?: Record<string, string>;
}

export async function serveFolder(root: string, options: ServeOptions = {}): Promise<StaticServer> {
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (path === "/favicon.ico") {
      res.writeHead(204).end(); // the page has none; spare the tests a 404 in the console
      return;
    }
    const rel = normalize(path === "/" ? "/index.html" : path);
    const file = join(root, rel);
    if (!file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    const policy = options.pagePolicies?.[rel.split(sep).join("/")];
    readFile(file).then(
      (body) =>
        res
          .writeHead(200, {
            "content-type": types[extname(file)] ?? "application/octet-stream",
            ...(policy === undefined ? {} : { "content-security-policy": policy }),
          })
          .end(body),
      () => res.writeHead(404).end(),
    );
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
