// Browser tests of the page served by `quillmere --serve` (Debian's Chromium,
// headless, through playwright-core): a site exported through
// the World panel's own dialog (its defaults) lists a structure's chest loot
// in its pop-up as the program does, its hover names the biome of the exported
// tiles without a made-up height, and it asks for no file outside the area
// the export covered; the debug overlay lists the structure and marker
// queues; a click on a marker group's name ticks it and renaming has its own
// button.
//
// The world is a copy of java/1.18.1-default whose border the page is told is
// 100 blocks, so the export's generation box is the regions' bounds and the
// export takes seconds. QUILLMERE_BIN names the program (default:
// ../../build/quillmere). The tests wait for states, never for fixed times;
// the bounds are generous.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";
import { serveFolder } from "./static-server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 5_000;
const EXPORT_MS = 400_000;
const WAIT_MS = 60_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 480_000;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-site-loot-"));
const world = path.join(home, "worlds", "dungeons");
cpSync(path.join(FIXTURES, "java/1.18.1-default"), world, { recursive: true });
const program = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
let programUrl = null;
let browser = null;

const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

function newPage(url) {
  return openServedPage(browser, url, { waitMs: WAIT_MS, viewport: { width: 1400, height: 900 } });
}

/** The served page with the world open (its border told as 100 blocks) and a rail panel shown. */
async function openWorld(panelId) {
  const opened = await newPage(programUrl);
  const { page } = opened;
  await page.waitForFunction(() => window.quillmere?.store);
  await page.evaluate(async (levelDat) => {
    const app = window.quillmere;
    const data = await app.source.readLevelDat(levelDat);
    app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
    app.store.dispatch({ type: "SEED_UPDATED", data: { ...data, borderCenterX: 0, borderCenterZ: 0, borderSize: 100 } });
  }, path.join(world, "level.dat"));
  await page.waitForFunction(() => window.quillmere.map());
  const box = page.locator(`#rail-panel .rail-panel-box[data-panel="${panelId}"]:not(.closing)`);
  if (!(await box.isVisible())) await page.locator(`#rail .rail-button[data-panel="${panelId}"]`).click();
  await box.waitFor();
  return { ...opened, box };
}

const viewBlock = (page, x, z, zoom) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

/** Every structure record of a dimension's structure files. */
function structureRecords(outputDir, dim) {
  const folder = path.join(outputDir, dim.data.structures.path);
  return readdirSync(folder).flatMap((f) => readJson(path.join(folder, f)));
}

/** Whether the blocks [x0, x0 + size) × [z0, z0 + size) meet a rectangle (maxima inclusive). */
const meets = (x0, z0, size, b) => x0 <= b.maxX && x0 + size > b.minX && z0 <= b.maxZ && z0 + size > b.minZ;

