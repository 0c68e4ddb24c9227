// Browser test, on the page served by `quillmere --serve`, of a Bedrock world
// watched while the game writes its database: the write-ahead log of a copy of
// a small world is held out of its db folder while the page opens the world,
// and comes back while the page watches it, appended piece by piece as a game
// appends to it, until the program reports a change. The page then shows what
// a fresh page of a program that opens the world only now shows.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The test
// waits for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";
import { drawnSurface, showWorld, surfaceIdle } from "./map-page.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 90_000;
const TEST_MS = 600_000;
const STOP_TIMEOUT_MS = 5_000;
// How much of the log the "game" writes at a time, and how often.
const PIECE_BYTES = 32 * 1024;
const PIECE_EVERY_MS = 200;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-bedrock-watch-"));
const freshHome = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-bedrock-watch-fresh-"));
// Bedrock 1.17.40: all of its chunks are in its write-ahead log.
const world = path.join(home, "worlds", "logged");
cpSync(path.join(FIXTURES, "bedrock/1.17.40-default"), world, { recursive: true });
const db = path.join(world, "db");
const aside = path.join(home, "aside");
mkdirSync(aside, { recursive: true });
const log = readdirSync(db).find((f) => f.endsWith(".log"));
renameSync(path.join(db, log), path.join(aside, log));
const levelDat = path.join(world, "level.dat");

const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
const freshServed = servedProgram(programPath, freshHome, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
let liveUrl = null;
let freshUrl = null;
let browser = null;

async function openPage(url) {
  const opened = await openServedPage(browser, url, { waitMs: WAIT_MS, viewport: { width: 1000, height: 700 }, ready: "app" });
  await showWorld(opened.page, levelDat);
  return opened;
}

describe("a watched Bedrock world", () => {
  servedSuite([served, freshServed], [home, freshHome], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([live, fresh], b) => {
    liveUrl = live;
    freshUrl = fresh;
    browser = b;
  });

  test("whose write-ahead log the game appends to while it is watched is drawn, once the game stops, as a fresh page draws it", { timeout: TEST_MS }, async () => {
    const live = await openPage(liveUrl);
    let fresh = null;
    try {
      await live.page.evaluate((levelDat) => {
        const app = window.quillmere;
        window.regionChanges = 0;
        app.source.on("region:changed", () => window.regionChanges++);
        return app.source.watchWorld(levelDat);
      }, levelDat);
      await surfaceIdle(live.page);
      assert.equal((await live.page.evaluate(drawnSurface)).opaque, 0, "nothing drawn without the log");

      // The game appends at least half of the log, and then goes on until the program reports a
      // change, and stops: the report may come while the files still change. (How far it got by
      // then depends on the machine's speed; half the log holds chunks in view.)
      const bytes = readFileSync(path.join(aside, log));
      let written = 0;
      while (written < bytes.length / 2 || (await live.page.evaluate(() => window.regionChanges)) === 0) {
        if (written < bytes.length) {
          appendFileSync(path.join(db, log), bytes.subarray(written, written + PIECE_BYTES));
          written += PIECE_BYTES;
        }
        await new Promise((resolve) => setTimeout(resolve, PIECE_EVERY_MS));
      }

      fresh = await openPage(freshUrl);
      // The surface layer may be idle before it has asked for its first tile: wait for a drawn one.
      await fresh.page.waitForFunction(drawnSurface, "any", { timeout: WAIT_MS });
      await surfaceIdle(fresh.page);
      const expected = await fresh.page.evaluate(drawnSurface);
      assert.ok(expected.opaque > 0, "a fresh page draws chunks of the log written");

      await live.page.waitForFunction(drawnSurface, expected.tiles);
      assert.deepEqual(live.problems, []);
      assert.deepEqual(fresh.problems, []);
    } finally {
      await live.context.close();
      if (fresh) await fresh.context.close();
    }
  });
});
