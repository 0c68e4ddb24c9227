// Browser test of the page served by `quillmere --serve`: starts the program,
// opens the page in Debian's Chromium (headless, through playwright-core) and
// checks the start screen, and checks from node that the server refuses
// requests without the token or with a foreign Host.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere).

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { request } from "node:http";
import { createInterface } from "node:readline";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const VERSION = "2.5.0+VA26.3";
const START_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 5_000;

let program = null;
let server = null; // { url, origin, port, token }
let browser = null;

const running = (child) => child && child.exitCode === null && child.signalCode === null;

// Last resort if the test process ends without reaching `after`.
process.on("exit", () => {
  if (running(program)) program.kill("SIGKILL");
});

function startProgram() {
  return new Promise((resolve, reject) => {
    const child = spawn(programPath, ["--serve", "--port=0"], { stdio: ["ignore", "pipe", "inherit"] });
    program = child;
    let settled = false;
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(value);
    };
    const timer = setTimeout(
      () => settle(reject, new Error(`${programPath} printed no serving line within ${START_TIMEOUT_MS} ms`)),
      START_TIMEOUT_MS,
    );
    child.once("error", (err) => settle(reject, new Error(`cannot start ${programPath}: ${err.message}`)));
    child.once("exit", (code, signal) =>
      settle(reject, new Error(`${programPath} ended before serving (code ${code}, signal ${signal})`)),
    );
    // Reading goes on after the first line, so the program never blocks on a full pipe.
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => {
      const m = /^quillmere: serving (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([A-Za-z0-9_-]+))$/.exec(line);
      if (!m) {
        settle(reject, new Error(`unexpected first line from ${programPath}: ${JSON.stringify(line)}`));
        return;
      }
      const port = Number(m[2]);
      settle(resolve, { url: m[1], origin: `http://127.0.0.1:${port}`, port, token: m[3] });
    });
  });
}

async function stopProgram() {
  if (!running(program)) return;
  const exited = new Promise((resolve) => program.once("exit", resolve));
  program.kill("SIGTERM");
  const timer = setTimeout(() => program.kill("SIGKILL"), STOP_TIMEOUT_MS);
  await exited;
  clearTimeout(timer);
}

// A plain request with a chosen Host header (fetch does not let us set one).
function statusWithHost(pathname, host, headers) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: "127.0.0.1", port: server.port, path: pathname, method: "GET", headers: { ...headers, Host: host } },
      (res) => {
        res.resume();
        resolve(res.statusCode);
      },
    );
    req.setTimeout(10_000, () => req.destroy(new Error(`no answer for ${pathname}`)));
    req.on("error", reject);
    req.end();
  });
}

describe("quillmere --serve", () => {
  before(
    async () => {
      server = await startProgram();
      browser = await chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: [
          "--no-sandbox",
          "--disable-gpu",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--no-first-run",
        ],
      });
    },
    { timeout: 60_000 },
  );

  after(async () => {
    try {
      if (browser) await browser.close();
    } finally {
      await stopProgram();
    }
  });

  test("the start screen shows the heading and the program's version", { timeout: 60_000 }, async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const problems = [];
      page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
      page.on("console", (msg) => {
        if (msg.type() === "error") problems.push(`console error: ${msg.text()}`);
      });
      page.on("requestfailed", (req) => problems.push(`request failed: ${req.url()} ${req.failure()?.errorText}`));
      page.on("response", (res) => {
        if (res.status() >= 400) problems.push(`HTTP ${res.status()}: ${res.url()}`);
      });

      await page.goto(server.url, { waitUntil: "load" });
      assert.equal(await page.locator("h1").textContent(), "Quillmere");

      const tag = page.locator("#version-tag");
      await page
        .waitForFunction((text) => document.getElementById("version-tag")?.textContent === text, `v${VERSION}`, {
          timeout: 15_000,
        })
        .catch(() => {}); // the assertion below reports what is shown instead
      assert.equal(await tag.textContent(), `v${VERSION}`);
      assert.ok(await tag.isVisible(), "the version tag is visible");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("requests without the token are refused", async () => {
    const refused = [
      ["GET", "/", {}],
      ["GET", "/version", {}],
      ["GET", "/events?client=e2e", {}],
      ["POST", "/invoke/get_mca_metrics", {}],
      ["GET", `/asset/${encodeURIComponent("/tmp/any.png")}`, {}],
      ["GET", "/version", { "X-Quillmere-Token": "0" + server.token }],
      ["GET", "/version", { Cookie: "qm_token=wrong" }],
    ];
    for (const [method, pathname, headers] of refused) {
      const res = await fetch(server.origin + pathname, {
        method,
        headers,
        body: method === "POST" ? "{}" : undefined,
        redirect: "manual",
      });
      await res.body?.cancel();
      assert.equal(res.status, 403, `${method} ${pathname} ${JSON.stringify(headers)}`);
    }

    // The same request with the token is answered, over either host name.
    const res = await fetch(server.origin + "/version", { headers: { "X-Quillmere-Token": server.token } });
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { name: "Quillmere", version: VERSION });
    const withToken = { "X-Quillmere-Token": server.token };
    assert.equal(await statusWithHost("/version", `localhost:${server.port}`, withToken), 200);
    assert.equal(await statusWithHost("/version", `evil.example:${server.port}`, withToken), 403);
    assert.equal(await statusWithHost("/version", `127.0.0.1:${server.port + 1}`, withToken), 403);
  });

  test("the page is sent with a strict Content-Security-Policy", async () => {
    const res = await fetch(server.origin + "/", { headers: { "X-Quillmere-Token": server.token } });
    await res.body?.cancel();
    assert.equal(res.status, 200);
    const csp = res.headers.get("content-security-policy") ?? "";
    for (const directive of ["default-src 'self'", "script-src 'self'", "object-src 'none'", "frame-ancestors 'none'"]) {
      assert.ok(csp.includes(directive), `CSP ${JSON.stringify(csp)} lacks ${directive}`);
    }
  });
});
