// The program in served mode for the browser tests: started with --serve on a
// free port with its own HOME and cache, its serving line read as the page's
// address, and stopped with SIGTERM (SIGKILL after a grace period, or when the
// test process exits). `servedSuite` ties one program and one headless
// Chromium to the enclosing `describe`.

import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { launchChromium } from "./headless-chromium.mjs";

/**
 * Options: startTimeoutMs, stopTimeoutMs; args (more command-line arguments);
 * withoutDisplay (no DISPLAY or WAYLAND_DISPLAY, so no window or dialog can
 * open). Standard error is passed on and kept (`stderr()`).
 */
export function servedProgram(programPath, home, { startTimeoutMs, stopTimeoutMs, args = [], withoutDisplay = false }) {
  let program = null;
  let stderr = "";
  const running = (child) => child && child.exitCode === null && child.signalCode === null;
  process.on("exit", () => {
    if (running(program)) program.kill("SIGKILL");
  });

  function start() {
    return new Promise((resolve, reject) => {
      const env = { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache") };
      delete env.APPDATA;
      delete env.LOCALAPPDATA;
      if (withoutDisplay) {
        delete env.DISPLAY;
        delete env.WAYLAND_DISPLAY;
      }
      const child = spawn(programPath, ["--serve", "--port=0", ...args], { stdio: ["ignore", "pipe", "pipe"], env });
      program = child;
      child.stderr.on("data", (chunk) => {
        stderr += chunk.toString();
        process.stderr.write(chunk);
      });
      let settled = false;
      const settle = (fn, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        fn(value);
      };
      const timer = setTimeout(() => settle(reject, new Error(`${programPath} printed no serving line within ${startTimeoutMs} ms`)), startTimeoutMs);
      child.once("error", (err) => settle(reject, new Error(`cannot start ${programPath}: ${err.message}`)));
      child.once("exit", (code, signal) => settle(reject, new Error(`${programPath} ended before serving (code ${code}, signal ${signal})`)));
      // Reading goes on after the first line, so the program never blocks on a full pipe.
      const lines = createInterface({ input: child.stdout });
      lines.once("line", (line) => {
        const m = /^quillmere: serving (http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+)$/.exec(line);
        if (m) settle(resolve, m[1]);
        else settle(reject, new Error(`unexpected first line from ${programPath}: ${JSON.stringify(line)}`));
      });
    });
  }

  async function stop() {
    if (!running(program)) return;
    const exited = new Promise((resolve) => program.once("exit", resolve));
    program.kill("SIGTERM");
    const timer = setTimeout(() => program.kill("SIGKILL"), stopTimeoutMs);
    await exited;
    clearTimeout(timer);
  }

  return { start, stop, stderr: () => stderr };
}

/**
 * Starts the programs and a headless Chromium before the enclosing suite's
 * tests and stops them (and removes the homes) after them. `ready` receives
 * the programs' addresses, in order, and the browser.
 */
export function servedSuite(programs, homes, { timeoutMs }, ready) {
  let browser = null;
  before(
    async () => {
      const urls = await Promise.all(programs.map((p) => p.start()));
      browser = await launchChromium();
      ready(urls, browser);
    },
    { timeout: timeoutMs },
  );
  after(async () => {
    try {
      if (browser) await browser.close();
    } finally {
      for (const p of programs) await p.stop();
      for (const h of homes) rmSync(h, { recursive: true, force: true });
    }
  });
}

/**
 * A fresh page of a served program, in a browser context of its own (its own
 * storage), as every browser test opens one: waits and navigations bounded by
 * `waitMs`; `problems` collects script errors and dialogs (dismissed) and, with
 * `consoleErrors`, console errors. `beforeLoad(page)` may add listeners before
 * the page loads from `url`. Then it waits for `ready`: "start-screen" (the
 * start screen's buttons), "app" (the page's state exists) or "load" alone.
 */
/** How long a page's first load may take on a busy machine. */
export const PAGE_LOAD_MS = 180_000;

export async function openServedPage(browser, url, { waitMs, viewport = { width: 1280, height: 800 }, consoleErrors = false, ready = "load", beforeLoad } = {}) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(waitMs);
  // A page's first load starts a renderer and parses the whole bundle: on two cores that other
  // tests and programs keep busy it can take a minute, which says nothing about the page.
  const loadMs = Math.max(waitMs, PAGE_LOAD_MS);
  context.setDefaultNavigationTimeout(loadMs);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  if (consoleErrors) {
    page.on("console", (msg) => {
      if (msg.type() !== "error") return;
      // The text of a failed load names no address: its location does.
      const where = msg.location()?.url;
      problems.push(`console error: ${msg.text()}${where ? ` (${where})` : ""}`);
    });
  }
  page.on("dialog", (d) => {
    problems.push(`dialog: ${d.message()}`);
    void d.dismiss();
  });
  beforeLoad?.(page);
  await page.goto(url, { waitUntil: "load" });
  if (ready === "start-screen") await page.locator("#start-screen .start-buttons").waitFor({ timeout: loadMs });
  else if (ready === "app") await page.waitForFunction(() => window.quillmere?.store, null, { timeout: loadMs });
  return { context, page, problems };
}
