// Browser tests of a new user's first steps with `quillmere --serve`: opening a
// world without a file dialog (typed or pasted path, dropped file), errors that
// reach the page, requests that follow the view, the dimension buttons, input
// checks and the toolbar on a narrow window.
//
// Two program instances: one whose home holds saved worlds (a copy of the
// 1.18.1 test world and a world with a broken level.dat), and one started with
// --level-dat= naming a file that is no level.dat and an empty home.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). Waits are
// for states and events with generous bounds, never fixed sleeps.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 60_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 480_000;
const STOP_TIMEOUT_MS = 5_000;
const FIXTURE = path.resolve(here, "../../../shared/fixtures/java/1.18.1-default");

// Home of the first program: saves with a copy of the test world and a broken world.
const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-first-use-"));
const saves = path.join(home, ".minecraft", "saves");
const worldCopy = path.join(saves, "Fixture World");
const brokenWorld = path.join(saves, "Broken World");
mkdirSync(saves, { recursive: true });
cpSync(FIXTURE, worldCopy, { recursive: true });
mkdirSync(brokenWorld);
writeFileSync(path.join(brokenWorld, "level.dat"), "this is not a level.dat");
// Outside the saves: a junk level.dat and a folder without one.
const junkLevelDat = path.join(home, "junk", "level.dat");
mkdirSync(path.dirname(junkLevelDat));
writeFileSync(junkLevelDat, "this is not a level.dat either");
const emptyFolder = path.join(home, "empty-folder");
mkdirSync(emptyFolder);
// A second world outside the saves, to change to.
const otherWorld = path.join(home, "elsewhere", "Other World");
cpSync(FIXTURE, otherWorld, { recursive: true });
// A path with a typo: the saves folder misspelt.
const typoWorld = path.join(home, ".minecraft", "savs", "Fixture World");
// Home of the second program: nothing saved.
const bareHome = mkdtempSync(path.join(os.tmpdir(), "quillmere-first-use-bare-"));

// Neither program can open a window or a dialog.
const withSavesProgram = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS, withoutDisplay: true });
const badStartProgram = servedProgram(programPath, bareHome, {
  startTimeoutMs: START_TIMEOUT_MS,
  stopTimeoutMs: STOP_TIMEOUT_MS,
  args: [`--level-dat=${junkLevelDat}`],
  withoutDisplay: true,
});
let withSaves = null; // { url }
let badStart = null;
let browser = null;

function openPage(server, viewport = { width: 1400, height: 900 }) {
  return openServedPage(browser, server.url, { waitMs: WAIT_MS, viewport, consoleErrors: true, ready: "start-screen" });
}

const pageState = (page) => page.evaluate(() => window.quillmere.store.getState());
const mapCentre = (page) =>
  page.evaluate(() => {
    const c = window.quillmere.map().map.getCenter();
    return { x: c.lng * 16, z: -c.lat * 16 };
  });

// The error banner's text once it shows.
async function bannerText(page) {
  const handle = await page.waitForFunction(() => {
    const banner = document.getElementById("error-banner");
    return banner && !banner.hidden && banner.querySelector(".error-text")?.textContent;
  });
  return handle.jsonValue();
}

async function openPathField(page, buttonName) {
  await page.getByRole("button", { name: buttonName }).click();
  await page.locator("#path-entry").waitFor();
}

async function typePath(page, text) {
  await page.locator("#path-input").fill(text);
  await page.locator("#path-input").press("Enter");
}

// The words beside the path field once a typed path has failed; the field still holds `typed`.
async function pathMessage(page, typed) {
  const handle = await page.waitForFunction(() => document.getElementById("path-message")?.textContent);
  const text = await handle.jsonValue();
  assert.equal(await page.locator("#path-input").inputValue(), typed, "the field keeps the typed text");
  assert.equal(await page.locator("#path-input").getAttribute("aria-invalid"), "true");
  return text;
}

async function waitForWorld(page, levelDat) {
  await page.waitForFunction((p) => window.quillmere.store.getState().world.levelDatPath === p, levelDat);
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
}

async function enterSeed(page, seed) {
  await page.getByRole("button", { name: "Enter Seed Only" }).click();
  await page.locator("#seed-input").fill(seed);
  await page.locator("#seed-input").press("Enter");
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
}

// Waits until the map is centred on block (x, z) (within a block).
async function waitForCentre(page, x, z) {
  await page.waitForFunction(
    ([bx, bz]) => {
      const c = window.quillmere.map().map.getCenter();
      return Math.abs(c.lng * 16 - (bx + 0.5)) < 1 && Math.abs(-c.lat * 16 - (bz + 0.5)) < 1;
    },
    [x, z],
  );
}

