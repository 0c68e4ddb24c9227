// Browser tests of the structure layer, on the page served by `quillmere
// --serve` (Debian's Chromium, headless, through playwright-core): a seed
// alone shows the structures the game placed for that seed at their chunks,
// their pop-ups, a structure's rolled loot, and "Mark as useless" hiding a
// structure for good for that seed.
//
// The seed is the one of ../shared/fixtures/java/1.16.5-default, whose saved
// chunks hold village starts at chunks (11, -14) and (1, 4) and a ruined
// portal at chunk (17, 15). No world is opened: the program answers from the
// seed alone. QUILLMERE_BIN names the program (default: ../../build/quillmere).
// The tests wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 90_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 600_000;
const STOP_TIMEOUT_MS = 5_000;
// How long the first mansion of a wide view may take to show: its scan shares the heavy work
// with the tiles of the whole view, and on two busy cores that took over 90 s.
const WIDE_SCAN_MS = 300_000;

const SEED = "7097794920999894490";
const VERSION = "MC_1_16";
const VILLAGE_CHUNKS = [
  [11, -14],
  [1, 4],
];
const PORTAL_CHUNK = [17, 15];

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-structures-"));

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

// Enters the seed on the start screen, as a user does, and waits for the map.
async function enterSeed(page) {
  await page.getByRole("button", { name: "Enter Seed Only" }).click();
  await page.locator("#seed-input").fill(SEED);
  await page.locator(".seed-form select").first().selectOption(VERSION);
  await page.locator("#seed-input").press("Enter");
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
}

function newPage() {
  return openServedPage(browser, serverUrl, { waitMs: WAIT_MS, ready: "start-screen" });
}

const viewBlock = (page, x, z, zoom) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

const structures = (page, type) => page.locator(`#map .qm-structure-box[data-type="${type}"]`);

// The keys (type:x:z) of the shown structures of a type, once at least `min` are shown.
async function keysOf(page, type, min = 1) {
  await page.waitForFunction(({ type, min }) => document.querySelectorAll(`#map .qm-structure-box[data-type="${type}"]`).length >= min, { type, min });
  return structures(page, type).evaluateAll((els) => els.map((e) => e.dataset.key));
}

const chunkOf = (key) => {
  const [, x, z] = key.split(":").map(Number);
  return [x >> 4, z >> 4];
};

// Distance in pixels between a marker's centre and its block's centre on screen.
async function markerOffset(page, key) {
  const box = await page.locator(`#map .qm-structure-box[data-key="${key}"]`).boundingBox();
  const [, x, z] = key.split(":").map(Number);
  const want = await page.evaluate(
    ({ x, z }) => {
      const m = window.quillmere.map().map;
      const p = m.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]);
      const r = m.getContainer().getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    },
    { x, z },
  );
  return Math.hypot(box.x + box.width / 2 - want.x, box.y + box.height / 2 - want.y);
}

async function openPopup(page, key) {
  await page.locator(`#map .qm-structure-box[data-key="${key}"]`).click();
  const popup = page.locator(".leaflet-popup .qm-structure-info");
  await popup.waitFor();
  return popup;
}

