// Browser tests of the map's pop-ups on the page served by `quillmere --serve`
// (Debian's Chromium, headless, through playwright-core): a change of world
// while a structure's pop-up is open opens the new world's own view; a pop-up
// kept open across the coordinate jump stays reachable and Escape closes it;
// the "Zoom to" box previews the zoom that its Go applies.
//
// The worlds are copies of ../shared/fixtures/java/1.16.5-default (a ruined
// portal at chunk (17, 15), a village at chunk (1, 4)) and 1.18.1-default.
// The tests wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";
import { showWorld, surfaceIdle } from "./map-page.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 90_000;
const TEST_MS = 600_000;
const STOP_TIMEOUT_MS = 5_000;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-popups-"));
const copyOf = (fixture, name) => {
  const to = path.join(home, "worlds", name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};
const portalWorld = copyOf("java/1.16.5-default", "portal");
const otherWorld = copyOf("java/1.18.1-default", "other");
const PORTAL_CHUNK = [17, 15];
const VILLAGE_CHUNK = [1, 4];

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

async function openPage(world) {
  const opened = await openServedPage(browser, serverUrl, { waitMs: WAIT_MS, viewport: { width: 1400, height: 900 }, ready: "app" });
  const warnings = [];
  opened.page.on("console", (msg) => {
    if (msg.type() === "warning" || msg.type() === "error") warnings.push(msg.text());
  });
  await showWorld(opened.page, path.join(world, "level.dat"));
  return { ...opened, warnings };
}

const viewBlock = (page, x, z, zoom) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

const centre = (page) =>
  page.evaluate(() => {
    const c = window.quillmere.map().map.getCenter();
    return { x: c.lng * 16, z: -c.lat * 16 };
  });

/** Opens the pop-up of the structure of a type in a chunk; answers its key. */
async function openStructurePopup(page, type, [cx, cz]) {
  await page.waitForFunction(
    ({ type, cx, cz }) =>
      [...document.querySelectorAll(`#map .qm-structure-box[data-type="${type}"]`)].some((e) => {
        const [, x, z] = e.dataset.key.split(":").map(Number);
        return x >> 4 === cx && z >> 4 === cz;
      }),
    { type, cx, cz },
  );
  const key = await page.locator(`#map .qm-structure-box[data-type="${type}"]`).evaluateAll(
    (els, [cx, cz]) => els.map((e) => e.dataset.key).find((k) => {
      const [, x, z] = k.split(":").map(Number);
      return x >> 4 === cx && z >> 4 === cz;
    }),
    [cx, cz],
  );
  await page.locator(`#map .qm-structure-box[data-key="${key}"]`).click();
  await page.locator(".leaflet-popup .qm-structure-info").waitFor();
  return key;
}

describe("pop-ups on the map", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("Change world with a structure's pop-up open opens the new world's own view", { timeout: TEST_MS }, async () => {
    const { context, page, problems, warnings } = await openPage(otherWorld);
    try {
      // A ruined portal (a structure with loot) far from the spawn of the world opened next.
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "ruined_portal" }));
      await viewBlock(page, 2500, 2500, 3);
      await page.waitForFunction(() => document.querySelectorAll('#map .qm-structure-box[data-type="ruined_portal"]').length > 0);
      const key = await page.locator('#map .qm-structure-box[data-type="ruined_portal"]').evaluateAll((els) => {
        const far = (k) => Math.hypot(Number(k.split(":")[1]) - 2500, Number(k.split(":")[2]) - 2500);
        return els.map((e) => e.dataset.key).sort((a, b) => far(a) - far(b))[0];
      });
      const [, px, pz] = key.split(":").map(Number);
      await viewBlock(page, px, pz, 5);
      await page.locator(`#map .qm-structure-box[data-key="${key}"]`).click();
      await page.locator(".leaflet-popup .qm-structure-info").waitFor();
      // The loot has arrived and the pop-up has been laid out again around it.
      await page.locator(".leaflet-popup details.qm-loot-chest").first().waitFor();

      const scans = await page.evaluate(() => window.quillmere.map().structures.statistics.scans);
      const panel = page.locator(".world-panel");
      if (!(await panel.isVisible())) await page.locator('#rail .rail-button[data-panel="world"]').click();
      await panel.getByRole("button", { name: /^(Change world|Browse…)$/ }).click();
      await page.locator("#path-input").fill(portalWorld);
      await page.locator("#path-input").press("Enter");
      await page.waitForFunction((dir) => window.quillmere.store.getState().world.levelDatPath?.startsWith(dir), portalWorld);
      // The new world's structures are scanned and drawn, and the map has come to rest.
      await page.waitForFunction((n) => window.quillmere.map().structures.statistics.scans > n, scans);
      await surfaceIdle(page);
      await page.waitForFunction(() => {
        const m = window.quillmere.map().map;
        return !m._animatingZoom && !(m._panAnim && m._panAnim._inProgress);
      });

      const spawn = await page.evaluate(() => {
        const d = window.quillmere.store.getState().world.seedData;
        return { x: d.spawnX, z: d.spawnZ };
      });
      const c = await centre(page);
      assert.ok(Math.abs(c.x - spawn.x) < 2 && Math.abs(c.z - spawn.z) < 2, `the view shows the new world's spawn ${JSON.stringify(spawn)}: at ${JSON.stringify(c)}`);
      assert.equal(await page.locator(".leaflet-popup").count(), 0, "the old world's pop-up is closed");
      assert.deepEqual(warnings.filter((w) => w.includes("Structure loot")), []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a pop-up kept open across the coordinate jump stays within the map, and Escape closes it", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(portalWorld);
    try {
      await viewBlock(page, VILLAGE_CHUNK[0] * 16 + 8, VILLAGE_CHUNK[1] * 16 + 8, 3);
      const key = await openStructurePopup(page, "village", VILLAGE_CHUNK);
      const [, vx, vz] = key.split(":").map(Number);
      // A jump to a block south of the village that leaves the village's marker just below the map's top edge.
      const size = await page.evaluate(() => window.quillmere.map().map.getSize());
      const pxPerBlock = 2 ** 3 / 16;
      const south = Math.round((size.y / 2 - 24) / pxPerBlock);
      await page.locator("#jump-x").fill(String(vx));
      await page.locator("#jump-z").fill(String(vz + south));
      await page.locator("#jump-go").click();

      const map = await page.locator("#map").boundingBox();
      const close = page.locator(".leaflet-popup .leaflet-popup-close-button");
      // Wait until the map has settled after the jump (and whatever follows it).
      await page.waitForFunction(() => {
        const m = window.quillmere.map().map;
        return !m._animatingZoom && !(m._panAnim && m._panAnim._inProgress);
      });
      await page.waitForFunction(
        (map) => {
          const b = document.querySelector(".leaflet-popup .leaflet-popup-close-button")?.getBoundingClientRect();
          return b && b.top >= map.y && b.bottom <= map.y + map.height && b.left >= map.x && b.right <= map.x + map.width;
        },
        map,
      ).catch(async () => {
        assert.fail(`the pop-up's close button within the map ${JSON.stringify(map)}: at ${JSON.stringify(await close.boundingBox())}`);
      });
      // The jump's block is still on the map.
      const target = await page.evaluate(
        ([x, z]) => window.quillmere.map().map.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]),
        [vx, vz + south],
      );
      assert.ok(target.x >= 0 && target.y >= 0 && target.x <= size.x && target.y <= size.y, `the jump's block on the map: ${JSON.stringify(target)}`);

      // Escape closes it, with the focus wherever the jump left it.
      await page.keyboard.press("Escape");
      await page.locator(".leaflet-popup").waitFor({ state: "detached" });

      // From the jump's field too, which has no use of its own for Escape.
      await openStructurePopup(page, "village", VILLAGE_CHUNK);
      await page.locator("#jump-x").focus();
      await page.keyboard.press("Escape");
      await page.locator(".leaflet-popup").waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the Zoom to box previews the zoom that Go applies", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(portalWorld);
    try {
      await viewBlock(page, 0, 0, 2);
      const size = await page.evaluate(() => window.quillmere.map().map.getSize());
      const spans = (bpp) => `${Math.round(size.x * bpp).toLocaleString("en-US")} × ${Math.round(size.y * bpp).toLocaleString("en-US")}`;
      await page.locator("#zoom-value").click();
      const field = page.getByLabel("Zoom to");
      const preview = page.locator(".zoom-preview");
      const rows = [
        // typed, zoom Go applies, blocks per pixel as shown
        ["6", 6, "0.25"],
        ["8", 8, "0.0625"],
        ["12", 8, "0.0625"],
        ["-14", -10, "16,384"],
      ];
      for (const [typed, zoom, bpp] of rows) {
        await field.fill(typed);
        assert.equal(await preview.textContent(), `≈ ${bpp} blocks/px — view spans ~${spans(16 / 2 ** zoom)} blocks (X × Z)`, `typed ${typed}`);
        await field.press("Enter");
        await page.waitForFunction((z) => window.quillmere.map().map.getZoom() === z, zoom);
        await page.locator("#zoom-value").click();
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
