// Browser test, on the page served by `quillmere --serve`, of a Bedrock world
// watched while the game writes its database: the write-ahead log of a copy of
// a small world is held out of its db folder while the page opens the world,
// and comes back while the page watches it, appended piece by piece as a game
// appends to it, until the program reports a change. The page then shows what
// a fresh page of a program that opens the world only now shows.
//
// And as users have it: a world whose tiles are drawn already when the game
// goes on writing its log. The page replaces the tiles in place, and shows
// what a fresh page of a world with the whole log shows; no tile that shows a
// picture goes blank on the way.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The test
// waits for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, truncateSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";
import { drawnSurface, showWorld, surfaceDifferences, surfaceIdle, surfacePixels, watchTilesForBlanks } from "./map-page.mjs";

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

// The same world with the first third of its log, cut at a block boundary of the log (32 KiB) as
// the game leaves it between writes; the rest comes while the page watches it. A copy with the
// whole log is what the fresh page shows.
const LOG_BLOCK = 32 * 1024;
const growing = path.join(home, "worlds", "growing");
cpSync(path.join(FIXTURES, "bedrock/1.17.40-default"), growing, { recursive: true });
const growingLog = path.join(growing, "db", log);
const wholeLog = readFileSync(growingLog);
const firstPart = Math.floor(wholeLog.length / 3 / LOG_BLOCK) * LOG_BLOCK;
truncateSync(growingLog, firstPart);
const growingLevelDat = path.join(growing, "level.dat");
const whole = path.join(freshHome, "worlds", "whole");
cpSync(path.join(FIXTURES, "bedrock/1.17.40-default"), whole, { recursive: true });
const wholeLevelDat = path.join(whole, "level.dat");

const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
const freshServed = servedProgram(programPath, freshHome, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
let liveUrl = null;
let freshUrl = null;
let browser = null;

/**
 * The desktop window's web view keeps the image it loaded for an address (the
 * page gives a re-rendered tile a new address); the served page's tile files
 * come with "no-cache", which Chromium loads anew each time. With `holdImages`
 * the page's browser context answers each tile address with what it first got.
 */
async function holdImagesPerAddress(context) {
  const held = new Map();
  await context.route("**/asset/**", async (route) => {
    // The page also numbers its reads of the world's level.dat into every tile address ("w"),
    // which its periodic read of the day time raises now and then: the images are held by the
    // rest of the address, so that a tile drawn again shows its new picture only when its own
    // address changed with what it was drawn from, not by the chance of such a read between.
    const address = new URL(route.request().url());
    address.searchParams.delete("w");
    const url = address.toString();
    try {
      let answer = held.get(url);
      if (!answer) {
        const response = await route.fetch();
        answer = { status: response.status(), headers: response.headers(), body: await response.body() };
        if (answer.status === 200) held.set(url, answer);
      }
      await route.fulfill(answer);
    } catch {
      // The page closed while the image was on its way: nobody waits for it any more.
    }
  });
}

async function openPage(url, dat = levelDat, { holdImages = false } = {}) {
  const opened = await openServedPage(browser, url, { waitMs: WAIT_MS, viewport: { width: 1000, height: 700 }, ready: "app" });
  if (holdImages) await holdImagesPerAddress(opened.context);
  await showWorld(opened.page, dat);
  return opened;
}

/** A page's surface once it has drawn a tile and asks for none. */
async function drawnOnce(page) {
  // The surface layer may be idle before it has asked for its first tile: wait for a drawn one.
  await page.waitForFunction(drawnSurface, "any", { timeout: WAIT_MS });
  await surfaceIdle(page);
  return page.evaluate(drawnSurface);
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

  test("whose tiles are drawn when the game writes on replaces them in place, without a blank tile, until it shows the whole log", { timeout: TEST_MS }, async () => {
    const live = await openPage(liveUrl, growingLevelDat, { holdImages: true });
    let fresh = null;
    try {
      const before = await drawnOnce(live.page);
      assert.ok(before.opaque > 0, "the first third of the log holds chunks in view");
      // What a fresh page of a world with the whole log shows; read while the game writes.
      const expectedRead = (async () => {
        fresh = await openPage(freshUrl, wholeLevelDat);
        return drawnOnce(fresh.page);
      })();
      await live.page.evaluate(watchTilesForBlanks);
      await live.page.evaluate((dat) => window.quillmere.source.watchWorld(dat), growingLevelDat);

      // The game writes the rest of its log, a piece at a time.
      for (let at = firstPart; at < wholeLog.length; at += PIECE_BYTES) {
        appendFileSync(growingLog, wholeLog.subarray(at, Math.min(at + PIECE_BYTES, wholeLog.length)));
        await new Promise((resolve) => setTimeout(resolve, PIECE_EVERY_MS));
      }
      const expected = await expectedRead;
      assert.ok(expected.opaque > before.opaque, "the whole log shows more than its first third");

      const shown = await live.page
        .waitForFunction(drawnSurface, expected.tiles, { timeout: WAIT_MS, polling: 250 })
        .then(() => true, () => false);
      const watched = await live.page.evaluate(() => window.stopWatchingTiles());
      if (!shown) {
        const differences = surfaceDifferences(await live.page.evaluate(surfacePixels), await fresh.page.evaluate(surfacePixels));
        assert.fail(
          `${WAIT_MS / 1000} s after the game stopped, the live page still differs from a fresh page:\n${differences.join("\n")}` +
            `\ntiles that went blank on the way: ${watched.blanks.length ? watched.blanks.join(", ") : "none"}`,
        );
      }
      assert.ok(watched.samples > 0 && watched.tilesWithPictures > 0, "the tiles were watched");
      assert.deepEqual(watched.blanks, [], "a tile with a picture went blank");
      assert.deepEqual(live.problems, []);
      assert.deepEqual(fresh.problems, []);
    } finally {
      await live.context.unrouteAll({ behavior: "ignoreErrors" });
      await live.context.close();
      if (fresh) await fresh.context.close();
    }
  });
});
