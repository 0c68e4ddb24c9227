// The program in served mode for the browser tests: started with --serve on a
// free port with its own HOME and cache, its serving line read as the page's
// address, and stopped with SIGTERM (SIGKILL after a grace period, or when the
// test process exits).

import { spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";

export function servedProgram(programPath, home, { startTimeoutMs, stopTimeoutMs }) {
  let program = null;
  const running = (child) => child && child.exitCode === null && child.signalCode === null;
  process.on("exit", () => {
    if (running(program)) program.kill("SIGKILL");
  });

  function start() {
    return new Promise((resolve, reject) => {
      const env = { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache") };
      delete env.APPDATA;
      delete env.LOCALAPPDATA;
      const child = spawn(programPath, ["--serve", "--port=0"], { stdio: ["ignore", "pipe", "inherit"], env });
      program = child;
      let settled = false;
      const settle = (fn, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        fn(value);
      };
      const timer = setTimeout(() => settle(reject, new Error(`${programPath} printed no serving line`)), startTimeoutMs);
      child.once("error", (err) => settle(reject, new Error(`cannot start ${programPath}: ${err.message}`)));
      child.once("exit", (code, signal) => settle(reject, new Error(`${programPath} ended before serving (code ${code}, signal ${signal})`)));
      const lines = createInterface({ input: child.stdout });
      lines.once("line", (line) => {
        const m = /^quillmere: serving (http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+)$/.exec(line);
        if (m) settle(resolve, m[1]);
        else settle(reject, new Error(`unexpected first line: ${JSON.stringify(line)}`));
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

  return { start, stop };
}