describe("structures on the map", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("a seed alone shows its villages in the chunks the game started them in, each with its pop-up", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await newPage();
    try {
      await enterSeed(page);
      await viewBlock(page, 96, -80, 3);
      const keys = await keysOf(page, "village", 2);
      const chunks = keys.map(chunkOf);
      for (const want of VILLAGE_CHUNKS) assert.ok(chunks.some((c) => c[0] === want[0] && c[1] === want[1]), `a village in chunk ${want}: ${keys}`);

      const key = keys.find((k) => chunkOf(k)[0] === 1 && chunkOf(k)[1] === 4);
      const [, x, z] = key.split(":");
      assert.ok((await markerOffset(page, key)) < 2, "the village marker sits on its block");
      const popup = await openPopup(page, key);
      assert.equal(await popup.locator(".qm-popup-title").textContent(), "Village");
      assert.equal(await popup.locator(".qm-popup-coords").textContent(), `X: ${x}, Z: ${z}`);
      assert.equal(await popup.locator(".qm-structure-loot").count(), 0, "villages have no loot section");
      assert.ok(await popup.getByLabel("Mark as useless").isVisible());

      // Without a world the predicted spawn is the one spawn marker.
      await page.keyboard.press("Escape");
      await page.locator('#map .qm-spawn-dot[data-spawn="set"]').waitFor();
      assert.equal(await page.locator("#map .qm-spawn-dot").count(), 1);

      // The right-click menu names the structure.
      await page.keyboard.press("Escape");
      await page.locator(`#map .qm-structure-box[data-key="${key}"]`).click({ button: "right" });
      const header = await page.locator("#context-menu .menu-header").textContent();
      assert.ok(header.startsWith("Structure: Village"), header);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a ruined portal's pop-up lists the rolled items of its chest", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await newPage();
    try {
      await enterSeed(page);
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "ruined_portal" }));
      await viewBlock(page, PORTAL_CHUNK[0] * 16 + 8, PORTAL_CHUNK[1] * 16 + 8, 5);
      const keys = await keysOf(page, "ruined_portal");
      const key = keys.find((k) => chunkOf(k)[0] === PORTAL_CHUNK[0] && chunkOf(k)[1] === PORTAL_CHUNK[1]);
      assert.ok(key, `a ruined portal in chunk ${PORTAL_CHUNK}: ${keys}`);

      const popup = await openPopup(page, key);
      assert.equal(await popup.locator(".qm-popup-title").textContent(), "Ruined Portal");
      const chest = popup.locator("details.qm-loot-chest").first();
      await chest.waitFor();
      assert.equal(await chest.locator(".qm-loot-title").textContent(), "Portal chest");
      await chest.locator("summary").click();
      const items = await chest.locator(".qm-loot-item").allTextContents();
      assert.ok(items.length > 0, "the chest lists items");
      for (const line of items) assert.match(line, /^\d+× [a-z ]+( of [a-z ]+)?( \(.+\))?$/);
      const total = items.reduce((n, line) => n + Number(line.split("×")[0]), 0);
      assert.equal(await chest.locator(".qm-loot-count").textContent(), `(${total} ${total === 1 ? "item" : "items"})`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a structure marked as useless disappears and stays hidden after a reload for the same seed", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await newPage();
    try {
      await enterSeed(page);
      await viewBlock(page, 96, -80, 3);
      const keys = await keysOf(page, "village", 2);
      const gone = keys.find((k) => chunkOf(k)[0] === 11 && chunkOf(k)[1] === -14);
      const stays = keys.find((k) => chunkOf(k)[0] === 1 && chunkOf(k)[1] === 4);

      const popup = await openPopup(page, gone);
      await popup.getByLabel("Mark as useless").click();
      await page.locator(`#map .qm-structure-box[data-key="${gone}"]`).waitFor({ state: "detached" });
      assert.equal(await page.locator(`#map .qm-structure-box[data-key="${stays}"]`).count(), 1);

      await page.reload({ waitUntil: "load" });
      await page.locator("#start-screen .start-buttons").waitFor();
      await enterSeed(page);
      await viewBlock(page, 96, -80, 3);
      await page.locator(`#map .qm-structure-box[data-key="${stays}"]`).waitFor();
      // The scan that drew the other village is the one that would draw this one.
      await page.waitForFunction(() => window.quillmere.map().structures.statistics.scans > 0);
      assert.equal(await page.locator(`#map .qm-structure-box[data-key="${gone}"]`).count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the End shows the links of its twenty exit gateways once End gateways are enabled", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await newPage();
    try {
      await enterSeed(page);
      await page.evaluate(() => {
        const { store } = window.quillmere;
        store.dispatch({ type: "SET_DIMENSION", dimension: "end" });
        store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "end_gateway" });
      });
      await viewBlock(page, 0, 0, 0);
      await page.waitForFunction(() => document.querySelectorAll("#map path.qm-gateway-source").length === 20);
      assert.equal(await page.locator("#map path.qm-gateway-landing").count(), 20);
      await page.locator("#map path.qm-gateway-source").first().click({ force: true });
      const popup = page.locator(".leaflet-popup .qm-popup");
      await popup.waitFor();
      assert.match(await popup.locator(".qm-popup-title").textContent(), /^Exit Gateway \d+\/20$/);
      assert.equal(await popup.locator(".qm-popup-line").nth(1).textContent(), "Forms on the main island the first time the Ender Dragon is defeated.");

      // Leaving the End removes them.
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "SET_DIMENSION", dimension: "overworld" }));
      await page.waitForFunction(() => document.querySelectorAll("#map path.qm-gateway-source").length === 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
  test("a long scan of a wide view shows its progress in the rendering indicator and starts at the view's centre", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await newPage();
    const scans = [];
    page.on("request", (req) => {
      if (req.url().includes("/invoke/zadidiva_find_all_structures")) scans.push(req.postDataJSON());
    });
    // The mansion scan's pieces are held on their way to the program until the indicator has
    // been read, so that the scan is under way when the indicator looks at it, however fast the
    // machine answers.
    let letScanGo;
    const scanHeld = new Promise((r) => (letScanGo = r));
    await page.route("**/invoke/zadidiva_find_all_structures*", async (route) => {
      if (route.request().postDataJSON()?.enabled?.includes("mansion")) await scanHeld;
      await route.continue().catch(() => {}); // the page may be closed by then
    });
    try {
      await enterSeed(page);
      await viewBlock(page, 0, 0, -2);
      // Rare structures show from zoom -2: mansions alone over a view some 80,000 blocks wide.
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "mansion" }));
      // The scan's part of the indicator (beside the tile queues still busy, or after "Still rendering…").
      await page.waitForFunction(() =>
        /(^|… | · )\d+ \/ \d+ structure areas( · |$)/.test(document.querySelector("#render-indicator:not([hidden])")?.textContent ?? ""),
      );
      letScanGo();
      await page.waitForFunction(() => document.querySelectorAll('#map .qm-structure-box[data-type="mansion"]').length > 0, null, {
        timeout: WIDE_SCAN_MS,
      });
      const wide = scans.filter((a) => a.enabled.includes("mansion"));
      assert.ok(wide.length > 1, `the view is asked for in pieces: ${wide.length}`);
      const first = wide[0];
      assert.ok(first.bx0 <= 0 && 0 <= first.bx1 && first.bz0 <= 0 && 0 <= first.bz1, `the first piece holds the centre: ${JSON.stringify(first)}`);
      assert.deepEqual(problems, []);
    } finally {
      letScanGo();
      await context.close();
    }
  });
});
