// A tiny static file server for the browser tests of exported sites: serves
// one folder on 127.0.0.1 (a free port) with the content types a site needs,
// answers only GET and HEAD, never leaves the folder (a path that climbs out,
// a directory or a missing file is a 404), and logs every request it answered
// so a test can see what the viewer fetched.

import { realpathSync, statSync } from "node:fs";
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".webmanifest": "application/manifest+json",
};

/** The file below `root` that a request path names, or null when it names none (outside, not a file, undecodable). */
export function fileFor(root, urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (rel.includes("\0")) return null;
  rel = rel.replace(/^\/+/, "") || "index.html";
  const file = path.resolve(root, rel);
  if (!file.startsWith(root + path.sep)) return null;
  try {
    // A link inside the folder must not lead out of it either.
    const real = realpathSync(file);
    if (!real.startsWith(root + path.sep) || !statSync(real).isFile()) return null;
    return real;
  } catch {
    return null;
  }
}

/** Serves `folder`; resolves to { url (ending in "/"), served: [{ path, query, status }], close() }. */
export function serveFolder(folder) {
  const root = realpathSync(folder);
  const served = [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const answer = (status, headers = {}, body = undefined) => {
      served.push({ path: url.pathname, query: url.search, status });
      res.writeHead(status, headers).end(body);
    };
    if (req.method !== "GET" && req.method !== "HEAD") return answer(405, { allow: "GET, HEAD" });
    const file = fileFor(root, url.pathname);
    if (!file) return answer(404);
    let body;
    try {
      body = await readFile(file);
    } catch {
      return answer(404);
    }
    const type = TYPES[path.extname(file).toLowerCase()] ?? "application/octet-stream";
    answer(200, { "content-type": type, "content-length": body.length }, req.method === "HEAD" ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        served,
        close: () =>
          new Promise((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      }),
    );
  });
}