describe("quillmere --serve, first use", () => {
  servedSuite([withSavesProgram, badStartProgram], [home, bareHome], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([a, b], br) => {
    withSaves = { url: a };
    badStart = { url: b };
    browser = br;
  });

  test("without a file dialog the page asks for a typed path, with the saved worlds beside it", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    try {
      await openPathField(page, "Browse…");
      assert.match(await page.locator("#path-entry .path-reason").textContent(), /type or paste the path/);
      const beside = await page.locator(".path-saves button.saved-world .world-name").allTextContents();
      assert.deepEqual(beside.sort(), ["Broken World", "Fixture World"]);

      // An empty field says so and opens nothing.
      await typePath(page, "   ");
      assert.match(await page.locator("#path-message").textContent(), /Type or paste the path/);
      assert.equal((await pageState(page)).world.seedData, null);

      // The world folder itself (quoted, as a file manager copies it) opens its level.dat.
      await typePath(page, `"${worldCopy}/"`);
      await waitForWorld(page, path.join(worldCopy, "level.dat"));
      assert.equal(await page.locator("#world-title").textContent(), (await pageState(page)).world.seedData.levelName);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Open level.dat without saved worlds asks for the path; a pasted level.dat path opens", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(badStart);
    try {
      // This program's start-up world is broken: its error shows (checked in its own test).
      await openPathField(page, "Open level.dat");
      assert.equal(await page.locator(".path-saves").count(), 0);
      await typePath(page, path.join(worldCopy, "level.dat"));
      await waitForWorld(page, path.join(worldCopy, "level.dat"));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a drop opens the world where the browser gives its path, and says so where it does not", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    try {
      // Only the file's contents, no path: the page asks for the path instead of leaving.
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(["x"], "level.dat"));
        document.getElementById("start-screen").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
      });
      await page.locator("#path-entry").waitFor();
      assert.match(await page.locator("#path-entry .path-reason").textContent(), /does not tell the page where a dropped file lies/);
      assert.equal(await page.evaluate(() => location.pathname), "/");

      // A file manager's file URL carries the path.
      const url = pathToFileURL(path.join(worldCopy, "level.dat")).href;
      await page.evaluate((u) => {
        const data = new DataTransfer();
        data.setData("text/uri-list", u);
        document.getElementById("start-screen").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
      }, url);
      await waitForWorld(page, path.join(worldCopy, "level.dat"));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  // What the field says of a typed path that opens no world; the form stays with the text to mend.
  const badPaths = [
    ["a path with a typo", () => typoWorld, () => `The path ${typoWorld} does not exist`],
    ["a file that is no level.dat", () => junkLevelDat, () => /junk.*level\.dat/],
    ["a folder without level.dat", () => emptyFolder, () => `The folder ${emptyFolder} is not a Java world: it holds no level.dat`],
    ["the saves folder", () => `${saves}/`, () => `The folder ${saves} holds worlds, not a world: open one of the folders inside it`],
  ];
  for (const [name, pathOf, errorOf] of badPaths) {
    test(`typing ${name} says what is wrong beside the field, which keeps the text`, { timeout: TEST_MS }, async () => {
      const { context, page, problems } = await openPage(withSaves);
      try {
        await openPathField(page, "Browse…");
        await typePath(page, pathOf());
        const said = await pathMessage(page, pathOf());
        if (typeof errorOf() === "string") assert.equal(said, errorOf());
        else assert.match(said, errorOf());
        // Nothing opened: the start screen stays, with the words beside the field alone.
        assert.equal((await pageState(page)).world.seedData, null);
        assert.ok(await page.locator("#start-screen").isVisible());
        assert.ok(await page.locator("#error-banner").isHidden());
        // The mended path opens.
        await typePath(page, worldCopy);
        await waitForWorld(page, path.join(worldCopy, "level.dat"));
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }

  test("after Change world a typed path that opens no world says why and the field stays to mend", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(badStart);
    try {
      await page.getByRole("button", { name: "Open World Folder", exact: true }).click();
      await page.locator("#start-screen #path-entry").waitFor();
      await typePath(page, worldCopy);
      await waitForWorld(page, path.join(worldCopy, "level.dat"));
      const panel = page.locator(".world-panel");
      if (!(await panel.isVisible())) await page.locator('#rail .rail-button[data-panel="world"]').click();
      await panel.getByRole("button", { name: "Change world" }).click();
      await panel.locator("#path-entry").waitFor();

      await typePath(page, typoWorld);
      assert.equal(await pathMessage(page, typoWorld), `The path ${typoWorld} does not exist`);
      await typePath(page, saves);
      assert.equal(await pathMessage(page, saves), `The folder ${saves} holds worlds, not a world: open one of the folders inside it`);
      assert.ok(await panel.locator("#path-entry").isVisible());
      assert.equal((await pageState(page)).world.levelDatPath, path.join(worldCopy, "level.dat"), "the open world stays");

      // The mended path opens the other world, and the form goes.
      await typePath(page, otherWorld);
      await waitForWorld(page, path.join(otherWorld, "level.dat"));
      await panel.locator("#path-entry").waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a broken entry of the saved worlds shows its error when clicked", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    try {
      await page.locator("button.saved-world", { hasText: "Broken World" }).click();
      assert.match(await bannerText(page), /Broken World/);
      assert.equal((await pageState(page)).world.seedData, null);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("--level-dat= with a bad path prints the error on standard error and the page shows it", { timeout: TEST_MS }, async () => {
    const stderr = badStartProgram.stderr();
    assert.ok(stderr.includes(`quillmere: cannot open --level-dat=${junkLevelDat}:`), stderr);
    const { context, page, problems } = await openPage(badStart);
    try {
      const text = await bannerText(page);
      assert.ok(text.includes(junkLevelDat), text);
      assert.ok(stderr.includes(text), `standard error ${JSON.stringify(stderr)} lacks ${JSON.stringify(text)}`);
      assert.ok(await page.locator("#start-screen").isVisible());
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("→ Nether and → Overworld convert the map centre and fill in the fields; the round trip returns", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    try {
      await enterSeed(page, "42");
      await page.locator("#jump-x").fill("800");
      await page.locator("#jump-z").fill("-1600");
      await page.locator("#jump-z").press("Enter");
      await waitForCentre(page, 800, -1600);
      // Typed fields that differ from the centre do not matter: the centre converts.
      await page.locator("#jump-x").fill("5");
      await page.getByRole("button", { name: "→ Nether" }).click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.dimension === "nether");
      await waitForCentre(page, 100, -200);
      assert.equal(await page.locator("#jump-x").inputValue(), "100");
      assert.equal(await page.locator("#jump-z").inputValue(), "-200");

      await page.getByRole("button", { name: "→ Overworld" }).click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.dimension === "overworld");
      await waitForCentre(page, 800, -1600);
      assert.equal(await page.locator("#jump-x").inputValue(), "800");
      assert.equal(await page.locator("#jump-z").inputValue(), "-1600");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a jump or seed that is no integer in range gets a message next to the field and goes nowhere", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    try {
      // The seed box first: an empty seed says so.
      await page.getByRole("button", { name: "Enter Seed Only" }).click();
      await page.getByRole("button", { name: "View Map" }).click();
      assert.match(await page.locator("#seed-message").textContent(), /Enter a seed/);
      assert.equal((await pageState(page)).world.seedData, null);
      await page.locator("#seed-input").fill("42");
      await page.locator("#seed-input").press("Enter");
      await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });

      await page.locator("#jump-x").fill("10");
      await page.locator("#jump-z").fill("20");
      await page.locator("#jump-z").press("Enter");
      await waitForCentre(page, 10, 20);
      const cases = [
        ["1,000", "0", /X must be a whole number/],
        ["abc", "0", /X must be a whole number/],
        ["", "0", /Enter X/],
        ["0", "", /Enter Z/],
        ["99999999999", "0", /X must lie between -30,000,000 and 30,000,000/],
        ["0", "-30000001", /Z must lie between/],
      ];
      for (const [x, z, message] of cases) {
        await page.locator("#jump-x").fill(x);
        await page.locator("#jump-z").fill(z);
        await page.getByRole("button", { name: "Go", exact: true }).click();
        const shown = page.locator("#jump-message");
        assert.ok(await shown.isVisible(), `a message for ${x}, ${z}`);
        assert.match(await shown.textContent(), message, `${x}, ${z}`);
        const c = await mapCentre(page);
        assert.ok(Math.abs(c.x - 10.5) < 1 && Math.abs(c.z - 20.5) < 1, `${x}, ${z} moved the map to ${JSON.stringify(c)}`);
      }
      // Typing again clears the message.
      await page.locator("#jump-x").fill("30000000");
      assert.ok(await page.locator("#jump-message").isHidden());
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("leaving the End mid-render drops its requests; the overworld's tiles follow within seconds", { timeout: 2 * TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves);
    // The test holds biome tile requests on their way to the program at a gate per dimension,
    // so that their tiles are still rendering when it looks, however fast or slow the machine
    // answers them. A request waits at the gate that was closed when it left the page.
    const gates = new Map(); // dimension → the gate its new requests wait at
    const openers = [];
    const closeGate = (dimension) => {
      let open;
      const gate = new Promise((r) => (open = r));
      openers.push(open);
      gates.set(dimension, gate);
      return {
        // New requests pass; those already held stay held.
        letNewPass: () => gates.get(dimension) === gate && gates.delete(dimension),
        open: () => {
          if (gates.get(dimension) === gate) gates.delete(dimension);
          open();
        },
      };
    };
    await page.route("**/invoke/render_biome_tile*", async (route) => {
      const gate = gates.get(route.request().postDataJSON()?.dimension);
      if (gate) await gate;
      await route.continue().catch(() => {}); // the page may be closed by then
    });
    try {
      const first = closeGate("overworld");
      await enterSeed(page, "7771");
      // The indicator says what is pending while the first tiles render.
      await page.waitForFunction(() => {
        const indicator = document.getElementById("render-indicator");
        return indicator && !indicator.hidden && /\d+ biome/.test(indicator.textContent ?? "");
      });
      first.open();

      // The overworld's tiles at zoom 0 are still rendering when the map leaves for the End, so
      // none of them is in the page's cache when it comes back.
      const zoomedOut = closeGate("overworld");
      await page.evaluate(() => window.quillmere.map().map.setZoom(0, { animate: false }));
      closeGate("end");
      await page.getByRole("button", { name: "The End" }).click();
      // The End's tiles are being asked for (none of them comes back while the test holds them).
      await page.waitForFunction(() => window.quillmere.work.biomeSurface.activeCount > 0);
      const before = await page.evaluate(() => window.quillmere.work.biomeSurface.snapshot());

      zoomedOut.letNewPass();
      const switched = Date.now();
      await page.getByRole("button", { name: "Overworld", exact: true }).click();
      // Every End job is dropped at once: none of them holds a place in the queue any more.
      const after = await page.evaluate(() => window.quillmere.work.biomeSurface.snapshot());
      assert.ok(after.cancelled >= before.cancelled + before.active, `cancelled ${JSON.stringify(before)} → ${JSON.stringify(after)}`);
      // The overworld's jobs start, and their first tile is drawn, while every End request is
      // still held: nothing waits for an End tile to come back.
      // Every End request stays held, so a page whose overworld waited for them would never
      // draw: the bound only has to be long against a busy machine's render of one tile.
      const FOLLOW_MS = 120_000;
      await page.waitForFunction((n) => window.quillmere.work.biomeSurface.snapshot().started > n, before.started, { timeout: FOLLOW_MS });
      await page.waitForFunction(
        () => {
          for (const canvas of document.querySelectorAll(".qm-layer-biomes canvas")) {
            const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            for (let i = 3; i < d.length; i += 4 * 97) if (d[i] > 0) return true;
          }
          return false;
        },
        null,
        { polling: 100, timeout: Math.max(1, FOLLOW_MS - (Date.now() - switched)) },
      );
      const waited = Date.now() - switched;
      assert.ok(waited < FOLLOW_MS, `the first overworld tile took ${waited} ms`);
      assert.deepEqual(problems, []);
    } finally {
      for (const open of openers) open();
      await context.close();
    }
  });

  test("at 390 px the toolbar wraps without overflow, keeps its size when labels change, and icons are SVG", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(withSaves, { width: 390, height: 844 });
    try {
      await page.getByRole("button", { name: "Enter Seed Only" }).click();
      const dice = page.getByRole("button", { name: "Random seed" });
      assert.equal(await dice.locator("svg").count(), 1);
      assert.equal((await dice.textContent()).trim(), "");
      await page.locator("#seed-input").fill("42");
      await page.locator("#seed-input").press("Enter");
      await page.locator("#toolbar").waitFor();

      const overflow = () =>
        page.evaluate(() => {
          const bar = document.getElementById("toolbar");
          const outside = [...bar.querySelectorAll("*")].filter((e) => {
            const r = e.getBoundingClientRect();
            return r.width > 0 && (r.right > window.innerWidth + 0.5 || r.left < -0.5);
          });
          return {
            page: document.documentElement.scrollWidth - window.innerWidth,
            bar: bar.scrollWidth - bar.clientWidth,
            outside: outside.map((e) => e.id || e.className || e.tagName),
          };
        });
      assert.deepEqual(await overflow(), { page: 0, bar: 0, outside: [] });

      const sizes = () =>
        page.evaluate(() => {
          const bar = document.getElementById("toolbar").getBoundingClientRect();
          const widths = ["toggle-grids", "toggle-biomes", "jump-cross"].map((id) => document.getElementById(id).getBoundingClientRect().width);
          return { height: bar.height, widths };
        });
      const first = await sizes();
      for (let i = 0; i < 3; i++) {
        await page.locator("#toggle-grids").click();
        assert.deepEqual(await sizes(), first, `after ${i + 1} clicks on Grids`);
      }
      await page.locator("#jump-cross").click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.dimension === "nether");
      assert.deepEqual((await sizes()).widths, first.widths);
      assert.deepEqual(await overflow(), { page: 0, bar: 0, outside: [] });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