describe("round three of the page", () => {
  servedSuite([program], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    programUrl = url;
    browser = b;
  });

  describe("a site exported with the dialog's defaults", () => {
    const outputDir = path.join(home, "site");
    let manifest = null;
    let site = null;

    before(
      async () => {
        const { context, page, box, problems } = await openWorld("world");
        try {
          const head = box.locator(".site-export .world-section-head");
          if ((await head.getAttribute("aria-expanded")) !== "true") await head.click();
          const section = box.locator(".site-export");
          await section.getByRole("button", { name: "Choose folder…" }).click();
          await section.getByRole("textbox", { name: "Path of the output folder" }).fill(outputDir);
          await section.getByRole("button", { name: "Use" }).click();
          await section.getByRole("checkbox", { name: "nether", exact: true }).uncheck();
          await section.getByRole("checkbox", { name: "end", exact: true }).uncheck();
          assert.equal(await section.getByRole("checkbox", { name: /Structure chest loot/ }).isChecked(), true, "loot is exported by default");
          await section.getByRole("button", { name: "Export", exact: true }).click();
          const dialog = page.getByRole("dialog", { name: "Export as website" });
          await dialog.getByRole("button", { name: "Do it" }).click();
          const ended = dialog.locator("h2").filter({ hasText: /^Export (complete|failed)$/ });
          await ended.waitFor({ timeout: EXPORT_MS });
          assert.equal(await ended.textContent(), "Export complete", await dialog.textContent());
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
        manifest = readJson(path.join(outputDir, "manifest.json"));
        site = await serveFolder(outputDir);
      },
      { timeout: EXPORT_MS + WAIT_MS },
    );

    after(async () => {
      await site?.close();
    });

    test("a structure's pop-up lists its exported chest loot, item for item", { timeout: TEST_MS }, async () => {
      const overworld = manifest.dimensions.find((d) => d.dimension === "overworld");
      const b = overworld.bounds;
      const records = structureRecords(outputDir, overworld);
      const looted = records.filter((r) => Array.isArray(r.loot) && r.loot.length > 0);
      assert.ok(looted.length > 0, `some structure has loot: ${records.map((r) => r.structType).join(", ")}`);
      // The chest kinds without loot are those the generator gave no chests.
      assert.ok(
        records.every((r) => r.chests.length === 0 || Array.isArray(r.loot)),
        "every structure with chests has its loot rolled",
      );
      const r = looted.find((x) => x.x > b.minBlockX + 256 && x.x < b.maxBlockX - 256 && x.z > b.minBlockZ + 256 && x.z < b.maxBlockZ - 256) ?? looted[0];
      const total = r.loot.reduce((n, it) => n + it.count, 0);

      const { context, page, problems } = await newPage(site.url + "index.html");
      try {
        await page.waitForFunction(() => window.quillmere?.map() && window.quillmere.store.getState().world.seedData);
        await page.evaluate((type) => {
          const app = window.quillmere;
          if (!app.store.getState().view.showStructures) app.store.dispatch({ type: "TOGGLE_STRUCTURES" });
          if (!app.store.getState().world.enabledStructures.includes(type)) app.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: type });
        }, r.structType);
        await viewBlock(page, r.x, r.z, 4);
        await page.locator(`#map .qm-structure-box[data-key="${r.structType}:${r.x}:${r.z}"]`).click();
        const popup = page.locator(".leaflet-popup .qm-structure-info");
        await popup.locator("details.qm-loot-chest").first().waitFor();
        assert.equal(await popup.getByText("No chest loot").count(), 0);
        const counts = await popup.locator(".qm-loot-count").allTextContents();
        const shown = counts.reduce((n, t) => n + Number(/\((\d+) items?\)/.exec(t)[1]), 0);
        assert.equal(shown, total, `${r.structType} at ${r.x}, ${r.z}: ${counts.join(" ")}`);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });

    test("the hover names the exported biome, shows no height, and the site asks for nothing outside the export", { timeout: TEST_MS }, async () => {
      const overworld = manifest.dimensions.find((d) => d.dimension === "overworld");
      const { context, page, problems } = await newPage(site.url + "index.html");
      try {
        await page.waitForFunction(() => window.quillmere?.map() && window.quillmere.store.getState().world.seedData);
        await viewBlock(page, 100, 100, 3);
        const box = await page.locator("#map").boundingBox();
        await page.mouse.move(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5);
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForFunction(() => document.querySelector("#hover-bar .biome")?.textContent);
        const text = await page.locator("#hover-bar").textContent();
        assert.match(text, /^X: -?\d+Z: -?\d+/, `no Y without a height: ${text}`);
        assert.ok(!text.includes("Y:"), text);

        // Zoomed out, the view reaches far past the export: every tile asked for lies inside its area.
        await viewBlock(page, 0, 0, -2);
        await page.waitForFunction(() => window.quillmere.map().layer("biomes") && !window.quillmere.map().layer("biomes").isLoading());
        await viewBlock(page, 300, 300, 3);
        await page.waitForFunction(() => window.quillmere.map().layer("surface") && !window.quillmere.map().layer("surface").isLoading());
        const b = overworld.bounds;
        const box2 = { minX: b.minBlockX, minZ: b.minBlockZ, maxX: b.maxBlockX, maxZ: b.maxBlockZ };
        const layers = Object.entries(overworld.tiles).filter(([k]) => k !== "cave");
        const outside = [];
        for (const s of site.served) {
          const entry = layers.find(([, l]) => s.path.startsWith(`/${l.path}/`));
          if (!entry) continue;
          const [key, l] = entry;
          const m = /\/(-?\d+)\/(-?\d+)_(-?\d+)\.png$/.exec(s.path);
          const size = l.tileSize * (16 / 2 ** Number(m[1]));
          const x0 = Number(m[2]) * size;
          const z0 = Number(m[3]) * size;
          const inside =
            key === "biome" || key === "underground"
              ? meets(x0, z0, size, box2)
              : overworld.regions.some(([rx, rz]) => meets(x0, z0, size, { minX: rx * 512, minZ: rz * 512, maxX: rx * 512 + 511, maxZ: rz * 512 + 511 }));
          if (!inside) outside.push(s.path);
        }
        assert.deepEqual(outside, [], "tiles outside the export");
        assert.ok(site.served.some((s) => s.path.includes("/biome/") && s.status === 200), "biome tiles were loaded");
        assert.deepEqual(
          site.served.filter((s) => s.status !== 200 && !s.path.includes("/tiles/") && !s.path.includes("/data/")),
          [],
        );
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  });

  test("the debug overlay lists the structure, block-entity and entity queues", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld("layers");
    try {
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_DEBUG_OVERLAY" }));
      const overlay = page.locator("#debug-overlay");
      await overlay.waitFor();
      const queues = overlay.locator("section").filter({ has: page.locator("h3", { hasText: "Queues" }) });
      const names = await queues.locator(".debug-row span:first-child").allTextContents();
      for (const name of ["structure", "blockentity", "entity"]) assert.ok(names.includes(name), `${name} in ${names}`);
      // The queue marks are drawn, not typed: no pictograph the page's fonts lack, and each mark has a size.
      const lines = await queues.locator(".queue-line").allTextContents();
      assert.ok(lines.length >= 3 && lines.every((t) => !/[\u23f3\u23f8\u25b6\u2715]/u.test(t)), lines.join(" | "));
      // Found and measured in one step: the overlay draws itself anew every two seconds, and the
      // marks of a drawing it replaced have no size.
      const sizes = await page.evaluate(() => {
        const section = [...document.querySelectorAll("#debug-overlay section")].find((s) => s.querySelector("h3")?.textContent === "Queues");
        const marks = section?.querySelector(".queue-line")?.querySelectorAll(".queue-mark") ?? [];
        return [...marks].map((m) => m.getBoundingClientRect()).map((r) => r.width * r.height);
      });
      assert.equal(sizes.length, 3);
      assert.ok(sizes.every((a) => a > 0), String(sizes));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a click on a marker group's name ticks it; its rename button renames it", { timeout: TEST_MS }, async () => {
    const { context, page, box, problems } = await openWorld("worldData");
    try {
      const row = box.locator('[data-group-row="storage"]');
      const tick = row.locator('input[data-group="storage"]');
      const was = await tick.isChecked();
      await row.locator(".rail-name").click();
      await page.waitForFunction((was) => window.quillmere.store.getState().view.enabledMarkerGroups.includes("storage") !== was, was);
      assert.equal(await box.locator('[data-group-row="storage"] input[data-group="storage"]').isChecked(), !was);
      assert.equal(await box.locator(".rail-name-field").count(), 0, "no rename field after a click on the name");

      await box.locator('[data-group-row="storage"]').getByRole("button", { name: "Rename group" }).click();
      const field = box.locator(".rail-name-field");
      await field.fill("Chests");
      await field.press("Enter");
      await page.waitForFunction(() => window.quillmere.store.getState().view.markerGroupDefs.find((g) => g.id === "storage")?.name === "Chests");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
